/*
 * Checks the catalogue sort and the partition planner on made-up stored lengths, without any
 * archive data. The planner tests list their lengths largest first, the order the planner relies
 * on, and then compare the marks, the possibly raised size and the exact report.
 */
#include "writer/plan_partitions.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fakes/fake_host.h"
#include "writer/sort_catalogue.h"

namespace korvelin {
namespace {

// Names follow the order given and offsets grow by 1000, so sorting by header_offset brings back
// M1, M2, M3 and so on.
Catalogue with_lengths(const std::vector<int32_t>& lengths) {
  Catalogue catalogue;
  int32_t offset = 0;
  for (const int32_t length : lengths) {
    // Entries are numbered from 1, so the count is raised before it is used as the index.
    CatalogueEntry& entry = catalogue[++catalogue.count];
    entry.name.assign("M" + std::to_string(catalogue.count));
    entry.stored_length = length;
    entry.header_offset = offset;
    offset += 1000;
  }
  return catalogue;
}

std::vector<std::string> names_in_order(const Catalogue& catalogue) {
  std::vector<std::string> names;
  for (int k = 1; k <= catalogue.count; ++k) names.push_back(catalogue[k].name.str());
  return names;
}

std::vector<int> marks(const Catalogue& catalogue) {
  std::vector<int> result;
  for (int k = 1; k <= catalogue.count; ++k) result.push_back(catalogue[k].mark);
  return result;
}

TEST(SortCatalogue, GapExchangeIsNotStable) {
  // M1 and M2 are equal; the jump of the first gap carries M1 past M2.
  Catalogue catalogue = with_lengths({2, 2, 3, 1});
  // Gap 2 exchanges M1 with M3 and leaves M2 and M4 alone; gap 1 then finds 3, 2, 2, 1 already in
  // order.
  sort_catalogue(catalogue, false, 1, catalogue.count, SortKey::stored_length);
  EXPECT_EQ(names_in_order(catalogue), (std::vector<std::string>{"M3", "M2", "M1", "M4"}));
  sort_catalogue(catalogue, true, 1, catalogue.count, SortKey::header_offset);
  EXPECT_EQ(names_in_order(catalogue), (std::vector<std::string>{"M1", "M2", "M3", "M4"}));
  // With one entry or none the starting gap is 0; the single pass compares an entry with itself or
  // nothing at all, and the sort ends.
  Catalogue one = with_lengths({5});
  sort_catalogue(one, false, 1, 1, SortKey::stored_length);
  Catalogue none;
  sort_catalogue(none, false, 1, 0, SortKey::stored_length);
  EXPECT_EQ(names_in_order(one), std::vector<std::string>{"M1"});
}

TEST(PlanPartitions, FirstFitLargestFirst) {
  FakeHost h;
  Catalogue catalogue = with_lengths({300, 200, 150, 100, 50});
  int64_t size = 400;
  plan_partitions(h.host, catalogue, size);
  // Output 1 holds 300 + 100 and output 2 holds 200 + 150 + 50.
  EXPECT_EQ(marks(catalogue), (std::vector<int>{1, 2, 2, 1, 2}));
  EXPECT_EQ(size, 400);
  EXPECT_EQ(h.console.out,
            "\r\nNumber of new ARC files will be 2, totalling 800 bytes,\r\n"
            "with a maximum file size of 400 bytes.\r\n\r\n");
}

TEST(PlanPartitions, RaisesTheSizeToTheLargestMemberPlusTwo) {
  FakeHost h;
  Catalogue catalogue = with_lengths({500, 400, 100});
  int64_t size = 400;
  plan_partitions(h.host, catalogue, size);
  EXPECT_EQ(size, 502);
  // Even at 502 the 500 leaves no room for 100, which joins 400 in the second output.
  EXPECT_EQ(marks(catalogue), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(h.console.out,
            "\r\n\aLargest ARC file is greater than specified output file size.\r\n"
            "Setting output file size to largest ARC file size: 500\r\n\r\n"
            "\r\nNumber of new ARC files will be 2, totalling 1,000 bytes,\r\n"
            "with a maximum file size of 502 bytes.\r\n\r\n");
}

TEST(PlanPartitions, EndsWhateverTheStoredLengths) {
  // A damaged header: the largest length there is, and a negative one. The raise goes past
  // 32 bits without wrapping, and every member finds an output.
  FakeHost h;
  const int32_t most = std::numeric_limits<int32_t>::max();
  Catalogue catalogue = with_lengths({most, 100, -50});
  int64_t size = 400;
  plan_partitions(h.host, catalogue, size);
  EXPECT_EQ(size, int64_t{most} + 2);
  // The limit is 2147483649. Adding 100 to the first length would pass it, but the negative length
  // lowers the sum to 2147483597 and so joins output 1.
  EXPECT_EQ(marks(catalogue), (std::vector<int>{1, 2, 1}));
  EXPECT_NE(h.console.out.find("will be 2, totalling 2147,483,697 bytes,\r\n"
                               "with a maximum file size of 2147,483,649 bytes."),
            std::string::npos);
}

// With a count of 0 the first entry is not compared with the size, so the size stays as given and
// no raise is announced.
TEST(PlanPartitions, NoMembersNoFiles) {
  FakeHost h;
  Catalogue catalogue;
  int64_t size = 362494;
  plan_partitions(h.host, catalogue, size);
  EXPECT_EQ(h.console.out,
            "\r\nNumber of new ARC files will be 0, totalling 0 bytes,\r\n"
            "with a maximum file size of 362,494 bytes.\r\n\r\n");
}

}  // namespace
}  // namespace korvelin
