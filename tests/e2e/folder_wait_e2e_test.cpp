// A run that meets another run's folder lock: after a second it says on standard error that it
// waits, and goes on waiting. Ctrl-C ends the wait with nothing left behind; once the other run
// lets go, the job is done as usual.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(FolderWaitE2e, AWaitIsSaidAfterASecondAndCtrlCEndsIt) {
  struct Case {
    std::vector<std::string> args;
    std::string folder;  // the one held, as the program names it and on the host
    bool interrupt;      // Ctrl-C at the note; otherwise the other run lets go there
  };
  const Case cases[] = {
      {{"C:\\IN.ARC", "C:\\OUT\\", "/P"}, "OUT", true},
      {{"C:\\IN.ARC", "C:\\OUT\\", "/I"}, "OUT", false},
      {{"C:\\IN.ARC", "C:\\CMP\\", "/DD", "/F"}, "CMP", true},
      {{"C:\\IN.ARC", "C:\\CMP\\", "/DD", "/F"}, "CMP", false},
  };
  const std::string archive = fixture::make_archive(
      {fixture::member("A.TXT", "first"), fixture::member("B.TXT", "second")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2] + (c.interrupt ? " interrupted" : " let go"));
    TempDir dir;
    dir.write("IN.ARC", archive);
    dir.make_directory("OUT");
    dir.write("CMP/A.TXT", "a file");
    HeldFolder other(dir.at(c.folder));
    ASSERT_TRUE(other.held());
    const std::string note =
        "korvelin: waiting for another run that is writing in C:\\" + c.folder + "\\\n";
    RunSpec invocation = dir.invocation(c.args);
    invocation.stdout_path = dir.at("stdout.txt");
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    const TerminalResult run = run_on_terminal(
        invocation,
        {{.after = note, .keys = c.interrupt ? "\x03" : "", .at_key_read = false, .when_seen = [&] {
            waited = std::chrono::steady_clock::now() - start;
            if (!c.interrupt) other.let_go();
          }}});
    ASSERT_EQ(run.steps_done, 1) << run.screen;
    EXPECT_GE(waited, std::chrono::seconds(1));
    EXPECT_EQ(run.screen.find(note), run.screen.rfind(note)) << run.screen;
    EXPECT_EQ(dir.read("IN.ARC"), archive);
    const std::string out = dir.read("stdout.txt");
    if (c.interrupt) {
      EXPECT_EQ(run.signal, SIGINT);
      // Nothing was written, erased or left behind.
      EXPECT_TRUE(entries(dir.at("OUT")).empty());
      EXPECT_EQ(entries(dir.at("CMP")), std::vector<std::string>{"A.TXT"});
      EXPECT_EQ(out.find("KORVELIN processing done."), std::string::npos) << out;
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(out.find("KORVELIN processing done."), std::string::npos) << out;
      EXPECT_EQ(entries(dir.at(c.folder)).size(), c.folder == "OUT" ? 2u : 0u);
    }
  }
}

// The other run writes the outputs of the same archive while this one waits for the folder: once
// this run holds the folder they are old outputs, and it replaces them as it would after that run.
TEST(FolderWaitE2e, OutputsThatTheOtherRunWroteMeanwhileAreReplaced) {
  const fixture::MemberSpec a = fixture::member("A.TXT", "first");
  const fixture::MemberSpec b = fixture::member("B.TXT", "second");
  const std::string archive = fixture::make_archive({a, b});
  // The host names of the outputs A.\xE0 00 and B.\xE0 00.
  const std::vector<std::string> outputs = {
      "OUT/A.\xCE\xB1"
      "00",
      "OUT/B.\xCE\xB1"
      "00"};
  TempDir dir;
  dir.write("IN.ARC", archive);
  dir.make_directory("OUT");
  HeldFolder other(dir.at("OUT"));
  ASSERT_TRUE(other.held());
  RunSpec invocation = dir.invocation({"C:\\IN.ARC", "C:\\OUT\\", "/I"});
  invocation.stdout_path = dir.at("stdout.txt");
  const TerminalResult run = run_on_terminal(
      invocation, {{.after = "korvelin: waiting for another run that is writing in C:\\OUT\\\n",
                    .keys = "",
                    .at_key_read = false,
                    .when_seen = [&] {
                      for (const std::string& output : outputs) dir.write(output, "other run's");
                      other.let_go();
                    }}});
  ASSERT_EQ(run.steps_done, 1) << run.screen;
  EXPECT_EQ(run.status, 0) << dir.read("stdout.txt");
  EXPECT_EQ(dir.read(outputs[0]), fixture::make_archive({a}));
  EXPECT_EQ(dir.read(outputs[1]), fixture::make_archive({b}));
  EXPECT_EQ(entries(dir.at("OUT")).size(), 2u);
}

}  // namespace
}  // namespace korvelin::e2e
