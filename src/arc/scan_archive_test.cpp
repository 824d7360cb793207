/*
 * Runs scan_archive over archives built in memory and checks what it leaves behind: the catalogue,
 * the console text, the file's bytes and the failure that ended the run. scan_bytes sets up a host
 * with one file and hands it to scan, which picks how the archive is opened, turns RunEnded into a
 * flag and checks that no file stays open. A parameter table covers the ways the chain of headers
 * can end, with and without trimming. Single tests then cover corrupt sizes, the member limit,
 * failing reads and trims, and archives cut at every length.
 */
#include "arc/scan_archive.h"

#include <gtest/gtest.h>

#include <limits>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/arc_fixture.h"
#include "unit/case_name.h"
#include "unit/report_text.h"
#include "unit/trailer_fixture.h"

namespace korvelin {
namespace {

using fixture::make_archive;
using fixture::MemberSpec;

constexpr std::string_view kName = "C:\\ARCS\\A.ARC";
const std::string kChecking = "Checking for non-ARC bytes in: C:\\ARCS\\A.ARC\r\n";
const std::string kNotArc = fixture::fatal_report("Error -- file is not a recognized ARC file.");
const std::string kOverLimit = fixture::fatal_report(
    "Error -- Number of ARC files greater than limit of 1,024; processing halted.");

struct ScanResult {
  std::string out;
  bool ended = false;  // the run was ended by a fatal error
  int count = 0;
  std::string file;  // the archive's bytes afterwards
};

// Opens the archive for change only when it may really be cut; a trial under `test` just reads.
// After a RunEnded the catalogue keeps the entries made so far, so the count still tells how far
// the walk came.
ScanResult scan(FakeHost& host, Catalogue& catalogue, bool trim = false, bool test = false) {
  ScanResult result;
  try {
    scan_archive(host.host, catalogue, kName, trim, test,
                 trim && !test ? ArchiveUse::change : ArchiveUse::read);
  } catch (const RunEnded&) {
    result.ended = true;
  }
  EXPECT_EQ(host.fs.open_files, 0) << "the archive is closed on every exit";
  result.out = host.console.out;
  result.count = catalogue.count;
  result.file = host.fs.contents(kName);
  return result;
}

ScanResult scan_bytes(const std::string& bytes, bool trim = false, bool test = false) {
  FakeHost host;
  host.fs.add_file(kName, bytes);
  Catalogue catalogue;
  // The scan must set this back to 0, or the new entries would start at 78.
  catalogue.count = 77;  // left over from an earlier archive
  return scan(host, catalogue, trim, test);
}

// With their headers the members take 34, 329 and 29 bytes, so they start at 0, 34 and 363, and
// the two-byte end marker brings the archive to 394 bytes. The third has no data.
std::vector<MemberSpec> three_members() {
  return {fixture::member("ONE.TXT", "first"),
          fixture::member("TWO.TXT", std::string(300, 't'), 1000, 8),
          fixture::member("THREE.TXT", "")};
}

// How each way out of the chain of headers ends the scan, with and without /A (and /T).
struct ExitCase {
  const char* what;
  std::string bytes;
  bool trim;
  bool test;
  int count;
  std::string out;
  std::string file_after;  // empty: unchanged
};

class ScanExit : public testing::TestWithParam<ExitCase> {};

TEST_P(ScanExit, EndsAsDesigned) {
  const ExitCase& c = GetParam();
  const ScanResult result = scan_bytes(c.bytes, c.trim, c.test);
  EXPECT_EQ(result.out, c.out) << c.what;
  EXPECT_EQ(result.count, c.count) << c.what;
  EXPECT_EQ(result.file, c.file_after.empty() ? c.bytes : c.file_after) << c.what;
}

// The constants built from kGood must stay below it: objects at namespace scope in one source file
// are initialised in the order they are written, and kPk takes kGood's size.
const std::string kGood = make_archive(three_members());
const std::string kNoMarker = make_archive(three_members(), false);
// Each record has 8 bytes before its text, so the chain is 14 + 12 + 2 = 28 bytes long, the last
// two being the end record.
const std::string kPak = fixture::pak_record(1, 0, "remark") + fixture::pak_record(2, 2, "DIR\\") +
                         std::string(fixture::kPakEnd);
// The block ends with a file position, so pk_block must be told where the block will stand. It
// holds one comment for each of the three members.
const std::string kPk =
    fixture::pk_block(std::ssize(kGood), "archive", fixture::kPkBoth, {"one", "two", "three"});

// The end marker counts only when a full 29-byte header can be read there. Its 2 bytes and 26 more
// make 28, so the walk ends quietly and nothing is trimmed; with 27 more the read succeeds and all
// 27 are cut. At the front, too, fewer than 29 bytes end quietly, while 29 with a wrong first byte
// are refused. A PAK chain without its last byte has no whole end record, so it is no trailer, and
// its 27 bytes go as surplus. The number trimmed is right-aligned to six columns.
std::vector<ExitCase> exit_cases() {
  const std::string pad27(27, 'j');
  return {
      {"empty file", "", false, false, 0, "", ""},
      {"empty file with /A", "", true, false, 0, kChecking, ""},
      {"one byte", "\x1A", true, false, 0, kChecking, ""},
      {"28 bytes, not a header", std::string(28, 'Q'), true, false, 0, kChecking, ""},
      {"not an archive", std::string(29, 'Q'), false, false, 0, kNotArc, ""},
      {"not an archive with /A", std::string(40, 'Q'), true, false, 0, kChecking + kNotArc, ""},
      {"ends exactly with the marker", kGood, true, false, 3, kChecking, ""},
      {"marker and 10 bytes", kGood + std::string(10, 'j'), true, false, 3, kChecking, ""},
      {"marker and 26 bytes", kGood + std::string(26, 'j'), true, false, 3, kChecking, ""},
      {"marker and 27 bytes", kGood + pad27, true, false, 3,
       kChecking + "    27 non-ARC bytes trimmed from: C:\\ARCS\\A.ARC\r\n\r\n", kGood},
      {"marker and 1,000 bytes", kGood + std::string(1000, 'j'), true, false, 3,
       kChecking + " 1,000 non-ARC bytes trimmed from: C:\\ARCS\\A.ARC\r\n\r\n", kGood},
      {"marker and 27 bytes under /T", kGood + pad27, true, true, 3,
       kChecking + "    27 non-ARC bytes WOULD be trimmed from: C:\\ARCS\\A.ARC\r\n\r\n", ""},
      {"27 bytes after the marker without /A", kGood + pad27, false, false, 3, "", ""},
      {"no end marker, last member ends the file", kNoMarker, true, false, 3, kChecking, ""},
      {"other data after the last member", kNoMarker + std::string(40, 'j'), true, false, 3,
       kChecking + kNotArc, ""},
      {"a header cut short", kNoMarker + std::string("\x1A\x08PART", 6), false, false, 3, "", ""},
      // Comments other archivers keep after the end marker belong to the archive.
      {"PAK chain then junk", kGood + kPak + std::string(5, 'j'), true, false, 3,
       kChecking + "     5 non-ARC bytes trimmed from: C:\\ARCS\\A.ARC\r\n\r\n", kGood + kPak},
      {"PAK chain then junk under /T", kGood + kPak + std::string(5, 'j'), true, true, 3,
       kChecking + "     5 non-ARC bytes WOULD be trimmed from: C:\\ARCS\\A.ARC\r\n\r\n", ""},
      {"PAK chain alone", kGood + kPak, true, false, 3, kChecking, ""},
      {"PAK chain cut short", kGood + kPak.substr(0, kPak.size() - 1), true, false, 3,
       kChecking + "    27 non-ARC bytes trimmed from: C:\\ARCS\\A.ARC\r\n\r\n", kGood},
      {"PK-style comments", kGood + kPk, true, false, 3, kChecking, ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, ScanExit, testing::ValuesIn(exit_cases()), fixture::CaseName{});

TEST(ScanArchive, FillsEntriesFromTheHeaders) {
  const ScanResult result = scan_bytes(kGood);
  ASSERT_EQ(result.count, 3);
  FakeHost host;
  host.fs.add_file(kName, kGood);
  Catalogue catalogue;
  // A mark from earlier use must not outlive the scan, which replaces the entry as a whole.
  catalogue[1].mark = 5;
  scan(host, catalogue);
  const CatalogueEntry& two = catalogue[2];
  EXPECT_EQ(catalogue[1].header_offset, 0);
  EXPECT_EQ(catalogue[1].mark, 0);
  EXPECT_EQ(two.header_offset, 29 + 5);
  EXPECT_EQ(catalogue[3].header_offset, two.header_offset + two.stored_length);
  EXPECT_EQ(two.name.view(), "TWO.TXT");
  EXPECT_EQ(two.method, 8);
  // 29 header bytes and 300 data bytes; the ratio is 329 / 1000, so it counts the header as well.
  EXPECT_EQ(two.stored_length, 329);
  EXPECT_EQ(two.uncompressed_size, 1000);
  EXPECT_DOUBLE_EQ(two.ratio, 0.329);
  // 7 March 1989, 09:05: the date word holds the years since 1980, the month and the day, and the
  // time word below it holds hours and minutes.
  EXPECT_EQ(two.date_time, (uint32_t{(9 << 9) | (3 << 5) | 7} << 16) | ((9 << 11) | (5 << 5)));
  EXPECT_EQ(two.crc, 0x1A2B);
}

TEST(ScanArchive, AnEmptyMemberHasRatioZero) {
  FakeHost host;
  host.fs.add_file(kName, kGood);
  Catalogue catalogue;
  scan(host, catalogue);
  // Only the header is stored. With an uncompressed size of 0 the ratio is set to 0.0, since 29 /
  // 0 has no usable value.
  EXPECT_EQ(catalogue[3].stored_length, 29);
  EXPECT_EQ(catalogue[3].uncompressed_size, 0);
  EXPECT_EQ(catalogue[3].ratio, 0.0);
}

TEST(ScanArchive, NamesRunToTheFirstNulOrTwelveBytes) {
  // 13 characters, one more than a name can hold, so the last one is lost and no NUL ends the
  // name.
  std::string no_nul = fixture::header_bytes(fixture::member("ABCDEFGHIJKLM", ""));
  std::string early_nul = fixture::header_bytes(fixture::member("ABC", ""));
  // The name starts at byte 2 of the header, so ABC and its NUL fill bytes 2 to 5, and bytes 6 to
  // 9 are the ones replaced.
  early_nul.replace(2 + 4, 4, "XYZW");  // bytes after the NUL are ignored
  FakeHost host;
  host.fs.add_file(kName, no_nul + early_nul + std::string(fixture::kEndMarker));
  Catalogue catalogue;
  scan(host, catalogue);
  ASSERT_EQ(catalogue.count, 2);
  EXPECT_EQ(catalogue[1].name.view(), "ABCDEFGHIJKL");
  EXPECT_EQ(catalogue[2].name.view(), "ABC");
}

TEST(ScanArchive, ALastMemberRunningPastTheEndIsStillCatalogued) {
  std::vector<MemberSpec> members = three_members();
  members[2].data = "abc";
  // The next position is 363 + 29 + 5000 = 5392, beyond the file. The entry is made before the
  // step, so the member stays in the catalogue, and without an end marker there is nothing to
  // trim.
  members[2].compressed_size = 5000;
  const ScanResult result = scan_bytes(make_archive(members, false), true);
  EXPECT_EQ(result.count, 3);
  EXPECT_EQ(result.out, kChecking);
}

TEST(ScanArchive, ANextPositionBeforeTheStartEndsQuietly) {
  // The step is the size plus 29, so -30 leads to -1 and -1000 to -971. A negative position ends
  // the walk like the end of the file, with just the first member entered.
  for (int32_t size : {-30, -1000, std::numeric_limits<int32_t>::min()}) {
    std::vector<MemberSpec> members = three_members();
    members[0].compressed_size = size;
    const ScanResult result = scan_bytes(make_archive(members), true);
    EXPECT_EQ(result.count, 1) << size;
    EXPECT_EQ(result.out, kChecking) << size;
  }
}

TEST(ScanArchive, ASizeThatWouldOverflowEndsQuietly) {
  std::vector<MemberSpec> members = three_members();
  // 34 + 2147483647 + 29 is summed in 64 bits and lands far past the end, so the walk stops after
  // the second member.
  members[1].compressed_size = std::numeric_limits<int32_t>::max();
  FakeHost host;
  host.fs.add_file(kName, make_archive(members));
  Catalogue catalogue;
  const ScanResult result = scan(host, catalogue, true);
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(result.out, kChecking);
  // The stored length wraps like the 32-bit field it is; the walk itself does not.
  EXPECT_EQ(catalogue[2].stored_length, std::numeric_limits<int32_t>::min() + 28);
}

TEST(ScanArchive, AStoredLengthOfZeroHitsTheLimit) {
  std::vector<MemberSpec> members = three_members();
  // A size of -29 makes a step of 0, so the header at 34 is read again and again. Only the full
  // table stops the walk: the first member is entered once, the second 1,023 times.
  members[1].compressed_size = -29;  // the next header is the same one
  const ScanResult result = scan_bytes(make_archive(members), true);
  EXPECT_EQ(result.out, kChecking + kOverLimit);
  EXPECT_EQ(result.count, 1024);
}

// Corrupt sizes can lead the chain past its end marker and back onto it: the bytes after the
// marker then hold a catalogued member, and trimming there would cut it away.
TEST(ScanArchive, AMarkerReachedBackwardsLeavesTheMembersAfterItUncut) {
  fixture::MemberSpec first = fixture::member("ONE.TXT", "first");
  first.compressed_size = 5 + 29;  // over the end marker to the second header
  fixture::MemberSpec second = fixture::member("TWO.TXT", "");
  // This is -58, and 63 - 58 + 29 = 34.
  second.compressed_size = 34 - 63 - 29;  // back to the end marker at 34
  // The walk visits 0, 63 and then 34. The 27 filler bytes put the second header at 34 + 2 + 27 =
  // 63 and let the marker's 29-byte read succeed. A cut would fall at 36, before the second
  // header, so members_lie_before returns false and the trim is skipped.
  const std::string bytes = fixture::header_bytes(first) + "first" +
                            std::string(fixture::kEndMarker) + std::string(27, 'j') +
                            fixture::header_bytes(second) + std::string(40, 'j');
  for (const bool test : {false, true}) {
    const ScanResult result = scan_bytes(bytes, true, test);
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(result.out, kChecking);
    EXPECT_EQ(result.file, bytes);
  }
}

// A full table is no error in itself: the end marker and the end of the file are both tested
// before the limit, so only a further member is refused.
TEST(ScanArchive, TakesExactly1024Members) {
  const std::string full =
      make_archive(fixture::numbered_members(1024), true, std::string(30, 'j'));
  ScanResult result = scan_bytes(full, true);
  EXPECT_EQ(result.count, 1024);
  EXPECT_EQ(result.out, kChecking + "    30 non-ARC bytes trimmed from: C:\\ARCS\\A.ARC\r\n\r\n");
  result = scan_bytes(make_archive(fixture::numbered_members(1024), false));
  EXPECT_EQ(result.count, 1024);
  EXPECT_EQ(result.out, "");
}

// The walk stops at the 1,025th header, and the run ends before the trim is reached, so the 40
// surplus bytes stay.
TEST(ScanArchive, Refuses1025MembersAndTrimsNothing) {
  const std::string bytes =
      make_archive(fixture::numbered_members(1025), true, std::string(40, 'j'));
  const ScanResult result = scan_bytes(bytes, true);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.out, kChecking + kOverLimit);
  EXPECT_EQ(result.file, bytes);
}

// The table is full and 29 more bytes follow. The walk looks at their first byte before it asks
// whether there is room, so the file is refused as no ARC rather than as too large.
TEST(ScanArchive, ABadMarkerIsReportedBeforeTheLimit) {
  const std::string bytes =
      make_archive(fixture::numbered_members(1024), false, std::string(29, 'Q'));
  EXPECT_EQ(scan_bytes(bytes).out, kNotArc);
}

TEST(ScanArchive, AShortReadEndsTheCatalogueQuietly) {
  FakeHost host;
  host.fs.add_file(kName, kGood + std::string(40, 'j'));
  // Byte 54 lies 20 bytes into the second header, which starts at 34, so only the first header
  // comes whole.
  host.fs.plant_short_read(kName, 29 + 5 + 20);
  Catalogue catalogue;
  const ScanResult result = scan(host, catalogue, true);
  EXPECT_EQ(result.count, 1);
  EXPECT_EQ(result.out, kChecking);
}

// Comments that a short read hid are never taken for junk: the run ends, nothing is trimmed.
TEST(ScanArchive, AShortReadInsideCommentsEndsTheRunUntrimmed) {
  FakeHost host;
  const std::string bytes = kGood + kPak + std::string(30, 'j');
  host.fs.add_file(kName, bytes);
  // The end marker's own read is whole; the chain's end record comes short.
  host.fs.plant_short_read(kName, std::ssize(kGood) + 27);
  Catalogue catalogue;
  // A header that comes short merely ends the walk, but the trailer search asks for its bytes
  // through read_whole, which ends the run when any are missing. That happens before the
  // truncation, so the file must come out unchanged.
  try {
    scan_archive(host.host, catalogue, kName, true, false, ArchiveUse::change);
    FAIL() << "the scan went on";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code, kShortRead);
  }
  EXPECT_EQ(host.fs.contents(kName), bytes);
}

TEST(ScanArchive, AFailingReadEndsTheRunAsAnInputOutputFailure) {
  FakeHost host;
  host.fs.add_file(kName, kGood);
  host.fs.plant_failure(FakeOp::read, kName, 5);
  Catalogue catalogue;
  try {
    scan_archive(host.host, catalogue, kName, false, false, ArchiveUse::read);
    // Reached only when nothing was thrown; FAIL also leaves the test.
    FAIL() << "the scan went on";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code, 5);
  }
  // The exception skips the close at the end of scan_archive, so the file has to be closed when
  // its owning pointer is destroyed.
  EXPECT_EQ(host.fs.open_files, 0);
}

TEST(ScanArchive, AFailingTrimEndsTheRunAsAnInputOutputFailure) {
  FakeHost host;
  host.fs.add_file(kName, kGood + std::string(30, 'j'));
  // The reads succeed here, and the error comes only when the 30 surplus bytes are to be cut. The
  // call must open the archive for change and not use `test`, or truncate would not be reached.
  host.fs.plant_failure(FakeOp::truncate, kName, 28);
  Catalogue catalogue;
  EXPECT_THROW(scan_archive(host.host, catalogue, kName, true, false, ArchiveUse::change),
               IoFailure);
}

// The first 4,096 bytes are read at once; this archive has a header across that boundary and
// members on both sides of it.
std::string archive_across_the_first_block() {
  std::vector<MemberSpec> members = three_members();
  // 4,057 data bytes after a 29-byte header put the second header at 4086, so it covers bytes 4086
  // to 4114.
  members[0].data = std::string(4096 - 29 - 10, 'f');
  members[1].data = std::string(5000, 't');
  return make_archive(members, true, std::string(30, 'j'));
}

TEST(ScanArchive, ReadsHeadersOnBothSidesOfTheFirstBlock) {
  const std::string bytes = archive_across_the_first_block();
  FakeHost host;
  host.fs.add_file(kName, bytes);
  Catalogue catalogue;
  const ScanResult result = scan(host, catalogue, true);
  ASSERT_EQ(result.count, 3);
  EXPECT_EQ(catalogue[2].header_offset, 4086);
  EXPECT_EQ(catalogue[3].header_offset, 4086 + 5029);
  // The end marker stays, and just the 30 bytes after it go.
  EXPECT_EQ(result.file, bytes.substr(0, bytes.size() - 30));
}

// Headers of small members come a block at a time, the one after a large member alone: small
// members over more than one block, headers across block ends, a large member between them.
std::vector<MemberSpec> small_and_large_members() {
  std::vector<MemberSpec> members = fixture::numbered_members(200);
  // The data run from 60 to 96 bytes, well below the 4,096 at which a step no longer counts as
  // small. The changing lengths keep the headers from falling at regular distances.
  for (size_t i = 0; i < members.size(); ++i) members[i].data = std::string(60 + i % 37, 'a');
  // This member starts at 16015, inside the first block of 16,384 bytes. The next header, at 16015
  // + 29 + 20000 = 36044, is too long a step for a new block and is read alone. The step after
  // that is small again and starts a block there.
  members[150].data = std::string(20000, 'L');
  return members;
}

TEST(ScanArchive, FindsEveryHeaderAmongSmallAndLargeMembers) {
  const std::vector<MemberSpec> members = small_and_large_members();
  Catalogue catalogue;
  FakeHost host;
  host.fs.add_file(kName, make_archive(members));
  (void)scan(host, catalogue, false);
  ASSERT_EQ(catalogue.count, members.size());
  int64_t offset = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    // The expected offset is summed from the data sizes, independently of the scan. The vector
    // counts from 0 and the catalogue from 1.
    EXPECT_EQ(catalogue[static_cast<int>(i) + 1].header_offset, offset) << i;
    offset += 29 + static_cast<int64_t>(members[i].data.size());
  }
}

// Tries each beginning of three good archives. The cut may fall in a header, in data, in the end
// marker or in the surplus, and none of these may be refused, since the bytes that are left are
// still those of an ARC. A member counts as soon as its header is whole, even with its data cut
// off, so the count can only grow with the length.
TEST(ScanArchive, SurvivesEveryCutOfAGoodArchive) {
  for (const std::string& good :
       {make_archive(three_members(), true, std::string(30, 'j')), archive_across_the_first_block(),
        make_archive(small_and_large_members())}) {
    int last_count = 0;
    // The bound includes the full size, so the last round takes the whole archive, and the check
    // after the loop relies on its count.
    for (size_t length = 0; length <= good.size(); ++length) {
      const ScanResult result = scan_bytes(good.substr(0, length), true);
      ASSERT_FALSE(result.ended) << length;
      // A longer piece never holds fewer members.
      ASSERT_GE(result.count, last_count) << length;
      last_count = result.count;
    }
    // Only the third archive is longer than 20,000 bytes, and it holds 200 members; the other two
    // hold three each.
    EXPECT_EQ(last_count, good.size() > 20000 ? 200 : 3);
  }
}

}  // namespace
}  // namespace korvelin
