// How far a run is, on standard error: on a terminal once the run has gone on a second, rewritten
// in place and cleared at the end; never on a pipe unless --progress asks, which then gives a
// first and a last line. A run is made to last by a folder that another run holds: it waits for
// it until the test lets go, which it does once it has seen what it waits for.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

extern char** environ;

namespace korvelin::e2e {
namespace {

const std::string kWaitNote = "korvelin: waiting for another run that is writing in C:\\CMP\\\n";
const std::string kLine = "korvelin: 0 of 1 archives, C:\\IN.ARC, 0 bytes compared";

void make_files(const TempDir& dir) {
  dir.write("IN.ARC", fixture::make_archive(
                          {fixture::member("A.TXT", "first"), fixture::member("B.TXT", "second")}));
  dir.write("CMP/A.TXT", "a file");
}

TEST(ProgressE2e, OnATerminalALongRunShowsTheLineInPlaceAndClearsItAtTheEnd) {
  for (const bool asked_off : {false, true}) {
    SCOPED_TRACE(asked_off ? "--no-progress" : "by default");
    TempDir dir;
    make_files(dir);
    HeldFolder other(dir.at("CMP"));
    ASSERT_TRUE(other.held());
    std::vector<std::string> args = {"C:\\IN.ARC", "C:\\CMP\\", "/DD", "/F"};
    if (asked_off) args.emplace_back("--no-progress");
    RunSpec invocation = dir.invocation(args);
    invocation.stdout_path = dir.at("stdout.txt");
    invocation.progress_line = true;
    // The line comes after a second of the run; without it, the note that the run waits.
    const TerminalResult run =
        run_on_terminal(invocation, {{.after = asked_off ? kWaitNote : kLine,
                                      .at_key_read = false,
                                      .when_seen = [&] { other.let_go(); }}});
    ASSERT_EQ(run.steps_done, 1) << run.screen;
    EXPECT_EQ(run.status, 0);
    const size_t last = run.screen.rfind(kLine);
    if (asked_off) {
      EXPECT_EQ(run.screen.find("archives"), std::string::npos) << run.screen;
      EXPECT_EQ(run.screen.find("\x1b[K"), std::string::npos) << run.screen;
    } else {
      ASSERT_NE(last, std::string::npos);
      // Drawn from the line's start, and cleared once the run is done with it.
      EXPECT_EQ(run.screen.substr(last - 1, 1), "\r");
      const size_t cleared = run.screen.rfind("\r\x1b[K");
      EXPECT_TRUE(cleared != std::string::npos && cleared > last) << run.screen;
      EXPECT_EQ(run.screen.find("archives", cleared), std::string::npos) << run.screen;
    }
    // Standard output is the report it always was.
    const std::string out = dir.read("stdout.txt");
    EXPECT_NE(out.find("KORVELIN processing done."), std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
  }
}

// Starts the program with standard error on a pipe and standard output on /dev/null, reads what
// it writes to standard error until `awaited` is there, calls `seen`, and reads on to the end.
// Returns standard error; `status` gets the exit status.
std::string run_with_error_on_a_pipe(const TempDir& dir, const std::vector<std::string>& args,
                                     const std::string& awaited, const std::function<void()>& seen,
                                     int& status) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return "no pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> environment = {"KORVELIN_DRIVE_C=" + dir.path()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string(*variable).starts_with("KORVELIN_")) environment.emplace_back(*variable);
  }
  std::vector<char*> env_pointers;
  env_pointers.reserve(environment.size() + 1);
  for (std::string& variable : environment) env_pointers.push_back(variable.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> words = {KORVELIN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> arg_pointers;
  arg_pointers.reserve(words.size() + 1);
  for (std::string& word : words) arg_pointers.push_back(word.data());
  arg_pointers.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, KORVELIN_BINARY, &actions, &attributes,
                                  arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_ends[1]);
  std::string err;
  bool called = false;
  if (spawned == 0) {
    char buffer[4096];
    // A generous bound for a run that hangs; the reads wait for the program's writes.
    pollfd readable{pipe_ends[0], POLLIN, 0};
    while (poll(&readable, 1, 60000) > 0) {
      const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      err.append(buffer, static_cast<size_t>(got));
      if (!called && err.find(awaited) != std::string::npos) {
        called = true;
        seen();
      }
    }
    if (waitpid(child, &status, 0) == child) status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipe_ends[0]);
  return err;
}

TEST(ProgressE2e, APipeGetsNoLineEvenFromALongRun) {
  TempDir dir;
  make_files(dir);
  HeldFolder other(dir.at("CMP"));
  ASSERT_TRUE(other.held());
  int status = -1;
  // The note comes after a second of waiting, when a terminal would have seen the line; the
  // run goes on waiting until the folder is let go.
  const std::string err = run_with_error_on_a_pipe(
      dir, {"C:\\IN.ARC", "C:\\CMP\\", "/DD", "/F"}, kWaitNote, [&] { other.let_go(); }, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, kWaitNote);
}

TEST(ProgressE2e, AskedForOnAPipeItGivesAFirstAndALastLine) {
  TempDir dir;
  make_files(dir);
  dir.make_directory("OUT");
  const RunResult run =
      run_korvelin(dir.invocation({"C:\\IN.ARC", "C:\\OUT\\", "/I", "--progress"}));
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.err.ends_with("\n")) << run.err;
  EXPECT_TRUE(run.err.starts_with("korvelin: 0 of 1 archives, C:\\IN.ARC, 0 bytes copied\n"))
      << run.err;
  // Both members and their headers: 29 + 5 and 29 + 6 bytes.
  EXPECT_TRUE(run.err.ends_with("\nkorvelin: 1 of 1 archives, 69 bytes copied\n")) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace korvelin::e2e
