#include "dupes/match_member.h"

#include <gtest/gtest.h>

#include "dupes/plain_member_name.h"
#include "support/number_text.h"
#include "unit/case_name.h"
#include "unit/dupes_fixture.h"

namespace korvelin {
namespace {

using testing::kStamp;
using testing::packed;

constexpr std::string_view kDirectory = "C:\\DIR\\";

CatalogueEntry member(std::string_view name, int32_t size = 10, uint32_t date_time = kStamp) {
  CatalogueEntry entry;
  entry.name.assign(name);
  entry.uncompressed_size = size;
  entry.stored_length = 29 + 4;  // compressed: the stored length never counts
  entry.date_time = date_time;
  return entry;
}

struct Outcome {
  const char* what;
  int32_t file_size;  // -1: no file
  uint32_t file_date_time;
  uint8_t attributes;
  const char* line;  // what the match writes
  bool absent;
  bool identical;
};

class MatchOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(MatchOutcome, WritesTheFirstDifferenceAndLeavesTheLineOpen) {
  const Outcome& c = GetParam();
  FakeHost h;
  h.fs.add_directory(kDirectory);
  if (c.file_size >= 0) {
    h.fs.add_file("C:\\DIR\\A.TXT", std::string(c.file_size, 'x'), c.file_date_time, c.attributes);
  }
  const MemberMatch match = match_member(h.host, member("A.TXT"), "C:\\DIR\\A.TXT");
  h.out.flush();
  EXPECT_EQ(h.console.out, c.line) << c.what;
  EXPECT_EQ(match.absent, c.absent) << c.what;
  EXPECT_EQ(match.identical, c.identical) << c.what;
  EXPECT_EQ(h.fs.searches, 1) << c.what;
  EXPECT_TRUE(h.fs.effects.empty()) << c.what;
}

constexpr uint32_t kOtherDate = packed(1991, 6, 16, 12, 30, 44);
constexpr uint32_t kTwoSecondsLater = packed(1991, 6, 15, 12, 30, 46);

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MatchOutcome,
    ::testing::Values(
        Outcome{"absent", -1, 0, 0, "A.TXT        -- Matching file not found\r\n", true, false},
        Outcome{"size", 11, kStamp, kAttrArchive, "A.TXT        -- File size differs", false,
                false},
        Outcome{"all differ", 9, packed(1985, 1, 1, 0, 0, 0), kAttrArchive,
                "A.TXT        -- File size differs", false, false},
        Outcome{"date", 10, kOtherDate, kAttrArchive, "A.TXT        -- File date differs", false,
                false},
        Outcome{"time 2 s apart", 10, kTwoSecondsLater, kAttrArchive,
                "A.TXT        -- File time differs", false, false},
        Outcome{"identical", 10, kStamp, kAttrArchive, "A.TXT       ", false, true},
        Outcome{"hidden", 10, kStamp, kAttrArchive | kAttrHidden, "A.TXT       ", false, true},
        Outcome{"read-only", 10, kStamp, kAttrArchive | kAttrReadOnly, "A.TXT       ", false, true},
        Outcome{"system", 10, kStamp, kAttrSystem, "A.TXT       ", false, true}),
    fixture::CaseName{});

TEST(MatchMember, ADirectoryOfTheNameIsFoundAndCompared) {
  FakeHost h;
  h.fs.now_date_time = kStamp;
  h.fs.add_directory("C:\\DIR\\A.TXT");
  EXPECT_FALSE(match_member(h.host, member("A.TXT"), "C:\\DIR\\A.TXT").absent);
  const MemberMatch empty = match_member(h.host, member("A.TXT", 0), "C:\\DIR\\A.TXT");
  h.out.flush();
  EXPECT_EQ(h.console.out, "A.TXT        -- File size differsA.TXT       ");
  EXPECT_TRUE(empty.identical);
}

TEST(MatchMember, PadsTheNameToTwelve) {
  FakeHost h;
  h.fs.add_file("C:\\DIR\\ABCDEFGH.TXT", std::string(10, 'x'), kStamp);
  EXPECT_TRUE(match_member(h.host, member("ABCDEFGH.TXT"), "C:\\DIR\\ABCDEFGH.TXT").identical);
  h.out.end_line();
  EXPECT_FALSE(match_member(h.host, member("A.TXT", 11), "C:\\DIR\\A.TXT").identical);
  h.out.flush();
  EXPECT_EQ(h.console.out, "ABCDEFGH.TXT\r\nA.TXT        -- Matching file not found\r\n");
}

TEST(MatchMember, AMissingDirectoryMakesEveryMemberAbsent) {
  FakeHost h;
  EXPECT_TRUE(match_member(h.host, member("A.TXT"), "C:\\NONE\\A.TXT").absent);
  EXPECT_EQ(h.console.out, "A.TXT        -- Matching file not found\r\n");
}

TEST(MatchMember, AFailedSearchCountsAsAbsent) {
  FakeHost h;
  h.fs.add_file("C:\\DIR\\A.TXT", std::string(10, 'x'), kStamp);
  h.fs.plant_failure(FakeOp::search, "C:\\DIR", 5);
  EXPECT_TRUE(match_member(h.host, member("A.TXT"), "C:\\DIR\\A.TXT").absent);
}

// A name from the archive that could reach another directory, stand for many files, or name
// no file at all is never looked up.
TEST(MatchMember, NamesThatAreNotPlainAreNeverLookedUp) {
  for (const char* name : {"..\\X.TXT", "\\ETC\\X", "C:X", "*.*", "A?.TXT", "../X", "", ".", "..",
                           "A\x01.TXT", "A\x1B[2J"}) {
    FakeHost h;
    h.fs.add_file("C:\\DIR\\X.TXT", std::string(10, 'x'), kStamp);
    const MemberMatch match = match_member(h.host, member(name), candidate_path(kDirectory, name));
    EXPECT_TRUE(match.absent) << name;
    EXPECT_FALSE(match.identical) << name;
    EXPECT_EQ(h.fs.searches, 0) << name;
    EXPECT_EQ(h.console.out, left_aligned(name, 12) + " -- Not a plain file name, not compared\r\n")
        << name;
  }
}

TEST(PlainMemberName, AcceptsWhatStaysInOneDirectory) {
  for (const char* name : {"A", "README.TXT", "X.", "...", "A.B.C", "PROG.\xE0\x30\x31", "a b.c"}) {
    EXPECT_TRUE(is_plain_member_name(name)) << name;
  }
}

}  // namespace
}  // namespace korvelin
