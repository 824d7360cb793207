// The listings, the trim and the directory walk, run as the real program on real files.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"
#include "unit/report_text.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::make_archive;
using fixture::member;

const std::string kDone = "\r\nKORVELIN processing done.\r\n\r\n";

// Runs the program in `directory` of drive C: (the temporary directory), with a fixed label.
RunResult run_in(const TempDir& drive, const std::string& directory,
                 std::vector<std::string> arguments) {
  RunSpec invocation = drive.invocation(std::move(arguments));
  invocation.cwd = drive.at(directory);
  invocation.env.push_back({"KORVELIN_LABEL_C", "TESTDISK"});
  invocation.env.push_back({"TZ", "UTC"});
  return run_korvelin(invocation);
}

std::string small_archive(const std::string& name, const std::string& data) {
  return make_archive({member(name, data)});
}

// Archive lines as the listing writes them: the member, archive and label columns vary.
std::string spaced(const std::string& member_name, const std::string& archive,
                   const std::string& rest) {
  auto pad = [](std::string text, size_t width) { return text.append(width - text.size(), ' '); };
  return pad(member_name, 13) + pad(archive, 13) + "TESTDISK    " + rest + "\r\n";
}

TEST(CatalogueEndToEnd, ListsTheBundledSample) {
  TempDir drive;
  drive.write("SAMPLE.ARC", read_file(KORVELIN_SOURCE_DIR "/samples/SAMPLE.ARC"));
  const RunResult run = run_in(drive, "", {"SAMPLE", "/L"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      spaced("ABOUT.TXT", "SAMPLE.ARC", "2         63         92 146% 01-02-91 00:00 A841") +
          spaced("EMPTY.TXT", "SAMPLE.ARC", "2          0         29  0% 07-04-01 18:00 ") +
          spaced("NOISE.DAT", "SAMPLE.ARC", "2         19         48 253% 02-29-00 12:30 8FD9") +
          spaced("README.TXT", "SAMPLE.ARC", "8      2,791        687 25% 03-07-89 09:05 DC56") +
          spaced("TABLE.CSV", "SAMPLE.ARC", "4      3,169      1,547 49% 10-01-24 06:15 6D5C") +
          spaced("TINY.TXT", "SAMPLE.ARC", "2          4         33 825% 12-31-99 23:58 EB48") +
          kDone);
}

TEST(CatalogueEndToEnd, ListsADirectoryInNameOrderInBothForms) {
  TempDir drive;
  drive.write("ARCS/B.ARC", small_archive("BEE.TXT", "bb"));
  drive.write("ARCS/A1.ARC", small_archive("ONE.TXT", "1"));
  drive.write("ARCS/A.ARC", small_archive("AY.TXT", "aaaa"));
  drive.write("ARCS/NOTES.TXT", "not an archive");
  RunResult run = run_in(drive, "", {"ARCS\\*.ARC", "/L"});
  EXPECT_EQ(run.out,
            spaced("AY.TXT", "A.ARC", "2          4         33 825% 03-07-89 09:05 1A2B") +
                spaced("ONE.TXT", "A1.ARC", "2          1         30 3000% 03-07-89 09:05 1A2B") +
                spaced("BEE.TXT", "B.ARC", "2          2         31 1550% 03-07-89 09:05 1A2B") +
                kDone);
  run = run_in(drive, "ARCS", {"/,", "*"});
  EXPECT_EQ(run.out,
            "AY.TXT,A.ARC,TESTDISK,2,4,33,825%,03-07-89,09:05,1A2B\r\n"
            "ONE.TXT,A1.ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n"
            "BEE.TXT,B.ARC,TESTDISK,2,2,31,1550%,03-07-89,09:05,1A2B\r\n" +
                kDone);
}

TEST(CatalogueEndToEnd, ListsATreeInPathOrderWithoutFollowingLinks) {
  TempDir drive;
  drive.write("ARCS/TOP.ARC", small_archive("T", "t"));
  drive.write("ARCS/SUB/X/DEEP.ARC", small_archive("D", "d"));
  drive.write("ARCS/SUB1/NEXT.ARC", small_archive("N", "n"));
  drive.write("ARCS/SUB/MID.ARC", small_archive("M", "m"));
  drive.write("ARCS/.HIDDEN/SECRET.ARC", small_archive("H", "h"));
  fs::create_directory_symlink("..", drive.at("ARCS/SUB/LOOP"));
  const RunResult run = run_in(drive, "", {"C:\\ARCS\\*.ARC", "/,", "/S"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "T,TOP.ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n"
            "M,MID.ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n"
            "N,NEXT.ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n"
            "D,DEEP.ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n" +
                kDone);
}

TEST(CatalogueEndToEnd, TrimsJunkOverADirectoryAndATree) {
  TempDir drive;
  const std::string clean = small_archive("A.TXT", "abc");
  drive.write("ARCS/JUNK.ARC", clean + std::string(40, 'j'));
  drive.write("ARCS/CLEAN.ARC", clean);
  drive.write("ARCS/SUB/SHORT.ARC", clean + std::string(10, 'j'));
  drive.write("ARCS/SUB/MORE.ARC", clean + std::string(1200, 'j'));
  const std::string checking = "Checking for non-ARC bytes in: C:\\ARCS\\";
  const std::string expected =
      checking + "CLEAN.ARC\r\n" + checking + "JUNK.ARC\r\n" +
      "    40 non-ARC bytes WOULD be trimmed from: C:\\ARCS\\JUNK.ARC\r\n\r\n" + checking +
      "SUB\\MORE.ARC\r\n" +
      " 1,200 non-ARC bytes WOULD be trimmed from: C:\\ARCS\\SUB\\MORE.ARC\r\n\r\n" + checking +
      "SUB\\SHORT.ARC\r\n" + kDone;
  RunResult run = run_in(drive, "ARCS", {"*", "/A", "/T", "/S"});
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(drive.read("ARCS/JUNK.ARC"), clean + std::string(40, 'j'));
  run = run_in(drive, "ARCS", {"*", "/A", "/S"});
  std::string trimmed = expected;
  for (size_t at; (at = trimmed.find(" WOULD be")) != std::string::npos;) trimmed.erase(at, 9);
  EXPECT_EQ(run.out, trimmed);
  EXPECT_EQ(drive.read("ARCS/JUNK.ARC"), clean);
  EXPECT_EQ(drive.read("ARCS/SUB/MORE.ARC"), clean);
  EXPECT_EQ(drive.read("ARCS/SUB/SHORT.ARC"), clean + std::string(10, 'j'));
}

TEST(CatalogueEndToEnd, RefusesWhatCannotBeAnArchive) {
  TempDir drive;
  drive.make_directory("DIR/OLD.ARC");
  drive.make_directory("FIFO");
  ASSERT_EQ(mkfifo(drive.at("FIFO/PIPE.ARC").c_str(), 0644), 0);
  drive.write("BAD/BAD.ARC", std::string(40, 'Q'));
  struct Case {
    std::string directory;
    std::string message;
    std::string note = "";
  };
  const std::vector<Case> cases = {
      {"DIR", "Error -- input file C:\\DIR\\OLD.ARC does not exist in current directory",
       "korvelin: C:\\DIR\\OLD.ARC is a folder, not an archive\n"},
      {"FIFO", "Error -- cannot open input file C:\\FIFO\\PIPE.ARC"},
      {"BAD", "Error -- file is not a recognized ARC file."},
  };
  for (const auto& [directory, message, note] : cases) {
    const RunResult run = run_in(drive, directory, {"*", "/L"});
    EXPECT_EQ(run.status, 1) << directory;
    EXPECT_EQ(run.out, fixture::fatal_report(message)) << directory;
    // The fatal message, what a folder is, then the archive it was said of.
    std::string expected = message + "\r\n";
    expected += note;
    expected += "korvelin: while reading C:\\" + directory + "\\";
    EXPECT_TRUE(run.err.starts_with(expected)) << run.err;
  }
}

TEST(CatalogueEndToEnd, SaysSoWhenADirectoryIsTooDeepToSearch) {
  TempDir drive;
  // Five levels below C:\ take 58 characters; the sixth would need 71.
  std::string deep;
  std::string dos_deep = "C:\\";
  for (int level = 0; level < 5; ++level) {
    deep += "ABCDEFG.IJ/";
    dos_deep += "ABCDEFG.IJ\\";
  }
  drive.write(deep + "FOUND.ARC", small_archive("F", "f"));
  drive.write(deep + "LONGNAME.EXT/LOST.ARC", small_archive("L", "l"));
  const RunResult run = run_in(drive, "", {"*", "/,", "/S"});
  EXPECT_EQ(run.out, "Path too long, not searched: " + dos_deep + "LONGNAME.\r\n" +
                         "F,FOUND.ARC,TESTDISK,2,1,30,3000%,03-07-89,09:05,1A2B\r\n" + kDone);
}

// Over many archives the program reads the coming ones ahead: the same bytes in the same order
// as one archive at a time, the same end at a bad one, and nothing but regular files opened.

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

// Takes the files below `directory` out of the page cache, so that the run finds it cold and
// reads ahead on its threads (with the files cached it only tries now and then).
void drop_from_cache(const std::string& directory) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fdatasync(fd), 0);
    EXPECT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    close(fd);
  }
}

