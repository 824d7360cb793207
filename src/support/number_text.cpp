/*
 * Turns numbers into text by writing digits into the caller's buffer and returning the end, so
 * that calls can be chained. The string forms run the same writers on a local buffer through
 * text_of. The number_text_detail functions take the values that the header's inline writers pass
 * on, those outside 0 to 99.
 */
#include "support/number_text.h"

#include <charconv>
#include <cstring>

namespace korvelin {

namespace {

template <typename Put, typename Value>
std::string text_of(Put put, Value value) {
  char room[kNumberTextRoom];
  // The writers add no terminating zero; the returned end alone gives the length.
  return std::string(room, put(room, value));
}

}  // namespace

char* number_text_detail::put_wide_decimal(char* out, int64_t value) {
  // Sizes: most are below 100,000, and a number below 1,000 is a digit and a pair.
  if (value >= 100 && value < 1000) {
    // 305 gives '3' here, then the pair "05".
    const auto small = static_cast<unsigned>(value);
    *out++ = static_cast<char>('0' + small / 100);
    return put_two_digit_text(out, static_cast<uint16_t>(small % 100));
  }
  // The longest 64-bit value takes 20 characters with its sign, so 24 bytes cannot run out.
  return std::to_chars(out, out + 24, value).ptr;
}

char* put_comma_text(char* out, int32_t value) {
  const int64_t wide = value;  // -2,147,483,648 has no positive 32-bit counterpart
  if (wide < 0) *out++ = '-';
  char digits[10];
  const auto n =
      static_cast<size_t>(std::to_chars(digits, digits + 10, wide < 0 ? -wide : wide).ptr - digits);
  // Only two commas: a ten-digit value keeps four digits before the first one.
  size_t from = 0;
  // For 1234567, n is 7: the first pass writes "1,", the second "234,", and the copy after the
  // loop "567".
  for (const size_t group : {size_t{6}, size_t{3}}) {
    if (n <= group) continue;
    std::memcpy(out, digits + from, n - group - from);
    out += n - group - from;
    *out++ = ',';
    from = n - group;
  }
  std::memcpy(out, digits + from, n - from);
  return out + (n - from);
}

char* number_text_detail::put_wide_two_digit_text(char* out, uint16_t value) {
  return std::to_chars(out, out + 5, value).ptr;
}

char* put_hex_text(char* out, uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Two digits per byte, from the highest byte that is not 0.
  if (value > 0xFF) {
    *out++ = kDigits[value >> 12];
    *out++ = kDigits[(value >> 8) & 15];
  }
  if (value != 0) {
    *out++ = kDigits[(value >> 4) & 15];
    *out++ = kDigits[value & 15];
  }
  return out;
}

std::string comma_text(int32_t value) {
  return text_of(put_comma_text, value);
}

std::string two_digit_text(uint16_t value) {
  return text_of(put_two_digit_text, value);
}

std::string hex_text(uint16_t value) {
  return text_of(put_hex_text, value);
}

std::string right_aligned(std::string_view text, size_t width) {
  // The sizes are unsigned, so the test keeps a longer text from wrapping round to a huge count.
  std::string result(text.size() < width ? width - text.size() : 0, ' ');
  result.append(text);
  return result;
}

std::string left_aligned(std::string_view text, size_t width, size_t minimum) {
  std::string result(text);
  const size_t pad = text.size() < width ? width - text.size() : 0;
  // With a minimum of 1, a text that fills the width still gets one space and so ends past the
  // column.
  result.append(pad < minimum ? minimum : pad, ' ');
  return result;
}

}  // namespace korvelin
