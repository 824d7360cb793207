// Hands arbitrary parameters to the command-line parser on the fakes and checks the option set
// it answers: full directories that end in a backslash and fit DOS (67 characters), a template
// and a prefix within their limits, no "." or ".." left in a directory, /I and /P never both
// set, and the same answer for the same words. Ending the run (the usage screen, a fatal error)
// is an allowed answer.
//
// Input: a byte that picks the current directory, then the parameters, separated by NUL bytes
// (a parameter may hold blanks, as a quoted shell word does).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/parse_command_line.h"
#include "fakes/fake_host.h"
#include "support/fixed_text.h"
#include "support/run_end.h"

namespace {

using namespace korvelin;

// Aborts, naming the line of the check that failed, so that a finding says what broke.
void check_at(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(condition) check_at((condition), __LINE__)

// The current directory of the run: the root, a usual one, one of 66 characters that leaves
// one more character for a path, and one on another drive.
void set_current_directory(FakeFileSystem& fs, uint8_t choice) {
  static const char* const kDirectories[] = {
      "C:\\", "C:\\WORK",
      "C:\\DEEP\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABC", "D:\\ARCS"};
  fs.add_drive('D');
  const char* directory = kDirectories[choice % 4];
  fs.add_directory(directory);
  fs.set_current_directory(directory);
}

std::vector<std::string> parameters_of(std::string_view bytes) {
  std::vector<std::string> parameters;
  while (!bytes.empty()) {
    const size_t nul = bytes.find('\0');
    parameters.emplace_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul == std::string_view::npos ? bytes.size() : nul + 1);
  }
  return parameters;
}

std::optional<OptionSet> parse(std::string_view bytes, uint8_t choice) {
  FakeHost host;
  set_current_directory(host.fs, choice);
  const std::vector<std::string> parameters = parameters_of(bytes);
  try {
    OptionSet options = parse_command_line(host.host, parameters);
    CHECK(host.fs.effects.empty() && host.fs.open_files == 0);
    return options;
  } catch (const RunEnded&) {
    return std::nullopt;
  }
}

// A full DOS directory: drive, root, components, final backslash; no "." or ".." component.
void check_directory(const std::string& directory) {
  CHECK(directory.size() >= 3 && directory.size() <= kDirectoryLimit);
  CHECK(directory[0] >= 'A' && directory[0] <= 'Z' && directory[1] == ':');
  CHECK(directory[2] == '\\' && directory.back() == '\\');
  size_t start = 3;
  while (start < directory.size()) {
    const size_t end = directory.find('\\', start);
    const std::string_view component(directory.data() + start, end - start);
    CHECK(!component.empty() && component != "." && component != "..");
    start = end + 1;
  }
}

void check_options(const OptionSet& options) {
  check_directory(options.output_directory);
  if (!options.template_.empty()) check_directory(options.search_directory);
  CHECK(options.template_.size() <= kPathLimit);
  CHECK(options.output_prefix.size() <= 8);
  CHECK(options.output_prefix.find('\\') == std::string::npos);
  CHECK(!(options.individual && options.partition));
  CHECK(!options.comma_list || options.list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::optional<OptionSet> options = parse(bytes, data[0]);
  const std::optional<OptionSet> again = parse(bytes, data[0]);
  CHECK(options.has_value() == again.has_value());
  if (!options) return 0;
  CHECK(*options == *again);
  check_options(*options);
  return 0;
}
