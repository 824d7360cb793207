#include "host/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelin {
namespace {

// Files entries 0 to count - 1 of `names`.
void refill_with(NameIndex& index, const std::vector<std::string>& names, uint32_t count) {
  index.refill(count, [&](const auto& file) {
    for (uint32_t entry = 0; entry < count; ++entry) file(entry, names[entry]);
  });
}

// Entries added one at a time, the table refilled whenever it would be too full, stay found by
// name through several growths, and the caller's test tells entries filed under one name apart.
TEST(NameIndexTest, FindsEveryEntryThroughGrowthAndTellsEqualNamesApart) {
  std::vector<std::string> names;
  NameIndex index;
  EXPECT_TRUE(index.empty());
  EXPECT_FALSE(index.find("A", [](uint32_t) { return true; }));
  refill_with(index, names, 0);
  EXPECT_FALSE(index.empty());
  int refills = 0;
  for (uint32_t entry = 0; entry < 200; ++entry) {
    names.push_back("NAME" + std::to_string(entry % 150));  // the last fifty repeat names
    if (index.full_for(entry + 1)) {
      refill_with(index, names, entry + 1);
      ++refills;
    } else {
      index.add(entry, names.back());
    }
  }
  EXPECT_GE(refills, 3);
  for (uint32_t entry = 0; entry < 200; ++entry) {
    const auto same = [&](uint32_t other) { return other == entry; };
    EXPECT_EQ(index.find(names[entry], same), entry);
    const auto later = [&](uint32_t other) { return other >= 150 && names[other] == names[entry]; };
    EXPECT_EQ(index.find(names[entry], later).has_value(), entry % 150 < 50) << entry;
  }
  EXPECT_FALSE(index.find("NAME150", [](uint32_t) { return true; }));
}

// A refill forgets what was filed before: an entry the owner dropped and leaves out is gone.
TEST(NameIndexTest, ARefillKeepsOnlyWhatItFiles) {
  const std::vector<std::string> names = {"KEEP", "DROP", "KEEP"};
  NameIndex index;
  refill_with(index, names, 3);
  const auto any = [](uint32_t) { return true; };
  ASSERT_EQ(index.find("DROP", any), 1u);
  index.refill(3, [&](const auto& file) {
    file(0, names[0]);
    file(2, names[2]);
  });
  EXPECT_FALSE(index.find("DROP", any));
  EXPECT_EQ(index.find("KEEP", [](uint32_t entry) { return entry == 2; }), 2u);
}

}  // namespace
}  // namespace korvelin
