#pragma once
// The three number texts of reports and listings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvelin {

/// Room enough for any text below: "-2147,483,648" is 13 characters.
inline constexpr size_t kNumberTextRoom = 16;

/// Decimal with commas before the last three and the last six digits ("2147,483,647").
std::string comma_text(int32_t value);
/// Decimal with a leading zero for a single digit ("07", "123").
std::string two_digit_text(uint16_t value);
/// Upper-case hexadecimal with an even number of digits ("05", "0ABC"); empty for 0.
std::string hex_text(uint16_t value);
/// `text` with spaces in front up to `width` characters; a longer text stays whole.
std::string right_aligned(std::string_view text, size_t width);
/// `text` with spaces after it up to `width` characters, but at least `minimum` of them.
std::string left_aligned(std::string_view text, size_t width, size_t minimum = 0);

// The same texts written in place at `out`, which has kNumberTextRoom bytes free; each returns
// the end of what it wrote. A listing line is put together with these without building a
// string for every number.
char* put_comma_text(char* out, int32_t value);
char* put_hex_text(char* out, uint16_t value);

namespace number_text_detail {
/// "00" to "99", two bytes each: the fields of a date and a time, and the digits of small numbers.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
char* put_wide_two_digit_text(char* out, uint16_t value);
char* put_wide_decimal(char* out, int64_t value);
}  // namespace number_text_detail

// Inline, as a listing line holds a dozen of these: the fields of a date and a time are every
// one of them below 100.
inline char* put_two_digit_text(char* out, uint16_t value) {
  if (value >= 100) return number_text_detail::put_wide_two_digit_text(out, value);
  const char* pair = number_text_detail::kDigitPairs + size_t{2} * value;
  out[0] = pair[0];
  out[1] = pair[1];
  return out + 2;
}

/// Plain decimal, as std::to_string writes it; `out` has 24 bytes free.
inline char* put_decimal(char* out, int64_t value) {
  // Methods and percentages: nearly every number of a listing line is below 100.
  if (value < 0 || value >= 100) return number_text_detail::put_wide_decimal(out, value);
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  return put_two_digit_text(out, static_cast<uint16_t>(value));
}

}  // namespace korvelin
