#include "support/comma_text_wide.h"

#include <limits>

#include "support/number_text.h"

namespace korvelin {

std::string comma_text_wide(int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return comma_text(static_cast<int32_t>(value));
  }
  // Beyond 32 bits only by way of damaged headers; still only two commas, as for 32 bits.
  const bool negative = value < 0;
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  digits.insert(digits.size() - 6, ",");
  digits.insert(digits.size() - 3, ",");
  return negative ? "-" + digits : digits;
}

}  // namespace korvelin
