// Listings over many archives, where the program reads the coming archives ahead: the same bytes
// in the same order as one archive at a time, the same end at a bad one, and nothing but regular
// files opened.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDone = "\r\nKORVELIN processing done.\r\n\r\n";

RunResult run_in(const TempDir& drive, const std::string& directory,
                 std::vector<std::string> arguments) {
  RunSpec invocation = drive.invocation(std::move(arguments));
  invocation.cwd = drive.at(directory);
  invocation.env.push_back({"KORVELIN_LABEL_C", "TESTDISK"});
  invocation.env.push_back({"TZ", "UTC"});
  return run_korvelin(invocation);
}

std::string numbered(const char* letter, int number) {
  std::string digits = std::to_string(number);
  return letter + std::string(4 - digits.size(), '0') + digits;
}

// Writes archive NAME.ARC into `directory`, holding one member NAME.TXT of one byte (two members
// in every third archive), and returns the lines that /, shows for it.
std::string put_archive(const TempDir& drive, const std::string& directory, const std::string& name,
                        int number) {
  std::vector<fixture::MemberSpec> members = {fixture::member(name + ".TXT", "x")};
  std::string lines = name + ".TXT," + name + ".ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n";
  if (number % 3 == 0) {
    members.push_back(fixture::member("MORE.DAT", "yyyy"));
    lines += "MORE.DAT," + name + ".ARC,TESTDISK,2,4,33,825%,03-07-89,09:05,1A2B\r\n";
  }
  drive.write(directory + name + ".ARC", fixture::make_archive(members));
  return lines;
}

// Hundreds of archives, far more than are read ahead at once, in one folder and over a tree.
TEST(ReadAheadEndToEnd, ManyArchivesListAsOneAtATimeWouldListThem) {
  TempDir drive;
  std::string flat;
  for (int i = 1; i <= 400; ++i) flat += put_archive(drive, "FLAT/", numbered("A", i), i);
  RunResult run = run_in(drive, "FLAT", {"*.ARC", "/,"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, flat + kDone);

  // The walk goes through the tree in path order: the root first, then each folder with its
  // archives, the next folders read ahead while one is listed.
  std::string tree;
  int number = 0;
  for (const std::string directory : {"", "D01/", "D01/S01/", "D01/S02/", "D02/", "D03/"}) {
    for (int i = 0; i < 40; ++i, ++number) {
      tree += put_archive(drive, "TREE/" + directory, numbered("T", number), number);
    }
  }
  run = run_in(drive, "TREE", {"*.ARC", "/,", "/S"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, tree + kDone);
}

// The run still ends at the archive it cannot use, with nothing shown of the archives after it.
// A FIFO, or a link to one, among the coming matches is neither opened ahead (the run would
// hang, or act on a device) nor read: the watch on the folder sees no open of them.
TEST(ReadAheadEndToEnd, SpecialFilesAmongTheMatchesAreNeverOpenedAhead) {
  struct Case {
    std::string stop;     // the entry the run ends at
    std::string message;  // the end it makes
  };
  const Case cases[] = {
      {"M.ARC", "Error -- cannot open input file C:\\F\\M.ARC"},
      {"L.ARC", "Error -- cannot open input file C:\\F\\L.ARC"},
      {"B.ARC", "Error -- file is not a recognized ARC file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    TempDir drive;
    std::string before;
    for (int i = 1; i <= 20; ++i) before += put_archive(drive, "F/", numbered("A", i), i);
    for (int i = 1; i <= 40; ++i) put_archive(drive, "F/", numbered("Z", i), i);
    drive.make_directory("F");
    ASSERT_EQ(mkfifo(drive.at("F/PIPE").c_str(), 0644), 0);
    if (c.stop == "M.ARC") {
      ASSERT_EQ(mkfifo(drive.at("F/M.ARC").c_str(), 0644), 0);
    }
    if (c.stop == "L.ARC") fs::create_symlink("PIPE", drive.at("F/L.ARC"));
    if (c.stop == "B.ARC") {
      drive.write("F/B.ARC", std::string(40, 'Q'));
      ASSERT_EQ(mkfifo(drive.at("F/M.ARC").c_str(), 0644), 0);  // after the end: never reached
      fs::create_symlink("PIPE", drive.at("F/L.ARC"));
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, drive.at("F").c_str(), IN_OPEN), 0);

    const RunResult run = run_in(drive, "F", {"*.ARC", "/,"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, before + "\a\r\n" + c.message + "\r\n\r\n");

    std::set<std::string> opened;  // of the FIFO, by its name or through the link
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        const std::string name = event->len > 0 ? event->name : "";
        if (name == "PIPE" || name == "M.ARC") opened.insert(name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    close(watch);
    // Not even the FIFO that the run ends at is opened: the program refuses it as listed.
    EXPECT_EQ(opened, std::set<std::string>{});
  }
}

}  // namespace
}  // namespace korvelin::e2e
