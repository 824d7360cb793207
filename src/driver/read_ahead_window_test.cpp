#include "driver/read_ahead_window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/run_driver.h"
#include "fakes/fake_host.h"
#include "unit/arc_fixture.h"

namespace korvelin {
namespace {

std::string archive_path(int number) {
  std::string digits = std::to_string(number);
  return "C:\\WORK\\A" + std::string(4 - digits.size(), '0') + digits + ".ARC";
}

// A host with `count` small archives A0001.ARC ... in C:\WORK, the current directory.
void add_archives(FakeHost& h, int count) {
  h.fs.set_current_directory("C:\\WORK");
  for (int i = 1; i <= count; ++i) {
    h.fs.add_file(archive_path(i), fixture::make_archive({fixture::member("X.TXT", "x")}));
  }
}

std::vector<std::string> archive_paths(int first, int last) {
  std::vector<std::string> paths;
  for (int i = first; i <= last; ++i) paths.push_back(archive_path(i));
  return paths;
}

// Only runs that change no file read ahead; every other job keeps its effects in their order.
TEST(ReadAhead, OnlyListingsAndPlainScansAskForIt) {
  struct Case {
    std::vector<std::string> words;
    bool reads_ahead;
  };
  const Case cases[] = {
      {{"*.ARC", "/L"}, true},
      {{"*.ARC", "/,"}, true},
      {{"*.ARC"}, true},
      {{"*.ARC", "/T"}, true},
      {{"*.ARC", "/L", "/P"}, true},
      {{"*.ARC", "/A"}, false},
      {{"*.ARC", "/A", "/T"}, false},
      {{"*.ARC", "/A", "/L"}, false},
      {{"*.ARC", "/P"}, false},
      {{"*.ARC", "/I"}, false},
      {{"*.ARC", "/DD", "/T"}, false},
      {{"*.ARC", "/DA", "/T"}, false},
      {{"*.ARC", "/C"}, false},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += word + " ";
    SCOPED_TRACE(words);
    FakeHost h;
    add_archives(h, 3);
    h.fs.add_directory("C:\\OUT");
    static_cast<void>(run_program(h.host, c.words));
    // The folder's matches while the search looks at them, then the archives after the first.
    std::vector<std::string> asked = {"C:\\WORK\\*.ARC"};
    for (const std::string& path : archive_paths(2, 3)) asked.push_back(path);
    EXPECT_EQ(h.fs.read_aheads, c.reads_ahead ? asked : std::vector<std::string>{});
  }
}

// Before each archive is handled, the next ones up to the window's span have been asked for,
// each once and in order, never past the last.
TEST(ReadAhead, TheWindowRunsAheadOfTheArchiveBeingHandled) {
  FakeHost h;
  add_archives(h, 40);
  const MatchList archives = build_match_list(h.host, "C:\\WORK\\", "*.ARC", kAttrAll, false);
  ASSERT_EQ(archives.size(), 40U);
  ReadAheadWindow window(h.host, archives, true);
  static_assert(ReadAheadWindow::kSpan == 32);
  // Half a window at a time: nothing more is asked until 16 or fewer remain ahead.
  const std::pair<size_t, int> steps[] = {{0, 33},  {1, 33},  {5, 33}, {5, 33},
                                          {16, 33}, {17, 40}, {39, 40}};
  for (const auto& [index, last] : steps) {
    SCOPED_TRACE(index);
    window.advance(index);
    EXPECT_EQ(h.fs.read_aheads, archive_paths(2, last));
  }

  FakeHost off;
  add_archives(off, 3);
  const MatchList few = build_match_list(off.host, "C:\\WORK\\", "*.ARC", kAttrAll, false);
  ReadAheadWindow disabled(off.host, few, false);
  disabled.advance(0);
  EXPECT_TRUE(off.fs.read_aheads.empty());
}

// A host that serves more at once gets as many asked for ahead, kept as full as the usual span
// (asked for half of that at a time), and no more than the window keeps.
TEST(ReadAhead, TheWindowAsksAsFarAheadAsTheHostServes) {
  FakeHost h;
  add_archives(h, 600);
  const MatchList archives = build_match_list(h.host, "C:\\WORK\\", "*.ARC", kAttrAll, false);
  ReadAheadWindow window(h.host, archives, true);
  h.fs.read_ahead_span_told = 100;
  const std::pair<size_t, int> steps[] = {{0, 101}, {16, 101}, {17, 118}};
  for (const auto& [index, last] : steps) {
    SCOPED_TRACE(index);
    window.advance(index);
    EXPECT_EQ(h.fs.read_aheads, archive_paths(2, last));
  }
  h.fs.read_ahead_span_told = 1000;
  window.advance(117);
  EXPECT_EQ(h.fs.read_aheads, archive_paths(2, 118 + ReadAheadWindow::kMostSpan));
  std::string path;
  window.take_path(117 + ReadAheadWindow::kMostSpan, path);
  EXPECT_EQ(path, archive_path(118 + ReadAheadWindow::kMostSpan));
}

// Under /S the folders below are asked for before the walk, and the archives of a directory and
// the next few before it is searched.
TEST(ReadAhead, TheTreeWalkAsksForTheNextDirectorysArchives) {
  FakeHost h;
  add_archives(h, 1);
  h.fs.add_file("C:\\WORK\\SUB\\B.ARC", fixture::make_archive({}));
  h.fs.add_file("C:\\WORK\\SUB\\DEEP\\C.ARC", fixture::make_archive({}));
  EXPECT_EQ(run_program(h.host, std::vector<std::string>{"*.ARC", "/L", "/S"}), 0);
  EXPECT_EQ(h.fs.read_aheads, (std::vector<std::string>{"C:\\WORK\\*.ARC", "C:\\WORK\\SUB\\*.ARC",
                                                        "C:\\WORK\\SUB\\DEEP\\*.ARC"}));
  EXPECT_EQ(h.fs.folders_read_ahead, std::vector<std::string>{"C:\\WORK\\"});

  FakeHost deep;
  for (const char* name : {"D1", "D2", "D3", "D4", "D5", "D6"}) {
    deep.fs.add_directory(std::string("C:\\WORK\\") + name);
  }
  const MatchList directories =
      build_match_list(deep.host, "C:\\WORK\\", "*.*", kAttrDirectory, true);
  ASSERT_EQ(directories.size(), 7U);
  DirectoryReadAhead ahead(deep.host, directories, "*.ARC", true);
  static_assert(DirectoryReadAhead::kSpan == 3);
  ahead.advance(0);
  EXPECT_EQ(deep.fs.read_aheads,
            (std::vector<std::string>{"C:\\WORK\\*.ARC", "C:\\WORK\\D1\\*.ARC",
                                      "C:\\WORK\\D2\\*.ARC", "C:\\WORK\\D3\\*.ARC"}));
  ahead.advance(3);
  EXPECT_EQ(deep.fs.read_aheads.size(), 7U);
  EXPECT_EQ(deep.fs.read_aheads.back(), "C:\\WORK\\D6\\*.ARC");

  FakeHost writing;
  add_archives(writing, 1);
  writing.fs.add_file("C:\\WORK\\SUB\\B.ARC", fixture::make_archive({}));
  EXPECT_EQ(run_program(writing.host, std::vector<std::string>{"*.ARC", "/A", "/S"}), 0);
  EXPECT_TRUE(writing.fs.read_aheads.empty());
  EXPECT_TRUE(writing.fs.folders_read_ahead.empty());
}

}  // namespace
}  // namespace korvelin
