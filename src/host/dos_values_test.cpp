/*
 * Checks the DOS conversions at their edges, where a value is clamped, capped, cut or replaced.
 */
#include "host/dos_values.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

TEST(DosValuesTest, PackedDateAndTimeWithClamps) {
  // 7 March 1989, 09:05:07: seconds halved and truncated.
  EXPECT_EQ(pack_date_time({1989, 3, 7, 9, 5, 7}),
            ((9u << 9 | 3u << 5 | 7u) << 16) | (9u << 11 | 5u << 5 | 3u));
  EXPECT_EQ(pack_date_time({1979, 12, 31, 23, 59, 59}), (0u << 9 | 1u << 5 | 1u) << 16);
  EXPECT_EQ(pack_date_time({2108, 1, 1, 0, 0, 0}),
            ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u));
  // Both sides end in 29 for the seconds: 59 / 2 truncates to the same value as the clamp's 58 /
  // 2.
  EXPECT_EQ(pack_date_time({2107, 12, 31, 23, 59, 59}), pack_date_time({2108, 6, 1, 0, 0, 0}));
}

TEST(DosValuesTest, SizesAndFreeSpaceAreCappedNotWrapped) {
  EXPECT_EQ(cap_dos_size(0), 0);
  EXPECT_EQ(cap_dos_size(2147483646), 2147483646);
  // One past the limit: a plain cast to int32_t would turn this negative.
  EXPECT_EQ(cap_dos_size(2147483648ull), 2147483647);
  EXPECT_EQ(cap_dos_size(1ull << 40), 2147483647);
}

TEST(DosValuesTest, VolumeLabels) {
  EXPECT_EQ(volume_label(""), std::nullopt);
  EXPECT_EQ(volume_label("backup"), "BACKUP");
  EXPECT_EQ(volume_label("music collection"), "MUSIC COLLE");
  // The two UTF-8 bytes of ü become the single byte 0x81, which the a-to-z upper-casing leaves
  // alone.
  EXPECT_EQ(volume_label("für€"), "F\x81R_");
  EXPECT_EQ(label_entry_name("BACKUP"), "BACKUP");
  // Exactly eight characters still fit the name, so no dot is added.
  EXPECT_EQ(label_entry_name("DISK0001"), "DISK0001");
  EXPECT_EQ(label_entry_name("MUSIC COLLE"), "MUSIC CO.LLE");
}

}  // namespace
}  // namespace korvelin
