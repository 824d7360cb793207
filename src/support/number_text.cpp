#include "support/number_text.h"

namespace korvelin {

std::string comma_text(int32_t value) {
  const int64_t wide = value;  // -2,147,483,648 has no positive 32-bit counterpart
  std::string digits = std::to_string(wide < 0 ? -wide : wide);
  // Only two commas: a ten-digit value keeps four digits before the first one.
  if (digits.size() > 6) digits.insert(digits.size() - 6, ",");
  if (digits.size() > 3) digits.insert(digits.size() - 3, ",");
  return wide < 0 ? "-" + digits : digits;
}

std::string two_digit_text(uint16_t value) {
  std::string digits = std::to_string(value);
  return digits.size() == 1 ? "0" + digits : digits;
}

std::string hex_text(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned rest = value; rest != 0; rest >>= 4) text.insert(text.begin(), kDigits[rest & 15]);
  if (text.size() % 2 == 1) text.insert(text.begin(), '0');
  return text;
}

std::string right_aligned(std::string_view text, size_t width) {
  std::string result(text.size() < width ? width - text.size() : 0, ' ');
  result.append(text);
  return result;
}

std::string left_aligned(std::string_view text, size_t width, size_t minimum) {
  std::string result(text);
  const size_t pad = text.size() < width ? width - text.size() : 0;
  result.append(pad < minimum ? minimum : pad, ' ');
  return result;
}

}  // namespace korvelin
