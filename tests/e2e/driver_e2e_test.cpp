// The program's start, usage screen, closing notice, fatal errors and exit statuses, run as
// built on a temporary directory mapped as drive C:.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/peers.h"
#include "e2e/usage_screen.h"
#include "unit/arc_fixture.h"
#include "unit/report_text.h"

namespace korvelin::e2e {
namespace {

const std::string kClosing = "\r\nKORVELIN processing done.\r\n\r\n";

class DriverE2e : public ::testing::Test {
 protected:
  RunSpec invocation(std::vector<std::string> args) const {
    return dir.invocation(std::move(args));
  }
  TempDir dir;
};

TEST_F(DriverE2e, UsageScreenByteForByte) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err = "";
  };
  const Case cases[] = {{{}, 0},
                        {{"/?"}, 0},
                        {{"-h"}, 0},
                        {{"/L", "/Q"}, 2, "korvelin: /Q is not an option (see --help)\n"},
                        {{"X", "-5"}, 2, "korvelin: -5 is not an option (see --help)\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    const RunResult r = run_korvelin(invocation(c.args));
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(DriverE2e, RunWithoutArchivesEndsWithTheClosingNotice) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"/L"}, {"NOTHING"}, {"C:\\NOWHERE\\", "/C"}}) {
    const RunResult r = run_korvelin(invocation(args));
    EXPECT_EQ(r.out, kClosing);
    EXPECT_EQ(r.status, 0);
  }
}