// Hundreds of archives, far more than are read ahead at once, in one folder and over a tree.
TEST(CatalogueEndToEnd, ManyArchivesListAsOneAtATimeWouldListThem) {
  TempDir drive;
  std::string flat;
  for (int i = 1; i <= 400; ++i) flat += put_archive(drive, "FLAT/", numbered("A", i), i);
  drop_from_cache(drive.at("FLAT"));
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
  drop_from_cache(drive.at("TREE"));
  run = run_in(drive, "TREE", {"*.ARC", "/,", "/S"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, tree + kDone);
}

// A folder too large for the sort through its names' first bytes is sorted where its entries
// lie: names that begin one another, that share their first bytes and that differ in their last
// byte only still come in the DOS order. The archives are links of a few files, made in an order
// that is not the listing's.
TEST(CatalogueEndToEnd, AVeryLargeFolderListsInNameOrder) {
  TempDir drive;
  drive.make_directory("HUGE");
  constexpr int kArchives = 70000;
  std::vector<std::string> names;
  names.reserve(kArchives);
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < kArchives; ++i) {
    std::string stem;
    for (int n = i; n > 0 || stem.empty(); n /= 36) stem.insert(stem.begin(), digits[n % 36]);
    names.push_back(stem + ".ARC");
  }
  // A file takes some tens of thousands of links at most: a file for each ten thousand.
  std::string original;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i % 10000 == 0) {
      original =
          drive.write("ONE" + std::to_string(i / 10000) + ".DAT", small_archive("X.TXT", "x"));
    }
    const std::string& name = names[i * 7919 % names.size()];
    ASSERT_EQ(::link(original.c_str(), drive.at("HUGE/" + name).c_str()), 0) << name;
  }
  std::sort(names.begin(), names.end());  // ASCII bytes: the DOS order of these names
  const RunResult run = run_in(drive, "HUGE", {"*.ARC", "/,"});
  ASSERT_EQ(run.status, 0);
  // One line per archive, its name second, and the closing notice.
  std::vector<std::string> listed;
  for (size_t at = 0; at < run.out.size();) {
    const size_t end = std::min(run.out.find("\r\n", at), run.out.size());
    const std::string line = run.out.substr(at, end - at);
    const size_t first = line.find(',');
    if (first != std::string::npos) {
      listed.push_back(line.substr(first + 1, line.find(',', first + 1) - first - 1));
    }
    at = end + 2;
  }
  EXPECT_EQ(listed, names);
  EXPECT_TRUE(run.out.ends_with(kDone));
}

