#include "writer/write_output_archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/report_text.h"
#include "unit/writer_fixture.h"
#include "writer/member_output_name.h"

namespace korvelin {
namespace {

using testing::build_archive;
using testing::filler;
using testing::TestArchive;

// As wide as the column heading, which is also 38 characters (12 + 5 + 8 + 4 + 9). The byte is the
// horizontal line of the DOS character set, so it is compared as a raw byte and not as UTF-8.
const std::string kRule(38, '\xC4');

// What the writer shows for one output file: its name, its members' rows between two rules and
// its total size.
std::string output_file_report(std::string_view path, std::string_view rows,
                               std::string_view total) {
  // The parts must join to the exact bytes, CR LF pairs and blank lines included, because the
  // tests compare the whole console text. The path appears twice, in the heading and in the total
  // line.
  std::string report = "\r\nWriting output file: ";
  report += path;
  report += "\r\nARC filename     ARC size    ARC addr.\r\n";
  report += kRule;
  report += "\r\n";
  report += rows;
  report += kRule;
  report += "\r\nTotal size of ";
  report += path;
  report += " is ";
  report += total;
  report += " bytes.\r\n\r\n";
  return report;
}
// The length is given because the second byte is zero: built from the literal alone, the string
// would end after the first byte.
const std::string kEnd("\x1A\x00", 2);

// Joins the parts around kAlpha at run time. Inside one literal, digits after a hex escape would
// be read as part of the escape.
std::string alpha(const std::string& before, const std::string& after) {
  return before + kAlpha + after;
}

// If the writer throws, end and total keep their earlier values, so after a fatal run only the
// drive and the console tell anything.
struct WriterRun {
  FakeHost h;
  TestArchive archive;
  int32_t total = -1;
  WriterEnd end = WriterEnd::completed;

