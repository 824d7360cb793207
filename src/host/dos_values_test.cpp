/*
 * Checks the packed date layout and its clamps, the size cap, and label conversion. Expected
 * values are mostly built from shifts or written out, so a changed bit layout fails here.
 */
#include "host/dos_values.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

TEST(DosValuesTest, PackedDateAndTimeWithClamps) {
  // 7 March 1989, 09:05:07: seconds halved and truncated.
  EXPECT_EQ(pack_date_time({1989, 3, 7, 9, 5, 7}),
            ((9u << 9 | 3u << 5 | 7u) << 16) | (9u << 11 | 5u << 5 | 3u));
  // Clamping replaces the whole time, not just the year: the clock bits are zero although 23:59:59
  // went in.
  EXPECT_EQ(pack_date_time({1979, 12, 31, 23, 59, 59}), (0u << 9 | 1u << 5 | 1u) << 16);
  EXPECT_EQ(pack_date_time({2108, 1, 1, 0, 0, 0}),
            ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u));
  // Second 59 halves to 29, as does the 58 of the upper clamp, so both pack alike.
  EXPECT_EQ(pack_date_time({2107, 12, 31, 23, 59, 59}), pack_date_time({2108, 6, 1, 0, 0, 0}));
}

TEST(DosValuesTest, SizesAndFreeSpaceAreCappedNotWrapped) {
  EXPECT_EQ(cap_dos_size(0), 0);
  EXPECT_EQ(cap_dos_size(2147483646), 2147483646);
  // One past the largest int32_t, which a plain cast would turn negative.
  EXPECT_EQ(cap_dos_size(2147483648ull), 2147483647);
  EXPECT_EQ(cap_dos_size(1ull << 40), 2147483647);
}

TEST(DosValuesTest, VolumeLabels) {
  EXPECT_EQ(volume_label(""), std::nullopt);
  EXPECT_EQ(volume_label("backup"), "BACKUP");
  EXPECT_EQ(volume_label("music collection"), "MUSIC COLLE");
  // The two-byte ü becomes the single byte 0x81, and the euro sign, which the code page lacks,
  // becomes '_'.
  EXPECT_EQ(volume_label("für€"), "F\x81R_");
  EXPECT_EQ(label_entry_name("BACKUP"), "BACKUP");
  EXPECT_EQ(label_entry_name("DISK0001"), "DISK0001");
  EXPECT_EQ(label_entry_name("MUSIC COLLE"), "MUSIC CO.LLE");
}

// Neither clamps nor halves, unlike pack_date_time, so it can build impossible fields; two_seconds
// is the stored value, where 30 means second 60.
uint32_t packed(int year, int month, int day, int hour, int minute, int two_seconds) {
  const auto date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<uint32_t>((hour << 11) | (minute << 5) | two_seconds);
  return (date << 16) | time;
}

TEST(DosValuesTest, PackedFieldsUnpackOnlyAsARealDateAndTime) {
  const std::optional<LocalTime> first = unpack_date_time(packed(1989, 3, 7, 9, 5, 5));
  ASSERT_TRUE(first);
  // The round trip is exact because unpacked seconds are even.
  EXPECT_EQ(pack_date_time(*first), packed(1989, 3, 7, 9, 5, 5));
  EXPECT_EQ(first->second, 10);
  // 2000 is a leap year and 2100 is not, being divisible by 100 but not by 400. The final 0 fails
  // because its month and day are both 0.
  const std::pair<uint32_t, bool> cases[] = {
      {packed(1980, 1, 1, 0, 0, 0), true},
      {packed(2107, 12, 31, 23, 59, 29), true},
      {packed(2000, 2, 29, 12, 0, 0), true},
      {packed(2100, 2, 29, 12, 0, 0), false},
      {packed(1990, 2, 30, 0, 0, 0), false},
      {packed(1990, 4, 31, 0, 0, 0), false},
      {packed(1990, 0, 1, 0, 0, 0), false},
      {packed(1990, 13, 1, 0, 0, 0), false},
      {packed(1990, 1, 0, 0, 0, 0), false},
      {packed(1990, 1, 1, 24, 0, 0), false},
      {packed(1990, 1, 1, 0, 60, 0), false},
      {packed(1990, 1, 1, 0, 0, 30), false},
      {0, false},
  };
  for (const auto& [value, real] : cases) {
    EXPECT_EQ(unpack_date_time(value).has_value(), real) << std::hex << value;
  }
}

}  // namespace
}  // namespace korvelin
