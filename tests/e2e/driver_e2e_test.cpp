// The program's start, usage screen, closing notice, fatal errors and exit statuses, run as
// built on a temporary directory mapped as drive C:.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace korvelin::e2e {
namespace {

const std::string kUsage =
    "\a"
    "KORVELIN.EXE -- A general ARC file utility that is independent of any\r\n"
    "compression/decompression program.  \r\n"
    "\r\n"
    "USAGE:     KORVELIN [arc_file_template]{.ARC} {opt. path/prefix} {/options}\r\n"
    "\r\n"
    "All options must be listed singly, each prefixed by a slash (\"/\") or dash\r\n"
    "(\"-\") character.  The {optional path/prefix} is used only for * options.\r\n"
    " T :  Test -- no deletions or file creations at all, just report.\r\n"
    " A :  Abbreviate existing ARC file(s) by trimming non-ARC bytes from end.\r\n"
    " L :  Output an ARC file Listing in space formatted form.\r\n"
    " , :  Output an ARC file Listing in COMMA delimited form.  \r\n"
    " I :* Creates individual ARC files from each file in an ARC file.\r\n"
    " P#:* Partitions an ARC file into # (in K-bytes) size files.\r\n"
    " DD:* Deletes duplicates FROM a directory.  Has priority over DA option.\r\n"
    " DA:* Deletes duplicates FROM THE ARC FILE, NOT A DIRECTORY.\r\n"
    " V :  Verify DA or DD deletion by asking (yes/no) before deleting each file. \r\n"
    " F :  Forces DA or DD deletion of matching filename even if there is a\r\n"
    "      mismatch in creation date, time, or file size.  \r\n"
    " S :  Search Subdirectories for files matching the arc_file template.\r\n"
    "\r\n"
    "Version 1.0\r\n";

const std::string kClosing = "\r\nKORVELIN processing done.\r\n\r\n";

class DriverE2e : public ::testing::Test {
 protected:
  RunSpec invocation(std::vector<std::string> args) const { return dir.invocation(std::move(args)); }
  TempDir dir;
};

TEST_F(DriverE2e, UsageScreenByteForByte) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/?"}, {"-h"}, {"/L", "/Q"}, {"X", "-5"}}) {
    const RunResult r = run_korvelin(invocation(args));
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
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

TEST_F(DriverE2e, FatalErrorReachesARedirectedFileWithStatusZero) {
  RunSpec s = invocation({"/L", "/P12X"});
  s.stdout_path = dir.at("out.txt");
  const RunResult r = run_korvelin(s);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("out.txt"), "\a\r\nError -- Input maximum size invalid\r\n\r\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DriverE2e, PathTooLongForDosEndsTheRun) {
  const std::string deep = "C:\\" + std::string(40, 'A') + "\\" + std::string(40, 'B') + "\\";
  const RunResult r = run_korvelin(invocation({deep + "X.ARC", "/L"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\a\r\nError -- path too long: " + deep + "X.ARC\r\n\r\n");
}

TEST_F(DriverE2e, Utf8ParametersAreReadInCodePage437) {
  const std::string deep = "C:\\" + std::string(70, 'A') + "\\";
  const RunResult r = run_korvelin(invocation({deep + "\xC3\x84.ARC"}));  // Ä typed in UTF-8
  EXPECT_EQ(r.out, "\a\r\nError -- path too long: " + deep + "\x8E.ARC\r\n\r\n");
}

TEST_F(DriverE2e, FullStandardOutputEndsWithTheFailureNumberAndOneLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/L"}, {"/PX"}}) {
    RunSpec s = invocation(args);
    s.stdout_path = "/dev/full";
    const RunResult r = run_korvelin(s);
    EXPECT_EQ(r.status, 101);  // a full disk is a short write
    EXPECT_TRUE(r.err.starts_with("Input/output failure " + std::to_string(r.status))) << r.err;
    EXPECT_TRUE(r.err.ends_with("\r\n")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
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

}  // namespace
}  // namespace korvelin::e2e
