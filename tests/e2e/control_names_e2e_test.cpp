// Host names that hold control characters, end to end: a --json row escapes them and reads back
// to the same name, and a note written to a file or a pipe shows them as escapes, so that a log
// read with cat replays none of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/json_value.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::make_archive;
using fixture::member;

// The lines of `text`, each without its line feed.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The UTF-8 bytes a terminal could act on, or a reader take for a line end.
bool holds_raw_control(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    if (byte == 0xE2 && next == 0x80 && i + 2 < line.size() &&
        (line[i + 2] == '\xA8' || line[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

TEST(ControlNamesEndToEnd, EachJsonRowEscapesTheControlsOfItsHostPathAndReadsBackTheSame) {
  const std::vector<std::string> controls = {"\x7F",         "\xC2\x80",    "\xC2\x9B[2J",
                                             "\xC2\x9D",     "\xC2\x9F",    "\xE2\x80\xA8",
                                             "\xE2\x80\xA9", "\x1B]0;x\x07"};
  for (const std::string& control : controls) {
    SCOPED_TRACE(control);
    TempDir dir;
    const std::string name = "a" + control + ".arc";
    dir.write(name, make_archive({member("X.TXT", "x")}));
    const RunResult run = run_korvelin(dir.invocation({"*", "/L", "--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = lines_of(run.out);
    ASSERT_EQ(rows.size(), 1U) << run.out;
    EXPECT_FALSE(holds_raw_control(rows[0])) << rows[0];
    const std::optional<JsonValue> row = parse_json(rows[0]);
    ASSERT_TRUE(row) << rows[0];
    EXPECT_EQ((*row)["host_path"].text(), dir.at(name));
  }
}

// The note that names the archive a fatal error ended the run at shows its host path escaped.
TEST(ControlNamesEndToEnd, ANoteToAFileOrPipeHoldsNoControlByteButItsLineFeed) {
  TempDir dir;
  dir.write("z\x1b]0;x\x07\xC2\x9B.arc", "PK\x03\x04" + std::string(60, 'z'));
  const RunResult run = run_korvelin(dir.invocation({"*", "/L"}));
  EXPECT_EQ(run.status, 1);
  const size_t note = run.err.find("korvelin: ");
  ASSERT_NE(note, std::string::npos) << run.err;
  EXPECT_EQ(run.err.substr(note), "korvelin: while reading C:\\Z__0_X~1.ARC (" + dir.path() +
                                      "/z\\x1b]0;x\\x07\\x9b.arc)\n");
  for (const std::string& line : lines_of(run.err.substr(note))) {
    EXPECT_FALSE(holds_raw_control(line)) << line;
  }
}

}  // namespace
}  // namespace korvelin::e2e
