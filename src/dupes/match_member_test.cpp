#include "dupes/match_member.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "arc/crc16.h"
#include "dupes/plain_member_name.h"
#include "support/number_text.h"
#include "unit/case_name.h"
#include "unit/dupes_fixture.h"
#include "unit/sample_texts.h"

namespace korvelin {
namespace {

using testing::kStamp;
using testing::packed;

// The closing backslash is needed: candidate_path joins without a separator, so "X.TXT" gives
// "C:\DIR\X.TXT".
constexpr std::string_view kDirectory = "C:\\DIR\\";

uint16_t check_word(std::string_view bytes) {
  return crc16_update(kCrc16Start, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// A member that unpacks to `original`.
CatalogueEntry member_of(std::string_view name, std::string_view original,
                         uint32_t date_time = kStamp) {
  CatalogueEntry entry;
  entry.name.assign(name);
  // Must equal the file's size, or the match stops at the size remark and never reaches the
  // contents.
  entry.uncompressed_size = static_cast<int32_t>(original.size());
  entry.stored_length = 29 + 4;  // compressed: the stored length never counts
  entry.date_time = date_time;
  // Taken over the unpacked bytes, so a file holding the same bytes agrees with it.
  entry.crc = check_word(original);
  return entry;
}

// The match, with no archive to read: every member here is compressed.
MemberMatch match_of(Host& host, const CatalogueEntry& entry, std::string_view path) {
  ArchiveSource archive{.path = "C:\\NONE.ARC"};
  return match_member(host, entry, path, archive);
}

// A member that unpacks to `size` bytes 'x'.
CatalogueEntry member(std::string_view name, int32_t size = 10, uint32_t date_time = kStamp) {
  return member_of(name, std::string(size, 'x'), date_time);
}

// One row: the file found under the member's name, and what matching it with a member of 10 bytes
// 'x' stamped kStamp must give.
struct Outcome {
  const char* what;
  int32_t file_size;  // -1: no file
  uint32_t file_date_time;
  uint8_t attributes;
  const char* line;  // what the match writes
  bool absent;
  bool identical;
  bool read;  // the file is opened to compare its contents
};

class MatchOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(MatchOutcome, WritesTheFirstDifferenceAndLeavesTheLineOpen) {
  const Outcome& c = GetParam();
  FakeHost h;
  h.fs.add_directory(kDirectory);
  if (c.file_size >= 0) {
    h.fs.add_file("C:\\DIR\\A.TXT", std::string(c.file_size, 'x'), c.file_date_time, c.attributes);
  }
  const MemberMatch match = match_of(h.host, member("A.TXT"), "C:\\DIR\\A.TXT");
  h.out.flush();
  EXPECT_EQ(h.console.out, c.line) << c.what;
  EXPECT_EQ(match.absent, c.absent) << c.what;
  EXPECT_EQ(match.identical, c.identical) << c.what;
  EXPECT_EQ(h.fs.searches, 1) << c.what;
  EXPECT_TRUE(h.fs.effects.empty()) << c.what;
  // Only a file that agrees in size, date and time is read, and is closed afterwards.
  EXPECT_EQ(h.fs.opens, c.read ? 1 : 0) << c.what;
  EXPECT_EQ(h.fs.open_files, 0) << c.what;
}

constexpr uint32_t kOtherDate = packed(1991, 6, 16, 12, 30, 44);
// The packed DOS time counts seconds in steps of two, so this is the smallest difference it can
// hold; it must still be reported.
constexpr uint32_t kTwoSecondsLater = packed(1991, 6, 15, 12, 30, 46);

// In "all differ" size, date and time disagree at once, which fixes the order: size is reported
// first. The identical rows end after the name, padded with 7 blanks to 12, because the remark is
// empty. The "system" row agrees in all three values, yet is turned down without being opened.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MatchOutcome,
    ::testing::Values(Outcome{"absent", -1, 0, 0, "A.TXT        -- Matching file not found\r\n",
                              true, false, false},
                      Outcome{"size", 11, kStamp, kAttrArchive, "A.TXT        -- File size differs",
                              false, false, false},
                      Outcome{"all differ", 9, packed(1985, 1, 1, 0, 0, 0), kAttrArchive,
                              "A.TXT        -- File size differs", false, false, false},
                      Outcome{"date", 10, kOtherDate, kAttrArchive,
                              "A.TXT        -- File date differs", false, false, false},
                      Outcome{"time 2 s apart", 10, kTwoSecondsLater, kAttrArchive,
                              "A.TXT        -- File time differs", false, false, false},
                      Outcome{"identical", 10, kStamp, kAttrArchive, "A.TXT       ", false, true,
                              true},
                      Outcome{"hidden", 10, kStamp, kAttrArchive | kAttrHidden, "A.TXT       ",
                              false, true, true},
                      Outcome{"read-only", 10, kStamp, kAttrArchive | kAttrReadOnly, "A.TXT       ",
                              false, true, true},
                      Outcome{"system", 10, kStamp, kAttrSystem,
                              "A.TXT        -- Not a regular file", false, false, false}),
    fixture::CaseName{});

TEST(MatchMember, ADirectoryOfTheNameIsFoundAndCompared) {
  FakeHost h;
  h.fs.now_date_time = kStamp;
  h.fs.add_directory("C:\\DIR\\A.TXT");
  EXPECT_FALSE(match_of(h.host, member("A.TXT"), "C:\\DIR\\A.TXT").absent);
  const MemberMatch empty = match_of(h.host, member("A.TXT", 0), "C:\\DIR\\A.TXT");
  h.out.flush();
  EXPECT_EQ(h.console.out, "A.TXT        -- File size differsA.TXT        -- Not a regular file");
  EXPECT_FALSE(empty.identical);
  EXPECT_FALSE(empty.absent);
}

// Size, date and time agree in every row: the bytes decide.
struct ContentsCase {
  const char* what;
  std::string original;  // what the member unpacks to
  std::string file;      // what the file holds
  const char* remark;    // after the padded name; none for a duplicate
  int crc = -1;          // the header's check word, when not that of `original`
};

// Bytes that do not repeat within a block, so that a change anywhere is a change of contents.
std::string varied_bytes(size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone would come round every 256 bytes; i / 251 shifts it. Byte 0 is 0, while byte 256
  // is (1792 + 1) & 0xFF = 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::string with_byte_changed(std::string bytes, size_t at) {
  // Flipping one bit always gives another value and keeps the size; `at` must lie inside the
  // string.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  return bytes;
}

std::string licence_edited(std::string text) {
  // Five characters replace five, so the size still agrees and only the contents can tell. The
  // text must reach past offset 605, or the size would change; replace throws when it is shorter
  // than 600.
  text.replace(600, 5, "NEVER");
  return text;
}

TEST(MatchMember, ComparesTheContentsOfAFileThatAgreesInSizeDateAndTime) {
  const std::string text = testing::sample_table_text();
  const std::string longer = varied_bytes(300000);  // more than two blocks of the read
  const ContentsCase cases[] = {
      {"true duplicate", text, text, ""},
      {"true duplicate longer than the block it is read through", longer, longer, ""},
      {"first byte changed", text, with_byte_changed(text, 0), " -- File contents differ"},
      {"last byte of a long file changed", longer, with_byte_changed(longer, longer.size() - 1),
       " -- File contents differ"},
      {"five bytes of a text changed", text, licence_edited(text), " -- File contents differ"},
      {"empty file", "", "", ""},
      {"empty file, header check word not 0", "", "", " -- File contents differ", 0x1234},
      // README.TXT of samples/SAMPLE.ARC, crunched by arc: its header's values, its original.
      {"crunched member against its original", testing::sample_readme_text(),
       testing::sample_readme_text(), "", 0xDC56},
  };
  for (const ContentsCase& c : cases) {
    FakeHost h;
    h.fs.add_file("C:\\DIR\\A.TXT", c.file, kStamp, kAttrArchive | kAttrReadOnly);
    CatalogueEntry entry = member_of("A.TXT", c.original);
    if (c.crc >= 0) entry.crc = static_cast<uint16_t>(c.crc);
    const MemberMatch match = match_of(h.host, entry, "C:\\DIR\\A.TXT");
    h.out.flush();
    EXPECT_EQ(h.console.out, std::string("A.TXT       ") + c.remark) << c.what;
    EXPECT_EQ(match.identical, *c.remark == '\0') << c.what;
    EXPECT_FALSE(match.absent) << c.what;
    EXPECT_EQ(h.fs.open_files, 0) << c.what;
  }
}

// Other bytes of the same size and check word: the last byte changed, the two before it set to
// match (the check word of what comes before them is taken once).
std::string colliding(const std::string& bytes) {
  std::string other = with_byte_changed(bytes, bytes.size() - 1);
  const size_t tail = bytes.size() - 3;
  const uint16_t before = check_word(other.substr(0, tail));
  const uint16_t wanted = check_word(bytes);
  for (uint32_t value = 0; value < 0x10000; ++value) {
    other[tail] = static_cast<char>(value & 0xFF);
    other[tail + 1] = static_cast<char>(value >> 8);
    const auto* end = reinterpret_cast<const uint8_t*>(other.data() + tail);
    if (crc16_update(before, {end, 3}) == wanted) break;
  }
  return other;
}

// A stored member's bytes are compared with the file's, through blocks of both, wherever the
// member stands in the archive; a compressed member has only its check word to go by.
TEST(MatchMember, AStoredMembersBytesDecideAndACompressedMembersCheckWord) {
  const std::string longer = varied_bytes(300000);  // more than two blocks of the read
  const std::string other = colliding(longer);
  ASSERT_EQ(check_word(other), check_word(longer));
  const struct {
    const char* what;
    uint8_t method;
    std::string file;
    size_t archive_cut;  // bytes of the member's data that the archive holds
    const char* remark;
  } cases[] = {
      {"stored, the same bytes", 2, longer, longer.size(), ""},
      {"stored, a colliding file", 2, other, longer.size(), " -- File contents differ"},
      {"stored, its last byte changed", 2, with_byte_changed(longer, longer.size() - 1),
       longer.size(), " -- File contents differ"},
      {"stored, the archive cut short", 2, longer, longer.size() - 1, " -- File contents differ"},
      {"crunched, a colliding file", 8, other, longer.size(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost h;
    h.fs.add_file("C:\\DIR\\A.TXT", c.file, kStamp);
    const std::string before(100, 'b');
    h.fs.add_file("C:\\A.ARC",
                  before + std::string(kHeaderSize, 'h') + longer.substr(0, c.archive_cut));
    CatalogueEntry entry = member_of("A.TXT", longer);
    entry.method = c.method;
    entry.header_offset = static_cast<int32_t>(before.size());
    entry.stored_length = static_cast<int32_t>(kHeaderSize + longer.size());
    ArchiveSource archive{.path = "C:\\A.ARC"};
    const MemberMatch match = match_member(h.host, entry, "C:\\DIR\\A.TXT", archive);
    h.out.flush();
    EXPECT_EQ(h.console.out, std::string("A.TXT       ") + c.remark);
    EXPECT_EQ(match.identical, *c.remark == '\0');
    EXPECT_EQ(archive.file != nullptr, c.method == 2);
  }
}

constexpr std::string_view kPath = "C:\\DIR\\A.TXT";

// An entry whose bytes cannot be had is no duplicate; the remark says why, and the match goes on.
TEST(MatchMember, AnEntryThatCannotBeReadIsNotIdentical) {
  const struct {
    const char* what;
    void (*plant)(FakeFileSystem&);
    const char* remark;
  } cases[] = {
      {"no read permission",
       [](FakeFileSystem& fs) { fs.plant_failure(FakeOp::open, kPath, EACCES); },
       " -- File cannot be read"},
      {"read error", [](FakeFileSystem& fs) { fs.plant_failure(FakeOp::read, kPath, EIO); },
       " -- File cannot be read"},
      {"shorter than it was a moment ago",
       [](FakeFileSystem& fs) { fs.plant_short_read(kPath, 16384); }, " -- File contents differ"},
  };
  for (const auto& c : cases) {
    FakeHost h;
    const std::string bytes = varied_bytes(20000);
    h.fs.add_file(kPath, bytes, kStamp);
    c.plant(h.fs);
    const MemberMatch match = match_of(h.host, member_of("A.TXT", bytes), kPath);
    h.out.flush();
    EXPECT_EQ(h.console.out, std::string("A.TXT       ") + c.remark) << c.what;
    EXPECT_FALSE(match.identical) << c.what;
    EXPECT_FALSE(match.absent) << c.what;
    EXPECT_EQ(h.fs.open_files, 0) << c.what;
  }
  // A device, FIFO or socket of the name is never opened.
  FakeHost h;
  h.fs.now_date_time = kStamp;
  h.fs.add_special("C:\\DIR\\A.TXT");
  EXPECT_FALSE(match_of(h.host, member("A.TXT", 0), "C:\\DIR\\A.TXT").identical);
  h.out.flush();
  EXPECT_EQ(h.console.out, "A.TXT        -- Not a regular file");
  EXPECT_EQ(h.fs.opens, 0);
}

TEST(MatchMember, PadsTheNameToTwelve) {
  FakeHost h;
  h.fs.add_file("C:\\DIR\\ABCDEFGH.TXT", std::string(10, 'x'), kStamp);
  EXPECT_TRUE(match_of(h.host, member("ABCDEFGH.TXT"), "C:\\DIR\\ABCDEFGH.TXT").identical);
  h.out.end_line();
  EXPECT_FALSE(match_of(h.host, member("A.TXT", 11), "C:\\DIR\\A.TXT").identical);
  h.out.flush();
  EXPECT_EQ(h.console.out, "ABCDEFGH.TXT\r\nA.TXT        -- Matching file not found\r\n");
}

TEST(MatchMember, AMissingDirectoryMakesEveryMemberAbsent) {
  FakeHost h;
  EXPECT_TRUE(match_of(h.host, member("A.TXT"), "C:\\NONE\\A.TXT").absent);
  EXPECT_EQ(h.console.out, "A.TXT        -- Matching file not found\r\n");
}

TEST(MatchMember, AFailedSearchCountsAsAbsent) {
  FakeHost h;
  h.fs.add_file("C:\\DIR\\A.TXT", std::string(10, 'x'), kStamp);
  h.fs.plant_failure(FakeOp::search, "C:\\DIR", 5);
  EXPECT_TRUE(match_of(h.host, member("A.TXT"), "C:\\DIR\\A.TXT").absent);
}

// A name from the archive that could reach another directory, stand for many files, or name
// no file at all is never looked up.
TEST(MatchMember, NamesThatAreNotPlainAreNeverLookedUp) {
  for (const char* name : {"..\\X.TXT", "\\ETC\\X", "C:X", "*.*", "A?.TXT", "../X", "", ".", "..",
                           "A\x01.TXT", "A\x1B[2J"}) {
    FakeHost h;
    h.fs.add_file("C:\\DIR\\X.TXT", std::string(10, 'x'), kStamp);
    const MemberMatch match = match_of(h.host, member(name), candidate_path(kDirectory, name));
    EXPECT_TRUE(match.absent) << name;
    EXPECT_FALSE(match.identical) << name;
    EXPECT_EQ(h.fs.searches, 0) << name;
    EXPECT_EQ(h.console.out, left_aligned(name, 12) + " -- Not a plain file name, not compared\r\n")
        << name;
  }
}

TEST(PlainMemberName, AcceptsWhatStaysInOneDirectory) {
  // Only the exact names "." and ".." are refused, so "..." and "X." pass. 0xE0 passes because the
  // byte is compared as unsigned; as a signed char it would be below 32. The digits 01 are written
  // as \x30\x31 because a hex escape would otherwise swallow them.
  for (const char* name : {"A", "README.TXT", "X.", "...", "A.B.C", "PROG.\xE0\x30\x31", "a b.c"}) {
    EXPECT_TRUE(is_plain_member_name(name)) << name;
  }
}

}  // namespace
}  // namespace korvelin