  // The body reads the member archive, not the parameter built, which has been moved from by then.
  // The input file holds the same bytes that the catalogue describes.
  explicit WriterRun(TestArchive built) : archive(std::move(built)) {
    h.fs.add_directory("C:\\OUT");
    h.fs.add_file("C:\\IN.ARC", archive.bytes);
  }
  // A request to copy from C:\IN.ARC, or from `input`.
  WriterRequest request(WriterMode mode, std::string_view output, bool test,
                        std::string_view input = "C:\\IN.ARC", int16_t run_number = 1,
                        uint16_t first_group = 1, int32_t space = 1000) const {
    // The request holds a reference to this object's catalogue and views of the caller's names, so
    // it must be used while the WriterRun and those strings still live. A temporary string in the
    // same full expression lasts long enough.
    return {.catalogue = archive.catalogue,
            .input_name = input,
            .output_name = output,
            .mode = mode,
            .test_mode = test,
            .first_group = first_group,
            .run_number = run_number,
            .space_needed = space};
  }
  void run(WriterMode mode, std::string_view output, bool test = false, int16_t run_number = 1,
           uint16_t first_group = 1, int32_t space = 1000) {
    const WriterResult result = write_output_archives(
        h.host, request(mode, output, test, "C:\\IN.ARC", run_number, first_group, space));
    end = result.end;
    total = result.total_bytes;
  }
  // Runs expecting the run to end with a fatal error; answers what was written.
  std::string run_to_fatal(WriterMode mode, std::string_view output, bool test,
                           int16_t run_number = 1, uint16_t first_group = 1) {
    // RunEnded is the exception of a reported fatal error. A drive failure comes out as IoFailure
    // instead, so this helper does not suit it.
    EXPECT_THROW(run(mode, output, test, run_number, first_group), RunEnded);
    EXPECT_EQ(h.fs.open_files, 0);
    return h.console.out;
  }
};

// Each member takes 29 bytes more in the archive than its data: 129, 79 and 49. The members
// therefore start at 0, 129 and 208, and the expected sizes, addresses and totals below follow
// from these numbers.
TestArchive three_members() {
  return build_archive(
      {{"A.TXT", filler(100, 'a')}, {"B.BIN", filler(50, 'b')}, {"C.DOC", filler(20, 'c')}});
}

// A folder that refuses new files, unnamed and temporary alike: the refusal names the output the
// user asked for, not the file it is written through.
TEST(WriteOutputArchives, AFolderThatRefusesNewFilesNamesTheOutput) {
  const struct {
    WriterMode mode;
    const char* output;
    const char* name;
  } cases[] = {{WriterMode::partition, "C:\\OUT\\T~", "C:\\OUT\\T~01~001.ARC"},
               {WriterMode::individual, "C:\\OUT\\",
                "C:\\OUT\\A.\xE0"
                "00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriterRun w(three_members());
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = static_cast<uint16_t>(k);
    for (const std::string_view mark : {kFakeTemporaryMark, kFakeUnnamedMark}) {
      w.h.fs.plant_failure(FakeOp::create, "C:\\OUT\\" + std::string(mark), EACCES);
    }
    EXPECT_EQ(w.run_to_fatal(c.mode, c.output, false),
              fixture::fatal_report(std::string("Error -- cannot open output file ") + c.name));
    EXPECT_TRUE(w.h.fs.effects.empty());
  }
}

TEST(WriteOutputArchives, PartitionModeWritesEachGroupAndReportsIt) {
  struct Case {
    bool test;
    std::string first_total;  // 2 bytes more when the end marker is really written
    std::string second_total;
  };
  for (const Case& c : {Case{false, "180", "81"}, Case{true, "178", "79"}}) {
    WriterRun w(three_members());
    w.archive.catalogue[1].mark = 1;
    w.archive.catalogue[2].mark = 2;
    w.archive.catalogue[3].mark = 1;
    w.run(WriterMode::partition, "C:\\OUT\\T~", c.test, 7);
    EXPECT_EQ(w.h.console.out,
              output_file_report("C:\\OUT\\T~07~001.ARC",
                                 "A.TXT                 129           0\r\n"
                                 "C.DOC                  49         208\r\n",
                                 c.first_total) +
                  output_file_report("C:\\OUT\\T~07~002.ARC",
                                     "B.BIN                  79         129\r\n", c.second_total));
    EXPECT_EQ(w.end, WriterEnd::completed);
    EXPECT_EQ(w.total, 0);
    EXPECT_EQ(w.h.fs.open_files, 0);
    EXPECT_EQ(w.h.fs.exists("C:\\OUT\\T~07~001.ARC"), !c.test);
    if (c.test) {
      EXPECT_EQ(w.h.fs.effects, std::vector<std::string>{});
      EXPECT_EQ(w.h.fs.reservations, std::vector<int64_t>{});
      continue;
    }
    // Each output sets aside room for exactly what it comes to hold.
    EXPECT_EQ(w.h.fs.reservations, (std::vector<int64_t>{180, 81}));
    EXPECT_EQ(w.h.fs.contents("C:\\OUT\\T~07~001.ARC"),
              w.archive.member(1) + w.archive.member(3) + kEnd);
    EXPECT_EQ(w.h.fs.contents("C:\\OUT\\T~07~002.ARC"), w.archive.member(2) + kEnd);
    EXPECT_EQ(w.h.fs.effects, (std::vector<std::string>{
                                  "create C:\\OUT\\|1",
                                  "link C:\\OUT\\|1 C:\\OUT\\T~07~001.ARC",
                                  "create C:\\OUT\\|2",
                                  "link C:\\OUT\\|2 C:\\OUT\\T~07~002.ARC",
                                  "sync C:\\OUT",
                              }));
    EXPECT_EQ(w.h.fs.permissions("C:\\OUT\\T~07~001.ARC"), 0644u);
    EXPECT_EQ(w.h.fs.held_directories, 0);
  }
}

// Between the outputs on a diskette the check may wait for another one: the writer holds
// nothing of the drive then, and each diskette's directory is flushed before it goes. On other
// drives the directory is held, and flushed once, for the whole call.
TEST(WriteOutputArchives, LetsTheDirectoryGoBeforeADisketteCheck) {
  for (const char drive : {'A', 'C'}) {
    SCOPED_TRACE(drive);
    WriterRun w(three_members());
    w.h.fs.add_drive('A');
    w.h.fs.add_directory("A:\\OUT");
    // A group for each member gives three outputs, and so three space checks.
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = static_cast<uint16_t>(k);
    w.run(WriterMode::partition, std::string(1, drive) + ":\\OUT\\T~");
    const std::string sync = std::string("sync ") + drive + ":\\OUT";
    // On A: the directory is flushed after each of the three outputs; on C: one flush covers them
    // all.
    EXPECT_EQ(std::count(w.h.fs.effects.begin(), w.h.fs.effects.end(), sync), drive == 'A' ? 3 : 1);
    EXPECT_EQ(w.h.fs.effects.back(), sync);
    // Counts the directories held while the free space was being asked for, the moment at which a
    // diskette may be changed.
    EXPECT_EQ(w.h.fs.held_at_free_space, drive == 'A' ? 0 : 1);
    EXPECT_EQ(w.h.fs.held_directories, 0);
  }
}

// A file at an output name is replaced by a new one, never written into; anything else there,
// or a read-only file, is refused before anything is created. The temporary file is made under a
// name of its own: an archive of the temporary name of other writers is read like any other.
TEST(WriteOutputArchives, WhatStandsAtAnOutputNameIsReplacedOrRefused) {
  struct Case {
    const char* what;
    std::string input;
    std::string refusal;  // empty: the output replaces the file
  };
  const std::vector<Case> cases = {
      {"a file", "C:\\IN.ARC", ""},
      {"a FIFO", "C:\\IN.ARC", "Error -- cannot open output file C:\\OUT\\T~01~001.ARC"},
      {"a directory", "C:\\IN.ARC", "Error -- cannot open output file C:\\OUT\\T~01~001.ARC"},
      {"read-only", "C:\\IN.ARC", "Error -- cannot open output file C:\\OUT\\T~01~001.ARC"},
      {"a file", "C:\\OUT\\~!~.ARC", ""},
      {"a link to the input", "C:\\IN.ARC",
       "Error -- output file C:\\OUT\\T~01~001.ARC is the input ARC file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.input);
    WriterRun w(three_members());
    w.h.fs.add_file(c.input, w.archive.bytes);
    const std::string name = "C:\\OUT\\T~01~001.ARC";
    if (c.what == std::string_view("a file")) w.h.fs.add_file(name, "old");
    if (c.what == std::string_view("a link to the input")) {
      w.h.fs.add_file(name, w.archive.bytes);
      w.h.fs.link_same(name, c.input);
    }
    if (c.what == std::string_view("a FIFO")) w.h.fs.add_special(name);
    if (c.what == std::string_view("a directory")) w.h.fs.add_directory(name);
    if (c.what == std::string_view("read-only")) w.h.fs.add_file(name, "old", 0, kAttrReadOnly);
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = 1;
    const std::vector<std::string> before = w.h.fs.paths();
    try {
      (void)write_output_archives(w.h.host,
                                  w.request(WriterMode::partition, "C:\\OUT\\T~", false, c.input));
      EXPECT_TRUE(c.refusal.empty());
      EXPECT_EQ(w.h.fs.contents(name), w.archive.bytes);
      EXPECT_EQ(w.h.fs.contents(c.input), w.archive.bytes);
    } catch (const RunEnded&) {
      EXPECT_EQ(w.h.console.out, fixture::fatal_report(c.refusal));
      EXPECT_EQ(w.h.fs.paths(), before);
      EXPECT_TRUE(w.h.fs.effects.empty());
    }
    EXPECT_EQ(w.h.fs.open_files, 0);
    EXPECT_EQ(w.h.fs.held_directories, 0);
  }
}

// An output whose name is free is made unnamed and linked there; one that replaces a file, or one
// on a host that cannot make unnamed files, is made under a temporary name and moved over.
TEST(WriteOutputArchives, AnOutputIsMadeUnnamedOnlyWhereItsNameIsFree) {
  struct Case {
    const char* what;
    bool old_file;
    bool unnamed_supported;
    std::vector<std::string> effects;
  };
  const std::string name = "C:\\OUT\\T~01~001.ARC";
  const std::vector<Case> cases = {
      {"a free name", false, true, {"create C:\\OUT\\|1", "link C:\\OUT\\|1 " + name}},
      {"a file at the name", true, true, {"create C:\\OUT\\*1", "move C:\\OUT\\*1 " + name}},
      {"no unnamed files", false, false, {"create C:\\OUT\\*1", "move C:\\OUT\\*1 " + name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRun w(three_members());
    if (c.old_file) w.h.fs.add_file(name, "old");
    w.h.fs.unnamed_supported = c.unnamed_supported;
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = 1;
    w.run(WriterMode::partition, "C:\\OUT\\T~");
    std::vector<std::string> effects = c.effects;
    effects.emplace_back("sync C:\\OUT");
    EXPECT_EQ(w.h.fs.effects, effects);
    EXPECT_EQ(w.h.fs.contents(name), w.archive.bytes);
    EXPECT_EQ(w.h.fs.unnamed_files(), 0u);
  }
}

// Another process puts a file at a free output name while the output is written: that file
// stays as it is, the run ends with the failure, and the unnamed output goes with its close.
TEST(WriteOutputArchives, AFileThatTakesAFreeNameMeanwhileStays) {
  WriterRun w(three_members());
  for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = static_cast<uint16_t>(k);
  const std::string first = "C:\\OUT\\" + alpha("A.", "00");
  w.h.fs.before_placing = [&] { w.h.fs.add_file(first, "another's"); };
  try {
    w.run(WriterMode::individual, "C:\\OUT\\");
    ADD_FAILURE() << "the taken name did not end the run";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code, kNameTaken);
    EXPECT_EQ(failure.what, "naming the new file " + first);
  }
  EXPECT_EQ(w.h.fs.contents(first), "another's");
  EXPECT_EQ(w.h.fs.paths(), (std::vector<std::string>{"C:\\", "C:\\IN.ARC", "C:\\OUT", first}));
  EXPECT_EQ(w.h.fs.unnamed_files(), 0u);
  EXPECT_EQ(w.h.fs.open_files, 0);
}

// Runs into one folder take effect one after the other: an output that another run put at a name
// while this run waited for the folder is an old output by the time this run holds it, and is
// replaced as one. On a diskette the folder is taken again for each output.
TEST(WriteOutputArchives, WhatAnotherRunWroteWhileThisOneWaitedIsReplaced) {
  struct Case {
    const char* what;
    WriterMode mode;
    std::string output;
    std::string contested;  // the name the other run writes; its output is member 1's, or 2's
    int member;
  };
  const std::vector<Case> cases = {
      {"partition", WriterMode::partition, "C:\\OUT\\T~", "C:\\OUT\\T~01~001.ARC", 1},
      {"individual", WriterMode::individual, "C:\\OUT\\", "C:\\OUT\\" + alpha("A.", "00"), 1},
      {"a diskette's second output", WriterMode::partition, "A:\\OUT\\T~", "A:\\OUT\\T~01~002.ARC",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRun w(three_members());
    w.h.fs.add_drive('A');
    w.h.fs.add_directory("A:\\OUT");
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = static_cast<uint16_t>(k);
    const std::string folder = c.output.substr(0, c.output.rfind('\\'));
    if (c.member == 1) {
      w.h.fs.hold_directory(folder);
    } else {
      // The other run comes while the first output takes its name.
      w.h.fs.before_placing = [&] {
        w.h.fs.hold_directory(folder);
        w.h.fs.before_placing = nullptr;
      };
    }
    w.h.fs.before_letting_go = [&] { w.h.fs.add_file(c.contested, "another run's"); };
    EXPECT_NO_THROW(w.run(c.mode, c.output));
    EXPECT_EQ(w.h.fs.contents(c.contested), w.archive.member(c.member) + kEnd);
    EXPECT_EQ(std::count(w.h.fs.effects.begin(), w.h.fs.effects.end(), "wait " + folder), 1);
    EXPECT_EQ(w.h.fs.unnamed_files(), 0u);
    EXPECT_EQ(w.h.fs.open_files, 0);
  }
}

TEST(WriteOutputArchives, TooManyOutputFilesAlsoUnderTest) {
  for (const bool test : {false, true}) {
    WriterRun w(three_members());
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = 1;
    // The run number has room for two digits, so 100 is refused. The fatal report is the whole
    // console text, which shows that no output was announced first.
    EXPECT_EQ(w.run_to_fatal(WriterMode::partition, "C:\\OUT\\T~", test, 100),
              fixture::fatal_report("Error -- too many output files"));
    EXPECT_FALSE(w.h.fs.exists("C:\\OUT\\T~100~001.ARC"));
  }
  WriterRun w(three_members());
  // Here the group is what no longer fits, since it has three digits. Run number 99 is still
  // accepted, so the refusal comes from the mark 1000 alone.
  for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = 1000;
  EXPECT_NE(w.run_to_fatal(WriterMode::partition, "C:\\OUT\\T~", false, 99, 1000)
                .find("Error -- too many output files"),
            std::string::npos);
}

// Under /T as well: a test run must not show the input as an output that the real run refuses.
TEST(WriteOutputArchives, NeverReplacesTheInputArchive) {
  for (const bool test : {false, true}) {
    WriterRun w(three_members());
    w.h.fs.add_file("C:\\OUT\\T~01~001.ARC", w.archive.bytes);
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = 1;
    EXPECT_THROW(
        (void)write_output_archives(w.h.host, w.request(WriterMode::partition, "C:\\OUT\\T~", test,
                                                        "C:\\OUT\\T~01~001.ARC", 1, 1, 1)),
        RunEnded);
    // The exact match also shows that the refusal comes before the heading for the output is
    // printed.
    EXPECT_EQ(
        w.h.console.out,
        fixture::fatal_report("Error -- output file C:\\OUT\\T~01~001.ARC is the input ARC file"));
    EXPECT_EQ(w.h.fs.contents("C:\\OUT\\T~01~001.ARC"), w.archive.bytes);
    EXPECT_EQ(w.h.fs.open_files, 0);
  }
}

// Single mode makes its file beside the name it is to replace, never at it, and a file that
// cannot be made there ends the run with that name.
TEST(WriteOutputArchives, SingleModeNeverWritesAtTheNameItIsToReplace) {
  WriterRun w(three_members());
  w.h.fs.add_special("C:\\OUT\\FIFO.ARC");
  w.run(WriterMode::single, "C:\\OUT\\FIFO.ARC", false, 1, 0);
  EXPECT_EQ(w.h.fs.contents("C:\\OUT\\*1"), w.archive.bytes);
  EXPECT_TRUE(w.h.fs.exists("C:\\OUT\\FIFO.ARC"));
  w.h.fs.plant_failure(FakeOp::create, "C:\\OUT\\*", EACCES);
  EXPECT_EQ(w.run_to_fatal(WriterMode::single, "C:\\OUT\\FIFO.ARC", false, 1, 0),
            fixture::fatal_report("Error -- cannot open output file C:\\OUT\\FIFO.ARC"));
}

TEST(WriteOutputArchives, IndividualModeRowsAndFilesKeepClashingNamesApart) {
  const auto archive = build_archive({{"A.1", filler(10, '1')},
                                      {"B.1", filler(20, '2')},
                                      {"A.1", filler(30, '3')},
                                      {"EVIL/X", filler(5, '4')}});
  for (const bool test : {false, true}) {
    // Each pass works on a copy of the archive, so the marks and the drive start afresh.
    WriterRun w(archive);
    for (int k = 1; k <= 4; ++k) w.archive.catalogue[k].mark = static_cast<uint16_t>(k);
    w.run(WriterMode::individual, "C:\\OUT\\", test);
    // The second A.1 gets 01 where the first got 00, which keeps the two files apart. The slash in
    // EVIL/X becomes an underscore in the file name, so the name cannot lead into another
    // directory, while the row still shows the member's own name.
    const std::string names[] = {alpha("A.", "00"), alpha("B.", "00"), alpha("A.", "01"),
                                 alpha("EVIL_X.", "0")};
    EXPECT_EQ(w.h.console.out, "A.1            " + names[0] +
                                   "                 41\r\n"
                                   "B.1            " +
                                   names[1] +
                                   "                 51\r\n"
                                   "A.1            " +
                                   names[2] +
                                   "                 61\r\n"
                                   "EVIL/X         " +
                                   names[3] + "             36\r\n");
    // The rows count the end marker under test as well: 10 + 29 + 2 = 41 for the first. The total
    // counts it only when written: 39 + 49 + 59 + 34 = 181, and four markers of two bytes make
    // 189.
    EXPECT_EQ(w.total, test ? 181 : 189);  // over the whole call, end markers when written
    for (int k = 1; k <= 4; ++k) {
      const std::string path = "C:\\OUT\\" + names[k - 1];
      EXPECT_EQ(w.h.fs.contents(path), test ? "" : w.archive.member(k) + kEnd) << path;
    }
  }
}

TEST(WriteOutputArchives, AnIndividualNameTooLongForItsDirectoryIsNeverCut) {
  // An odd member name of 12 characters after a directory of 67: 82 characters in all.
  const std::string directory = "C:\\" + std::string(63, 'D') + "\\";
  for (const bool test : {false, true}) {
    WriterRun w(build_archive({{"ABCDEFGHIJK.Z", "z"}}));
    w.h.fs.add_directory(directory);
    w.archive.catalogue[1].mark = 1;
    // The output name has 15 characters: 12 up to the dot, then kAlpha and two digits. With the 67
    // of the directory that makes 82.
    EXPECT_EQ(w.run_to_fatal(WriterMode::individual, directory, test),
              fixture::fatal_report("Error -- path too long: " + directory +
                                    alpha("ABCDEFGHIJK.", "00")));
    EXPECT_EQ(w.h.fs.effects, std::vector<std::string>{});
  }
}

TEST(WriteOutputArchives, SpaceCheckStopsBeforeAnOutputAndSaysSo) {
  WriterRun w(three_members());
  for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = static_cast<uint16_t>(k);
  // One byte less than the 1000 that run asks for by default, so the check fails by the smallest
  // margin.
  w.h.fs.set_free_space('C', 999);
  w.run(WriterMode::individual, "C:\\OUT\\");
  EXPECT_EQ(w.end, WriterEnd::stopped_for_space);
  // No row comes before the message, so the check is made before the first output is shown. The
  // stop is an ordinary return, not a fatal error.
  EXPECT_EQ(w.h.console.out, "\aNot enough space on drive C: for next output ARC file.\r\n");
  EXPECT_EQ(w.h.fs.effects, std::vector<std::string>{});
  EXPECT_EQ(w.h.fs.open_files, 0);
}

TEST(WriteOutputArchives, SingleModeCopiesTheUnmarkedMembers) {
  WriterRun w(three_members());
  w.archive.catalogue[2].mark = 1;
  // The new file, under the temporary name the fake gives it, for the caller to place.
  w.run(WriterMode::single, "C:\\OUT\\NEW.ARC", false, 1, 0);
  EXPECT_EQ(w.end, WriterEnd::completed);
  EXPECT_EQ(w.h.console.out, "");
  EXPECT_EQ(w.total, 129 + 49 + 2);
  EXPECT_EQ(w.h.fs.contents("C:\\OUT\\*1"), w.archive.member(1) + w.archive.member(3) + kEnd);
  EXPECT_FALSE(w.h.fs.exists("C:\\OUT\\NEW.ARC"));

  for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = 1;
  w.run(WriterMode::single, "C:\\OUT\\ALL.ARC", false, 1, 0);
  EXPECT_EQ(w.h.fs.contents("C:\\OUT\\*2"), kEnd);

  // Stopped by the space check: the output stays empty, and the caller learns of it.
  w.h.fs.set_free_space('C', 10);
  w.run(WriterMode::single, "C:\\OUT\\STOP.ARC", false, 1, 0);
  EXPECT_EQ(w.end, WriterEnd::stopped_for_space);
  EXPECT_EQ(w.h.fs.contents("C:\\OUT\\*3"), "");
  EXPECT_EQ(w.h.fs.open_files, 0);
}

TEST(WriteOutputArchives, NoMembersNoOutputAndNoSpaceCheck) {
  WriterRun w(build_archive({}));
  // With no free space at all a check would fail and print its message, so a silent, completed run
  // shows that none was made.
  w.h.fs.set_free_space('C', 0);
  w.run(WriterMode::partition, "C:\\OUT\\T~");
  w.run(WriterMode::individual, "C:\\OUT\\");
  // This is the end of the second run only. The empty console covers the first one too, since a
  // stop would have left its message there.
  EXPECT_EQ(w.end, WriterEnd::completed);
  EXPECT_EQ(w.h.console.out, "");
  EXPECT_EQ(w.h.fs.effects, std::vector<std::string>{});
  EXPECT_EQ(w.h.fs.open_files, 0);
}

// The drive fills up in the second output (the first takes 131 of 150 bytes): the failure ends the
// run, the finished output stays, and the one cut short is erased, or, made unnamed where its
// name was free, goes with its close.
TEST(WriteOutputArchives, AnOutputCutShortByAFailureIsErased) {
  struct Case {
    WriterMode mode;
    std::string output;
    std::vector<uint16_t> marks;
    std::string finished;  // empty: none
    std::string cut_short;
    bool old_output = true;  // a file stands at the name of the one cut short
  };
  const std::vector<Case> cases = {
      {WriterMode::partition,
       "C:\\OUT\\T~",
       {1, 2, 2},
       "C:\\OUT\\T~01~001.ARC",
       "C:\\OUT\\T~01~002.ARC"},
      {WriterMode::individual,
       "C:\\OUT\\",
       {1, 2, 3},
       "C:\\OUT\\A.\xE0"
       "00",
       "C:\\OUT\\B.\xE0"
       "00"},
      {WriterMode::individual,
       "C:\\OUT\\",
       {1, 2, 3},
       "C:\\OUT\\A.\xE0"
       "00",
       "C:\\OUT\\B.\xE0"
       "00",
       false},
      {WriterMode::single, "C:\\OUT\\NEW.ARC", {0, 0, 0}, "", "C:\\OUT\\NEW.ARC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut_short + (c.old_output ? " over an old output" : ""));
    WriterRun w(three_members());
    for (int k = 1; k <= 3; ++k) w.archive.catalogue[k].mark = c.marks[k - 1];
    // What stands at an output's name stays whole until a complete output replaces it.
    const bool single = c.mode == WriterMode::single;
    if (c.old_output) w.h.fs.add_file(c.cut_short, "old output");
    w.h.fs.set_free_space('C', 150);
    try {
      w.run(c.mode, c.output, false, 1, c.mode == WriterMode::single ? 0 : 1, 10);
      ADD_FAILURE() << "the full drive did not end the run";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.code, kShortWrite);
    }
    if (!c.finished.empty()) {
      EXPECT_EQ(w.h.fs.contents(c.finished), w.archive.member(1) + kEnd);
    }
    // The name the output was to take keeps its file, or stays free.
    EXPECT_EQ(w.h.fs.exists(c.cut_short), c.old_output);
    if (c.old_output) {
      EXPECT_EQ(w.h.fs.contents(c.cut_short), "old output");
    }
    if (c.old_output || single) {
      // The first output took a free name unnamed: the temporary file is the run's first.
      EXPECT_FALSE(w.h.fs.exists("C:\\OUT\\*1"));
      EXPECT_EQ(w.h.fs.effects.back(), "erase C:\\OUT\\*1");
    } else {
      EXPECT_EQ(w.h.fs.effects.back(), "create C:\\OUT\\|2");
    }
    EXPECT_EQ(w.h.fs.unnamed_files(), 0u);
    EXPECT_EQ(w.h.fs.open_files, 0);
  }
}

}  // namespace
}  // namespace korvelin
