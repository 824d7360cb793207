#include "driver/command_line_text.h"

#include <algorithm>
#include <optional>

#include "host/cp437.h"

namespace korvelin {

namespace {

bool is_utf8(std::string_view word) {
  for (std::string_view rest = word; !rest.empty();) {
    if (!take_utf8(rest)) return false;
  }
  return true;
}

}  // namespace

std::string command_line_text(std::string_view word) {
  if (!is_utf8(word)) return std::string(word);
  // Decoded once: a letter that the DOS view cannot hold keeps the bytes the host has it in,
  // and is shown as that letter again (typed_text_shown), never as two code page 437 ones.
  std::string text;
  for (std::string_view rest = word; !rest.empty();) {
    const std::string_view before = rest;
    const char32_t character = take_utf8(rest).value_or(0);
    const std::optional<uint8_t> byte = cp437_byte(character);
    if (byte) {
      text += static_cast<char>(*byte);
    } else {
      text += before.substr(0, before.size() - rest.size());
    }
  }
  return text;
}

std::string typed_text_shown(std::string_view text) {
  std::string shown;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t kept = utf8_letter_without_byte(rest);
    shown += kept > 0 ? std::string(rest.substr(0, kept)) : cp437_to_utf8(rest.substr(0, 1));
    rest.remove_prefix(std::max<size_t>(kept, 1));
  }
  return shown;
}

}  // namespace korvelin
