/*
 * Checks both search rules against fixed answers: search_parts row by row from a table of names,
 * masks and places, and mask_admits by direct calls with chosen bits.
 */
#include "host/search_rules.h"

#include <gtest/gtest.h>

#include "host/dos.h"

namespace korvelin {
namespace {

TEST(SearchRules, PartsOfASearch) {
  struct Case {
    const char* name;
    uint8_t mask;
    bool at_root;
    SearchParts parts;  // label, label only, exact, dots
  };
  // The first two rows differ only in the place, which swaps the label for the dots. Off the root,
  // a mask of the label bit alone still sets label_only, but not label.
  const Case cases[] = {
      {"*.*", kAttrAll, true, {true, false, false, false}},
      {"*.*", kAttrAll, false, {false, false, false, true}},
      {"*.*", kAttrVolumeLabel, true, {true, true, false, false}},
      {"*.*", kAttrVolumeLabel, false, {false, true, false, false}},
      {"*.ARC", 0, false, {false, false, false, false}},
      {"A?.ARC", kAttrDirectory, false, {false, false, false, true}},
      {"A.ARC", kAttrAll, false, {false, false, true, false}},
      {"A.ARC", kAttrAll, true, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    const SearchParts parts = search_parts(c.name, c.mask, c.at_root);
    // The rows share the same checks, so a failure needs this text to tell which one broke.
    SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask) +
                 (c.at_root ? " at the root" : ""));
    EXPECT_EQ(parts.label, c.parts.label);
    EXPECT_EQ(parts.label_only, c.parts.label_only);
    EXPECT_EQ(parts.exact, c.parts.exact);
    EXPECT_EQ(parts.dots, c.parts.dots);
  }
}

TEST(SearchRules, AMaskAdmitsNormalEntriesAndThoseWhoseSpecialBitsItHolds) {
  EXPECT_TRUE(mask_admits(0, kAttrArchive | kAttrReadOnly));
  EXPECT_FALSE(mask_admits(0, kAttrArchive | kAttrHidden));
  // Holding one special bit is not enough when the entry has two.
  EXPECT_FALSE(mask_admits(kAttrHidden, kAttrHidden | kAttrSystem));
  EXPECT_TRUE(mask_admits(kAttrHidden | kAttrSystem, kAttrHidden | kAttrSystem));
  // The label bit does not stand in for the directory bit.
  EXPECT_FALSE(mask_admits(kAttrVolumeLabel, kAttrDirectory));
  EXPECT_TRUE(mask_admits(kAttrDirectory, kAttrDirectory));
}

}  // namespace
}  // namespace korvelin
