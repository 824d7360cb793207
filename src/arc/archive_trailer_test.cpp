#include "arc/archive_trailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "arc/plan_trailer_rewrite.h"
#include "unit/arc_fixture.h"
#include "unit/case_name.h"
#include "unit/trailer_fixture.h"

namespace korvelin {
namespace {

using fixture::kPakEnd;
using fixture::pak_record;
using fixture::pk_block;

const std::string kMembers = fixture::make_archive({fixture::member("ONE.TXT", "first"),
                                                    fixture::member("TWO.TXT", "second"),
                                                    fixture::member("THREE.TXT", "third")});
const auto kStart = static_cast<int64_t>(kMembers.size());

ArchiveTrailer find_in(const std::string& bytes) {
  const ReadBytes read = [&bytes](int64_t position, std::span<uint8_t> out) {
    if (position < 0 || position + static_cast<int64_t>(out.size()) > std::ssize(bytes)) {
      return false;
    }
    std::copy_n(bytes.begin() + position, out.size(), out.begin());
    return true;
  };
  return find_trailer(read, kStart, std::ssize(bytes));
}

const std::string kPakChain = pak_record(1, 0, "the archive's remark") +
                              pak_record(1, 2, "a remark on TWO") + pak_record(2, 2, "DOCS\\") +
                              std::string(kPakEnd);
const std::vector<std::string> kFileComments = {"on one", "on two", "on three"};

// What follows the end marker, and what is recognised in it.
struct FindCase {
  const char* what;
  std::string tail;
  TrailerForm form;
  int64_t end;  // counted from the end marker's end
  int64_t records_before = 0;
  int64_t records_after = 0;
  PkForm pk = PkForm::unknown;
};

class FindTrailer : public testing::TestWithParam<FindCase> {};

TEST_P(FindTrailer, RecognisesOnlyWholeForms) {
  const FindCase& c = GetParam();
  const ArchiveTrailer found = find_in(kMembers + c.tail);
  EXPECT_EQ(found.form, c.form);
  EXPECT_EQ(found.start, kStart);
  EXPECT_EQ(found.end - kStart, c.end);
  EXPECT_FALSE(found.records_over_limit);
  if (c.form == TrailerForm::pk) {
    EXPECT_EQ(found.block.records_before, c.records_before);
    EXPECT_EQ(found.block.records_after, c.records_after);
    EXPECT_EQ(pk_form(found.block.descriptor), c.pk);
  }
}

std::vector<FindCase> find_cases() {
  const std::string both = pk_block(kStart, "an archive", fixture::kPkBoth, kFileComments);
  std::string before_marker = both;
  before_marker[both.size() - 4] = static_cast<char>(kStart - 32);
  // An archive comment that begins with `first`, padded with NULs, as PKPAK leaves one.
  const auto opening = [](const std::string& first) {
    std::string record = first;
    record.resize(kPkRecordSize, '\0');
    return pk_block(kStart, record, fixture::kPkArchiveOnly, {});
  };
  const std::string fe_00 = opening("\xFE");
  const std::string long_records = pak_record(1, 0, std::string(kPakReadBlock + 5, 'r')) +
                                   pak_record(2, 1, std::string(kPakReadBlock - 9, 'p')) +
                                   std::string(kPakEnd);
  return {
      {"nothing", "", TrailerForm::none, 0},
      {"stray bytes", std::string(40, 'j'), TrailerForm::none, 0},
      {"PAK chain then junk", kPakChain + "JUNK", TrailerForm::pak, std::ssize(kPakChain)},
      {"PAK end record alone", std::string(kPakEnd), TrailerForm::pak, 2},
      {"PAK chain without its end record", kPakChain.substr(0, kPakChain.size() - 2),
       TrailerForm::none, 0},
      {"PAK record longer than the file", pak_record(1, 0, "remark").substr(0, 12),
       TrailerForm::none, 0},
      {"PAK head cut short", kPakChain.substr(0, 5), TrailerForm::none, 0},
      {"PAK records longer than a read block", long_records, TrailerForm::pak,
       std::ssize(long_records)},
      {"PK archive comment", pk_block(kStart, "an archive", fixture::kPkArchiveOnly, {}),
       TrailerForm::pk, 72, 1, 0, PkForm::archive_comment},
      {"PK file comments", pk_block(kStart, "", fixture::kPkFilesOnly, kFileComments),
       TrailerForm::pk, 136, 0, 3, PkForm::file_comments},
      {"PK both", both, TrailerForm::pk, std::ssize(both), 1, 3, PkForm::both},
      {"PK unknown descriptor", pk_block(kStart, "", "\x02\x02\x02\x02", {"x"}), TrailerForm::pk,
       72, 0, 1, PkForm::unknown},
      {"PK offset before the end marker", before_marker, TrailerForm::none, 0},
      {"PK records not filling the space", "12345" + both, TrailerForm::none, 0},
      // A block whose first record reads as a PAK chain, or as padding, is still the block.
      {"PK beginning FE 00", fe_00, TrailerForm::pk, 72, 1, 0, PkForm::archive_comment},
      {"PK beginning FE FE", opening("\xFE\xFE"), TrailerForm::pk, 72, 1, 0,
       PkForm::archive_comment},
      {"PK beginning 00 00", opening(std::string(2, '\0')), TrailerForm::pk, 72, 1, 0,
       PkForm::archive_comment},
      // Padding after the trailer is no part of it; anything else after it hides it.
      {"PK then 0x1A padding", both + std::string(45, '\x1A'), TrailerForm::pk, std::ssize(both), 1,
       3, PkForm::both},
      {"PK beginning FE 00 then 0x00 padding", fe_00 + std::string(127, '\0'), TrailerForm::pk, 72,
       1, 0, PkForm::archive_comment},
      {"PK then padding of both kinds", both + std::string(1, '\0') + "\x1A", TrailerForm::pk,
       std::ssize(both), 1, 3, PkForm::both},
      {"PK then junk", both + "\x1Aj", TrailerForm::none, 0},
      {"PAK end record then padding", std::string(kPakEnd) + std::string(40, '\x1A'),
       TrailerForm::pak, 2},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, FindTrailer, testing::ValuesIn(find_cases()), fixture::CaseName{});

// The bytes a plan writes, its pieces taken from `source`.
std::string written(const TrailerPlan& plan, const std::string& source) {
  std::string out;
  for (const TrailerPiece& piece : plan.pieces) {
    out.append(piece.bytes.begin(), piece.bytes.end());
    out += source.substr(static_cast<size_t>(piece.source_offset),
                         static_cast<size_t>(piece.source_length));
  }
  EXPECT_EQ(std::ssize(out), plan.size);
  return out;
}

// Three members, the first dropped: the new end marker ends `new_start` bytes in.
Catalogue first_dropped() {
  Catalogue catalogue;
  catalogue.count = 3;
  catalogue[1].mark = 1;
  return catalogue;
}
constexpr int64_t kNewStart = 100;

// A chain of `records` empty archive remarks, its end record, then junk.
std::string empty_remarks(int records) {
  std::string chain;
  for (int record = 0; record < records; ++record) chain += pak_record(1, 0, "");
  return chain + std::string(kPakEnd) + "JUNK";
}

// However many records a chain holds, it is read a block at a time, no more of its records are
// held than the limit, and its end is found as for a short chain. A chain past the limit is not
// rewritten, since the records not held could not be carried over; one at the limit is.
TEST(PakChain, HoldsNoMoreThanTheLimitOfALongChain) {
  for (const int records : {kPakRecordLimit, 4 * kPakRecordLimit}) {
    const std::string bytes = kMembers + empty_remarks(records);
    int reads = 0;
    const ReadBytes read = [&](int64_t position, std::span<uint8_t> out) {
      ++reads;
      std::copy_n(bytes.begin() + position, out.size(), out.begin());
      return true;
    };
    const ArchiveTrailer found = find_trailer(read, kStart, std::ssize(bytes));
    const bool over = records > kPakRecordLimit;
    ASSERT_EQ(found.form, TrailerForm::pak) << records;
    EXPECT_EQ(found.end, std::ssize(bytes) - 4);
    EXPECT_EQ(std::ssize(found.records), kPakRecordLimit);
    EXPECT_EQ(found.records_over_limit, over);
    EXPECT_EQ(found.records.back().offset, kStart + int64_t{kPakRecordLimit - 1} * kPakRecordHead);
    // The chain's blocks, and one read of the file's end where a PK-style trailer would be.
    EXPECT_LE(reads, (std::ssize(bytes) - kStart) / (kPakReadBlock - kPakRecordHead) + 2);
    EXPECT_EQ(plan_trailer_rewrite(found, first_dropped(), kNewStart).rewritable, !over);
  }
}

TEST(PlanTrailerRewrite, PakKeepsArchiveRecordsAndRenumbersTheKeptMembers) {
  const std::string source = kMembers + pak_record(1, 1, "on ONE, goes") +
                             pak_record(1, 0, "archive") + pak_record(1, 3, "on THREE") +
                             pak_record(2, 2, "DOCS\\") + std::string(kPakEnd) + "JUNK";
  const TrailerPlan plan = plan_trailer_rewrite(find_in(source), first_dropped(), kNewStart);
  ASSERT_TRUE(plan.rewritable);
  EXPECT_EQ(written(plan, source), pak_record(1, 0, "archive") + pak_record(1, 2, "on THREE") +
                                       pak_record(2, 1, "DOCS\\") + std::string(kPakEnd));
}

TEST(PlanTrailerRewrite, PkKeepsTheArchiveCommentAndTheKeptMembersComments) {
  for (const std::string_view form :
       {fixture::kPkArchiveOnly, fixture::kPkFilesOnly, fixture::kPkBoth}) {
    const bool archive = form != fixture::kPkFilesOnly;
    const bool files = form != fixture::kPkArchiveOnly;
    const std::string comment = archive ? "the archive" : "";
    const auto comments = [&](const std::vector<std::string>& all) {
      return files ? all : std::vector<std::string>{};
    };
    const std::string source = kMembers + pk_block(kStart, comment, form, comments(kFileComments));
    const TrailerPlan plan = plan_trailer_rewrite(find_in(source), first_dropped(), kNewStart);
    ASSERT_TRUE(plan.rewritable);
    EXPECT_EQ(written(plan, source),
              pk_block(kNewStart, comment, form, comments({"on two", "on three"})))
        << fixture::case_name(form);
  }
}

// What the rewrite cannot carry over without a guess leaves the archive as it is.
TEST(PlanTrailerRewrite, RefusesFormsItDoesNotKnow) {
  const std::vector<std::string> tails = {
      pk_block(kStart, "", "\x02\x02\x02\x02", kFileComments),
      pk_block(kStart, "", fixture::kPkBoth, kFileComments),    // no archive comment before it
      pk_block(kStart, "x", fixture::kPkBoth, {"one", "two"}),  // not one per member
      pk_block(kStart, "x", fixture::kPkArchiveOnly, {"one"}),
      pak_record(1, 4, "on a fourth member") + std::string(kPakEnd),
  };
  for (const std::string& tail : tails) {
    const ArchiveTrailer found = find_in(kMembers + tail);
    ASSERT_NE(found.form, TrailerForm::none);
    EXPECT_FALSE(plan_trailer_rewrite(found, first_dropped(), kNewStart).rewritable);
  }
}

TEST(PlanTrailerRewrite, NoTrailerWritesNothing) {
  const TrailerPlan plan = plan_trailer_rewrite(find_in(kMembers + "junk"), first_dropped(), 0);
  EXPECT_TRUE(plan.rewritable);
  EXPECT_TRUE(plan.pieces.empty());
  EXPECT_EQ(plan.size, 0);
}

}  // namespace
}  // namespace korvelin
