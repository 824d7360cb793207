#include "host/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelin {
namespace {

// Entries added one at a time through several growths of the table stay found by name, and
// the caller's test tells entries filed under one name apart.
TEST(NameIndexTest, FindsEveryEntryThroughGrowthAndTellsEqualNamesApart) {
  std::vector<std::string> names;
  NameIndex index;
  EXPECT_FALSE(index.find("A", [](uint32_t) { return true; }));
  const auto name_of = [&](uint32_t entry) {
    return std::optional<std::string_view>(names[entry]);
  };
  index.rebuild(0, name_of);
  for (uint32_t entry = 0; entry < 200; ++entry) {
    names.push_back("NAME" + std::to_string(entry % 150));  // the last fifty repeat names
    index.insert(entry, names.back(), entry + 1, name_of);
  }
  for (uint32_t entry = 0; entry < 200; ++entry) {
    const auto same = [&](uint32_t other) { return other == entry; };
    EXPECT_EQ(index.find(names[entry], same), entry);
    const auto later = [&](uint32_t other) { return other >= 150 && names[other] == names[entry]; };
    EXPECT_EQ(index.find(names[entry], later).has_value(), entry % 150 < 50) << entry;
  }
  EXPECT_FALSE(index.find("NAME150", [](uint32_t) { return true; }));
}

TEST(NameIndexTest, RebuildLeavesOutEntriesWithoutAName) {
  const std::vector<std::string> names = {"KEEP", "DROP", "KEEP"};
  NameIndex index;
  index.rebuild(3, [&](uint32_t entry) {
    return names[entry] == "DROP" ? std::nullopt : std::optional<std::string_view>(names[entry]);
  });
  const auto any = [](uint32_t) { return true; };
  EXPECT_FALSE(index.find("DROP", any));
  EXPECT_EQ(index.find("KEEP", [](uint32_t entry) { return entry == 2; }), 2u);
}

}  // namespace
}  // namespace korvelin
