/*
 * Checks the number texts on values chosen around the points where the digit count or the layout
 * changes. The string functions are compared with literal texts, put_decimal with the result of
 * std::to_string.
 */
#include "support/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace korvelin {
namespace {

TEST(NumberText, CommaTextPutsAtMostTwoCommas) {
  const std::pair<int32_t, std::string> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {12345678, "12,345,678"},
      {2147483647, "2147,483,647"},
      {-5, "-5"},
      {-5122, "-5,122"},
      {-1024002, "-1,024,002"},
      // Ten digits and a sign are 13 characters: none of them is dropped.
      {-1000000000, "-1000,000,000"},
      {std::numeric_limits<int32_t>::min(), "-2147,483,648"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(comma_text(value), text) << value;
}

TEST(NumberText, TwoDigitTextPadsSingleDigits) {
  // 9 and 10 lie on either side of the zero padding, and 65535 is the largest value the type
  // holds.
  const std::pair<uint16_t, std::string> cases[] = {
      {0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {123, "123"}, {65535, "65535"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(two_digit_text(value), text) << value;
}

TEST(NumberText, HexTextHasAnEvenNumberOfDigits) {
  const std::pair<uint16_t, std::string> cases[] = {
      {0, ""}, {5, "05"}, {0x1A, "1A"}, {0xABC, "0ABC"}, {0x1234, "1234"}, {65535, "FFFF"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(hex_text(value), text) << value;
}

TEST(NumberText, DecimalsWrittenInPlaceAreThoseOfToString) {
  // 999 and 1000 lie on either side of the limit of put_decimal's short path; negative values go
  // to std::to_chars.
  for (const int64_t value :
       {int64_t{0}, int64_t{7}, int64_t{10}, int64_t{99}, int64_t{100}, int64_t{999}, int64_t{1000},
        int64_t{-1}, int64_t{-999}, std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max()}) {
    char room[24];
    // The text has no terminating null, so the string is built from the start of the buffer and
    // the returned end.
    EXPECT_EQ(std::string(room, put_decimal(room, value)), std::to_string(value)) << value;
  }
}

}  // namespace
}  // namespace korvelin
