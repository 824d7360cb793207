/*
 * Checks match lists from two sides. Most tests lay out files and directories in a fake host, run
 * build_match_list on them and compare the list with the order expected. The others skip the
 * search: they compare hand-made entries with key_not_less, or fill a list with add and call
 * insert_sorted, without which added entries stay in the order they came. Where keys are equal,
 * the attributes byte serves as a tag that shows which entry came first.
 */
#include "driver/match_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/fake_host.h"

namespace korvelin {
namespace {

// full_name copies path and name into a new string, so the keys stay valid when the list, which
// owns the path text, is a temporary.
std::vector<std::string> keys_of(const MatchList& list) {
  std::vector<std::string> keys;
  for (const MatchEntry& entry : list) keys.push_back(full_name(entry));
  return keys;
}

// The directories of a walk as the driver searches them: path, name and a backslash.
std::vector<std::string> directories_of(const MatchList& list) {
  std::vector<std::string> directories;
  for (const MatchEntry& entry : list) directories.push_back(full_name(entry) + "\\");
  return directories;
}

TEST(MatchList, ArchivesComeInByteOrderOfTheirNames) {
  FakeHost host;
  for (const char* name : {"B.ARC", "A1.ARC", "A.ARC", "README.TXT"}) {
    host.fs.add_file(std::string("C:\\ARCS\\") + name, "x");
  }
  host.fs.add_file("C:\\ARCS\\HIDDEN.ARC", "x", 0, kAttrHidden | kAttrArchive);
  host.fs.add_file("C:\\ARCS\\SYSTEM.ARC", "x", 0, kAttrSystem);
  // No attribute bit to share with the mask: it is taken because the mask is not kAttrDirectory
  // alone.
  host.fs.add_file("C:\\ARCS\\BARE.ARC", "x", 0, 0);
  // A directory is listed like a file here, and as the search is not recursive it is not entered.
  host.fs.add_directory("C:\\ARCS\\OLD.ARC");
  const MatchList list = build_match_list(host.host, "C:\\ARCS\\", "*.ARC", kAttrAll, false);
  EXPECT_EQ(keys_of(list),
            (std::vector<std::string>{"C:\\ARCS\\A.ARC", "C:\\ARCS\\A1.ARC", "C:\\ARCS\\B.ARC",
                                      "C:\\ARCS\\BARE.ARC", "C:\\ARCS\\HIDDEN.ARC",
                                      "C:\\ARCS\\OLD.ARC", "C:\\ARCS\\SYSTEM.ARC"}));
  EXPECT_EQ(list[0].path, "C:\\ARCS\\");
  EXPECT_EQ(list[0].name.view(), "A.ARC");
}

TEST(MatchList, KeepsTheKindsTheSearchReports) {
  FakeHost host;
  host.fs.add_file("C:\\ARCS\\A.ARC", "12345", 0x12345678, kAttrArchive | kAttrReadOnly);
  host.fs.add_file("C:\\ARCS\\H.ARC", "x", 0, kAttrArchive | kAttrHidden);
  // The directory comes without its final backslash; search_directory adds it, so entries still
  // carry "C:\ARCS\" as their path.
  const MatchList list = build_match_list(host.host, "C:\\ARCS", "?.ARC", kAttrAll, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "C:\\ARCS\\");
  // The names search leaves the read-only bit out: no caller reads it.
  EXPECT_EQ(list[0].attributes, kAttrArchive);
  EXPECT_EQ(list[1].attributes, kAttrArchive | kAttrHidden);
}

// Keys are compared without a final backslash, so A1 comes before A\X: after "C:\ARCS\A" the digit
// 1 (49) is less than the backslash (92). A parent still precedes what lies below it, since its
// key is the beginning of theirs.
TEST(MatchList, DirectoriesOfATreeComeInPathOrderTheSearchDirectoryFirst) {
  FakeHost host;
  // Made in another order than the result, so the search reports them in that order.
  host.fs.add_directory("C:\\ARCS\\B");
  host.fs.add_directory("C:\\ARCS\\A\\X");
  host.fs.add_directory("C:\\ARCS\\A1");
  host.fs.add_file("C:\\ARCS\\A\\FILE.ARC", "x");
  // With the directory mask alone, an entry without attributes is left out.
  host.fs.add_file("C:\\ARCS\\BARE", "x", 0, 0);
  const MatchList list = build_match_list(host.host, "C:\\ARCS\\", "*.*", kAttrDirectory, true);
  EXPECT_EQ(directories_of(list),
            (std::vector<std::string>{"C:\\ARCS\\", "C:\\ARCS\\A\\", "C:\\ARCS\\A1\\",
                                      "C:\\ARCS\\A\\X\\", "C:\\ARCS\\B\\"}));
  EXPECT_EQ(list[0].path, "C:\\ARCS");
  EXPECT_TRUE(list[0].name.empty());
  // The walk does not report its own start; build_match_list looks up "C:\ARCS" separately to get
  // this value.
  EXPECT_EQ(list[0].attributes, kAttrDirectory);
}

TEST(MatchList, ARootSearchDirectoryGivesItselfBack) {
  FakeHost host;
  host.fs.add_directory("C:\\ONLY");
  const MatchList list = build_match_list(host.host, "C:\\", "*.*", kAttrDirectory, true);
  EXPECT_EQ(directories_of(list), (std::vector<std::string>{"C:\\", "C:\\ONLY\\"}));
  EXPECT_EQ(list[0].path, "C:");
  // "C:" is only two characters long, so it is not looked up and its attributes stay 0.
  EXPECT_EQ(list[0].attributes, 0);
}

TEST(MatchList, ADirectoryWithoutSubdirectoriesIsTheWholeWalk) {
  FakeHost host;
  host.fs.add_file("C:\\ARCS\\A.ARC", "x");
  EXPECT_EQ(directories_of(build_match_list(host.host, "C:\\ARCS\\", "*.*", kAttrDirectory, true)),
            (std::vector<std::string>{"C:\\ARCS\\"}));
}

TEST(MatchList, TheWalkSkipsHiddenSystemAndLinkedDirectories) {
  FakeHost host;
  host.fs.add_directory("C:\\T\\SEEN\\DEEP");
  host.fs.add_directory("C:\\T\\HID", kAttrDirectory | kAttrHidden);
  // Must not appear either: a directory that is refused is not queued, so nothing below it is
  // reached.
  host.fs.add_directory("C:\\T\\HID\\BELOW");
  host.fs.add_directory("C:\\T\\SYS", kAttrDirectory | kAttrSystem);
  host.fs.add_special("C:\\T\\LINK");  // a symbolic link to a directory
  EXPECT_EQ(directories_of(build_match_list(host.host, "C:\\T\\", "*.*", kAttrDirectory, true)),
            (std::vector<std::string>{"C:\\T\\", "C:\\T\\SEEN\\", "C:\\T\\SEEN\\DEEP\\"}));
}

TEST(MatchList, ADirectoryTooDeepForItsPathIsNotSearched) {
  FakeHost host;
  // C:\ and five levels of ten characters: 58 characters with the last backslash.
  std::string deep = "C:\\";
  for (int level = 0; level < 5; ++level) deep += "ABCDEFG.IJ\\";
  // 58 + 8 + 1 for the backslash = 67, exactly the most that subdirectory_path lets through.
  host.fs.add_directory(deep + "FITSHERE");         // 67 characters: searched
  host.fs.add_directory(deep + "TOOLONG.ABC\\IN");  // 70: neither listed nor searched
  const MatchList list = build_match_list(host.host, "C:\\", "*.*", kAttrDirectory, true);
  EXPECT_EQ(directories_of(list).back(), deep + "FITSHERE\\");
  // The root's own entry, the five levels and FITSHERE.
  EXPECT_EQ(list.size(), 7u);
  // The path in the message is itself cut to the limit: 58 characters and the first nine of the
  // name make 67.
  EXPECT_EQ(host.console.out, "Path too long, not searched: " + deep + "TOOLONG.A\r\n");
}

TEST(MatchList, DotsAreNeverListed) {
  FakeHost host;
  host.fs.add_file("C:\\ARCS\\A.ARC", "x");
  host.fs.add_directory("C:\\ARCS\\SUB");
  EXPECT_EQ(keys_of(build_match_list(host.host, "C:\\ARCS\\", "*.*", kAttrAll, false)),
            (std::vector<std::string>{"C:\\ARCS\\A.ARC", "C:\\ARCS\\SUB"}));
}

// A failed search, a directory that does not exist and a drive never added all look the same to
// the caller: an empty list and no error.
TEST(MatchList, AFailedOrEmptySearchGivesAnEmptyList) {
  FakeHost host;
  host.fs.add_file("C:\\ARCS\\A.ARC", "x");
  host.fs.plant_failure(FakeOp::search, "C:\\ARCS", 5);
  EXPECT_TRUE(build_match_list(host.host, "C:\\ARCS\\", "*.ARC", kAttrAll, false).empty());
  EXPECT_TRUE(build_match_list(host.host, "C:\\NONE\\", "*.ARC", kAttrAll, false).empty());
  EXPECT_TRUE(build_match_list(host.host, "Q:\\", "*.ARC", kAttrAll, false).empty());
}

// The empty text becomes "\", which expand_path completes with the current drive; the current
// directory D:\WORK plays no part.
TEST(MatchList, AnEmptyDirectoryIsTheRootOfTheCurrentDrive) {
  FakeHost host;
  host.fs.add_drive('D');
  host.fs.set_current_directory("D:\\WORK");
  host.fs.add_file("D:\\A.ARC", "x");
  EXPECT_EQ(keys_of(build_match_list(host.host, "", "*.ARC", kAttrAll, false)),
            (std::vector<std::string>{"D:\\A.ARC"}));
}

// The entry's path remains a view, so the text passed in must outlive the entry.
MatchEntry entry_of(std::string_view path, std::string_view name) {
  MatchEntry entry;
  entry.path = path;
  entry.name = name;
  return entry;
}

TEST(MatchList, KeysCompareAsUnsignedBytesShorterFirst) {
  const auto less = [&](std::string_view p1, std::string_view n1, std::string_view p2,
                        std::string_view n2) {
    return !key_not_less(entry_of(p1, n1), entry_of(p2, n2));
  };
  EXPECT_TRUE(less("C:\\A", "", "C:\\A\\", "X"));   // a beginning sorts first
  EXPECT_TRUE(less("C:\\A\\", "X", "C:\\", "A_"));  // a backslash before the underscore
  EXPECT_TRUE(less("C:\\", "A1", "C:\\A\\", ""));   // digits before the backslash
  EXPECT_TRUE(less("C:\\", "Z", "C:\\", "\x82"));   // bytes above 127 after the letters
  // The parts split at different points: "C:\A" equals "C:\A", then B equals B, then C is less
  // than D.
  EXPECT_TRUE(less("C:\\AB", "C", "C:\\A", "BD"));  // the key, not its parts, decides
  EXPECT_FALSE(less("C:\\A", "B", "C:\\", "AB"));   // \ (92) after A (65)
  EXPECT_TRUE(key_not_less(entry_of("C:\\A", "B"), entry_of("C:\\A", "B")));
}

// Indexes 0 and 1 are the sorted part, the other four are sorted and merged in. Tag 5 lands after
// 1 and tag 3 after 2, because equal keys are ordered by their place in the buffer.
TEST(MatchList, InsertSortedPutsEqualKeysAfterThoseAlreadyThere) {
  MatchList list;
  list.add("C:\\", "B", 1);
  list.add("C:\\", "D", 2);
  list.add("C:\\", "D", 3);
  list.add("C:", "", 4);
  list.add("C:\\", "B", 5);
  list.add("C:\\", "C", 6);
  insert_sorted(list, 2);
  std::vector<int> tags;
  for (const MatchEntry& entry : list) tags.push_back(entry.attributes);
  EXPECT_EQ(tags, (std::vector<int>{4, 1, 5, 6, 2, 3}));
}

TEST(MatchList, ManyEntriesOfOneDirectoryEndSorted) {
  FakeHost host;
  // 3001 is prime and does not divide 7919, so the 3000 products leave 3000 different remainders:
  // scattered names without a duplicate.
  for (int i = 3000; i > 0; --i)
    host.fs.add_file("C:\\MANY\\" + std::to_string(i * 7919 % 3001) + ".ARC", "");
  const MatchList list = build_match_list(host.host, "C:\\MANY\\", "*.ARC", kAttrAll, false);
  ASSERT_EQ(list.size(), 3000u);
  for (size_t i = 1; i < list.size(); ++i) EXPECT_TRUE(key_not_less(list[i], list[i - 1]));
}

// A large folder sorts through the first bytes of its names, a larger one in place: either way
// in the DOS order, names that share their first eight bytes or begin one another included, and
// each name after the entries of the same name that came before it.
TEST(MatchList, AFolderSortsTheSameWhateverItsSize) {
  // With the loop below, 57 names, 54 of which begin with the eight bytes "ARCHIVE_": their
  // prefixes tie, and the full names must decide.
  std::vector<std::string> names = {"A", "ARCHIVE", "ARCHIVE_", "ARCHIVE_.A", "\x82"};
  for (char c = 'A'; c <= 'Z'; ++c) {
    names.push_back(std::string("ARCHIVE_") + c + "X");
    names.push_back(std::string("ARCHIVE_") + c);
  }
  std::vector<std::string> sorted = names;
  // The expected order is worked out without compare_dos_names; the casts matter where char is
  // signed, as "\x82" would otherwise sort first.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
    });
  });
  // Either side of kKeyedSortMost (65536): 1000 entries go through the table of prefixes, 70000
  // have their places in order_ sorted directly. in_place_ stays false for both, as only
  // collect_matches sets it.
  for (const size_t count : {size_t{1000}, size_t{70000}}) {
    SCOPED_TRACE(count);
    MatchList list;
    // Each name in turn, over and over, backwards through the names: the n-th entry of a name
    // carries n (mod 250).
    for (size_t i = 0; i < count; ++i) {
      const std::string& name = names[names.size() - 1 - i % names.size()];
      // The remainder keeps the tag within a byte: 70000 entries give each name over 1200 turns.
      list.add("C:\\", name, static_cast<uint8_t>(i / names.size() % 250));
    }
    insert_sorted(list, 0);
    ASSERT_EQ(list.size(), count);
    size_t at = 0;
    for (const std::string& name : sorted) {
      // Walks the run of entries with this name while n counts them, so a tag out of turn shows
      // that equal names changed order.
      for (size_t n = 0; at < count && list[at].name.view() == name; ++n, ++at) {
        ASSERT_EQ(list[at].attributes, n % 250) << name;
      }
    }
    // A name out of order ends its run early and leaves `at` short of the count.
    EXPECT_EQ(at, count);
  }
}

}  // namespace
}  // namespace korvelin