// What a script sees: the status, and which text goes to which stream.
TEST_F(DriverE2e, ExitStatusesAndStreams) {
  dir.write("GOOD.ARC", fixture::make_archive({fixture::member("A.TXT", "a")}));
  dir.write("OUT/A.TXT", "a");
  dir.write("BAD.ARC", std::string(40, 'Q'));
  // A listing far larger than a pipe holds, so that the program is still writing when its reader
  // has gone.
  dir.write("BIG.ARC", fixture::make_archive(fixture::numbered_members(1024)));
  const std::string not_archive = "Error -- file is not a recognized ARC file.";
  const std::string no_terminal = "Error -- /V needs a terminal to ask its questions";
  // A fatal error names the archive at hand, after the message.
  const auto at = [&](const std::string& name) {
    return "korvelin: while reading C:\\" + name + " (" + dir.at(name) + ")\n";
  };
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out_end;  // how standard output ends
    std::string err;
    bool error_to_stdout = false;
    long read_out_then_close = -1;
  };
  const Case cases[] = {
      {"no parameters", {}, 0, kUsage, ""},
      {"C", {"GOOD.ARC", "/C"}, 0, kUsage, ""},
      {"unknown letter",
       {"GOOD.ARC", "/Q"},
       2,
       kUsage,
       "korvelin: /Q is not an option (see --help)\n"},
      {"no archive",
       {"BAD.ARC"},
       1,
       fixture::fatal_report(not_archive),
       not_archive + "\r\n" + at("BAD.ARC")},
      // Standard error is standard output: the message once, where it always was.
      {"same file", {"BAD.ARC"}, 1, fixture::fatal_report(not_archive) + at("BAD.ARC"), "", true},
      {"nothing matched", {"GOD.ARC", "/L"}, 0, kClosing, "No ARC file matches C:\\GOD.ARC\r\n"},
      {"no template", {"/L"}, 0, kClosing, "No ARC file template given\r\n"},
      {"reader gone", {"BIG.ARC", "/L"}, 141, "", "", false, 100},
      {"reader gone at once", {}, 141, "", "", false, 0},
      {"/V without a terminal",
       {"GOOD.ARC", "C:\\OUT\\", "/DD", "/V"},
       1,
       fixture::fatal_report(no_terminal),
       no_terminal + "\r\n" + at("GOOD.ARC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec s = invocation(c.args);
    s.error_to_stdout = c.error_to_stdout;
    s.read_out_then_close = c.read_out_then_close;
    const RunResult r = run_korvelin(s);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.ends_with(c.out_end)) << r.out;
    if (c.read_out_then_close >= 0) {
      EXPECT_EQ(r.out.size(), size_t(c.read_out_then_close));
    }
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(dir.exists("OUT/A.TXT"));
}

// A listing to a file or a pipe goes out in a handful of writes, each as large as the buffer,
// and says the same as the run without a tracer.
TEST_F(DriverE2e, ARedirectedListingTakesAHandfulOfWrites) {
  KORVELIN_NEED_PEERS("strace");
  dir.write("BIG.ARC", fixture::make_archive(fixture::numbered_members(1024)));
  const RunResult plain = run_korvelin(invocation({"BIG.ARC", "/L"}));
  ASSERT_GT(plain.out.size(), 65536U);
  const std::string trace = dir.at("trace.txt");
  const RunResult traced =
      run_korvelin(under_strace(invocation({"BIG.ARC", "/L"}), {"-o", trace, "-e", "trace=write"}));
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(traced.out, plain.out);
  const std::string calls = dir.read("trace.txt");
  size_t writes = 0;
  for (size_t at = calls.find("write(1,"); at != std::string::npos;
       at = calls.find("write(1,", at + 1)) {
    ++writes;
  }
  EXPECT_EQ(writes, plain.out.size() / 65536 + 1) << calls.substr(0, 2000);
}

// The calls that opened the archive `name`, as strace wrote them down.
std::vector<std::string> opens_of(const std::string& calls, const std::string& name) {
  std::vector<std::string> found;
  for (size_t start = 0; start < calls.size();) {
    const size_t end = std::min(calls.find('\n', start), calls.size());
    const std::string line = calls.substr(start, end - start);
    if (line.find("open") != std::string::npos &&
        line.find('"' + name + '"') != std::string::npos) {
      found.push_back(line);
    }
    start = end + 1;
  }
  return found;
}

// Each archive a listing reads is opened through its folder, nothing but a regular file. In a
// folder that only its owner may change, a name that the listing showed as a regular file is
// opened at once and read in the same go; in a folder others may write, what stands at the name is
// first looked at through a path alone. The listing says the same bytes either way.
TEST_F(DriverE2e, AnOwnersFolderOpensEachListedArchiveAtOnce) {
  KORVELIN_NEED_PEERS("strace");
  for (const char* name : {"A1.ARC", "A2.ARC", "A3.ARC"}) {
    dir.write(name, fixture::make_archive({fixture::member("X.TXT", name)}));
  }
  const std::string trace = dir.at("trace.txt");
  std::string owners_listing;
  for (const mode_t mode : {0700, 0777}) {
    SCOPED_TRACE(mode == 0700 ? "the owner's folder" : "a folder others may write");
    ASSERT_EQ(chmod(dir.path().c_str(), mode), 0);
    const RunResult plain = run_korvelin(invocation({"*.ARC", "/,"}));
    const RunResult traced = run_korvelin(
        under_strace(invocation({"*.ARC", "/,"}), {"-f", "-o", trace, "-e", "trace=open,openat"}));
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.out, plain.out);
    if (mode == 0700) owners_listing = plain.out;
    EXPECT_EQ(plain.out, owners_listing);
    const std::string calls = dir.read("trace.txt");
    for (const char* name : {"A1.ARC", "A2.ARC", "A3.ARC"}) {
      SCOPED_TRACE(name);
      const std::vector<std::string> opens = opens_of(calls, name);
      ASSERT_EQ(opens.size(), 1U) << calls;
      EXPECT_EQ(opens[0].find("O_PATH") != std::string::npos, mode == 0777) << opens[0];
      EXPECT_NE(opens[0].find("O_NOFOLLOW"), std::string::npos) << opens[0];
    }
  }
}

TEST_F(DriverE2e, FatalErrorReachesARedirectedFileWithStatusOne) {
  RunSpec s = invocation({"/L", "/P12X"});
  s.stdout_path = dir.at("out.txt");
  const RunResult r = run_korvelin(s);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("out.txt"), fixture::fatal_report("Error -- Input maximum size invalid"));
  EXPECT_EQ(r.err, "Error -- Input maximum size invalid\r\n");
}

