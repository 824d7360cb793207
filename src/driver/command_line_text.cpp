/*
 * Builds the converted text one character at a time and drops it at the first failure, so the
 * caller never gets a half-converted word.
 */
#include "driver/command_line_text.h"

#include <optional>

#include "host/cp437.h"

namespace korvelin {

std::string command_line_text(std::string_view word) {
  std::string text;
  for (std::string_view rest = word; !rest.empty();) {
    const std::optional<char32_t> character = take_utf8(rest);
    const std::optional<uint8_t> byte = character ? cp437_byte(*character) : std::nullopt;
    if (!byte) return std::string(word);
    text += static_cast<char>(*byte);
  }
  return text;
}

}  // namespace korvelin
