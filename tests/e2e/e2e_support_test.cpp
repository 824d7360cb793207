// The test helpers themselves, on small shell programs.

#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvelin::e2e {
namespace {

RunSpec shell(const std::string& script) {
  RunSpec invocation;
  invocation.program = "/bin/sh";
  invocation.args = {"-c", script};
  return invocation;
}

TEST(E2eSupport, RunCapturesOutputStatusAndEnvironmentWithoutATerminal) {
  TempDir dir;
  // The /dev/tty open runs in a subshell because a failed redirection on exec ends a
  // non-interactive shell, which would skip "exit 3"; the subshell's 2>/dev/null keeps that error
  // out of `err`, which must be exactly "e".
  RunSpec invocation = shell(
      "printf 'a\\r\\nb'; printf e >&2; printf \"$KORVELIN_DRIVE_C|$KORVELIN_DRIVE_A|\"; pwd;"
      "test -t 0 || printf 'no-stdin-tty '; (exec 3</dev/tty) 2>/dev/null || printf no-tty;"
      "exit 3");
  invocation.env = dir.as_drive('C');
  invocation.cwd = dir.path();
  const RunResult r = run_korvelin(invocation);
  // Drive A is never set, so its expansion is empty and leaves "||" between the two paths.
  EXPECT_EQ(r.out, "a\r\nb" + dir.path() + "||" + dir.path() + "\nno-stdin-tty no-tty");
  EXPECT_EQ(r.err, "e");
  EXPECT_EQ(r.status, 3);
}

TEST(E2eSupport, TerminalSessionTypesAtTheKeyRead) {
  // With -icanon dd gets the key without a newline, and with -echo the typed y shows once, from
  // printf alone.
  const TerminalResult t =
      run_on_terminal(shell("printf 'Key? '; stty -icanon -echo; k=$(dd bs=1 count=1 2>/dev/null);"
                            "stty icanon echo; printf 'got %s.' \"$k\""),
                      {{"Key? ", "y"}});
  EXPECT_EQ(t.steps_done, 1);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.screen, "Key? got y.");
}

TEST(E2eSupport, TempDirIsRemovedWithEverythingInIt) {
  std::string path;
  {
    // The inner scope destroys `dir` before the final check, so its path is copied out first.
    TempDir dir;
    path = dir.path();
    dir.write("A/B/C.TXT", "x");
    dir.make_directory("LOCKED");
    // Replaces the whole mode, leaving the owner no write or search permission on the directory.
    std::filesystem::permissions(dir.at("LOCKED"), std::filesystem::perms::owner_read);
    EXPECT_EQ(dir.read("A/B/C.TXT"), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace korvelin::e2e
