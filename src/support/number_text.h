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
char* put_two_digit_text(char* out, uint16_t value);
char* put_hex_text(char* out, uint16_t value);
/// Plain decimal, as std::to_string writes it; `out` has 24 bytes free.
char* put_decimal(char* out, int64_t value);

}  // namespace korvelin