// Small folders are opened ahead whole, several folders at a time: an archive that ends the run
// in one of them still shows nothing after it, of its own folder or of the next.
TEST(CatalogueEndToEnd, AnArchiveThatEndsTheRunInASmallFolderShowsNothingAfterIt) {
  TempDir drive;
  std::string before;
  int number = 0;
  for (const std::string directory : {"D1/", "D2/", "D3/", "D4/", "D5/"}) {
    for (int i = 0; i < 8; ++i, ++number) {
      const std::string lines = put_archive(drive, "T/" + directory, numbered("T", number), number);
      if (number < 20) before += lines;
    }
  }
  drive.write("T/D3/T0020.ARC", std::string(40, 'Q'));
  drop_from_cache(drive.at("T"));
  const RunResult run = run_in(drive, "T", {"*.ARC", "/,", "/S"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, before + "\a\r\nError -- file is not a recognized ARC file.\r\n\r\n");
}

// The run still ends at the archive it cannot use, with nothing shown of the archives after it.
// A FIFO, or a link to one, among the coming matches is neither opened ahead (the run would
// hang, or act on a device) nor read: the watch on the folder sees no open of them.
TEST(CatalogueEndToEnd, SpecialFilesAmongTheMatchesAreNeverOpenedAhead) {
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
    drop_from_cache(drive.at("F"));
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