TEST_F(DriverE2e, PathTooLongForDosEndsTheRun) {
  const std::string deep = "C:\\" + std::string(40, 'A') + "\\" + std::string(40, 'B') + "\\";
  const RunResult r = run_korvelin(invocation({deep + "X.ARC", "/L"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, fixture::fatal_report("Error -- path too long: " + deep + "X.ARC"));
}

TEST_F(DriverE2e, Utf8ParametersAreReadInCodePage437) {
  const std::string deep = "C:\\" + std::string(70, 'A') + "\\";
  const RunResult r = run_korvelin(invocation({deep + "\xC3\x84.ARC"}));  // Ä typed in UTF-8
  EXPECT_EQ(r.out, fixture::fatal_report("Error -- path too long: " + deep + "\x8E.ARC"));
}

TEST_F(DriverE2e, FullStandardOutputEndsWithTheFailureNumberAndOneLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/L"}, {"/PX"}}) {
    RunSpec s = invocation(args);
    s.stdout_path = "/dev/full";
    const RunResult r = run_korvelin(s);
    EXPECT_EQ(r.status, 101);  // a full disk is a short write
    // After the lines meant for standard error anyway (a fatal message, a template not given).
    const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;  // 0 when it is the only one
    const std::string report = r.err.substr(last_line);
    EXPECT_TRUE(report.starts_with("Input/output failure " + std::to_string(r.status))) << r.err;
    EXPECT_TRUE(report.ends_with("\r\n")) << r.err;
  }
}

// Started with standard output closed, the archive it opens must not take descriptor 1 and
// receive the lines meant for standard output: the first write fails as on a closed stream.
TEST_F(DriverE2e, ClosedStandardOutputIsNeverAnOpenedArchive) {
  const std::string archive =
      fixture::make_archive({fixture::member("A.TXT", "abc")}, true, std::string(40, 'j'));
  dir.write("J.ARC", archive);
  RunSpec s = invocation({"-c", "exec \"$0\" 'J.ARC' /A >&-", KORVELIN_BINARY});
  s.program = "/bin/sh";
  const RunResult r = run_korvelin(s);
  EXPECT_EQ(r.status, 9);  // EBADF, as for any write to a closed descriptor
  EXPECT_EQ(dir.read("J.ARC"), archive);
}

TEST_F(DriverE2e, ScreenIsClearedOnTheTerminalAndNeverOnStandardOutput) {
  RunSpec s = invocation({"/L"});
  s.stdout_path = dir.at("out.txt");
  const TerminalResult t = run_on_terminal(s, {});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(dir.read("out.txt"), kClosing);
  EXPECT_NE(t.screen.find("\x1b[H"), std::string::npos) << t.screen;
  EXPECT_EQ(t.screen.find("KORVELIN"), std::string::npos);
}

TEST_F(DriverE2e, OnATerminalTheClearComesFirstAndTheTextFollows) {
  const TerminalResult t = run_on_terminal(invocation({"/L"}), {});
  EXPECT_EQ(t.status, 0);
  const size_t clear = t.screen.find("\x1b[H");
  const size_t notice = t.screen.find("KORVELIN processing done.\r\n");
  ASSERT_NE(clear, std::string::npos) << t.screen;
  ASSERT_NE(notice, std::string::npos) << t.screen;
  EXPECT_LT(clear, notice);
}

// The bells that names bring show as glyphs on a terminal; the program's own still sound. Standard
// error is the terminal too, so the fatal message shows once.
TEST_F(DriverE2e, OnATerminalTheProgramsOwnBellsStillSound) {
  const std::string fatal = fixture::fatal_report("Error -- Input maximum size invalid");
  for (const auto& [args, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "\aKORVELIN.EXE -- "}, {{"/PX"}, fatal}}) {
    const TerminalResult t = run_on_terminal(invocation(args), {});
    EXPECT_NE(t.screen.find(text), std::string::npos) << t.screen;
    EXPECT_EQ(t.screen.find("Error", t.screen.find("Error") + 1), std::string::npos) << t.screen;
  }
}

}  // namespace
}  // namespace korvelin::e2e
