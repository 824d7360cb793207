#include "support/json_text.h"

#include <cstdint>
#include <optional>

#include "host/cp437.h"

namespace korvelin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Printable ASCII but for the two characters that JSON escapes: the common case, copied as is.
bool plain_ascii(uint8_t byte) {
  return byte >= 32 && byte < 127 && byte != '"' && byte != '\\';
}

void append_escaped_ascii(std::string& out, uint8_t byte) {
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
    return;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\u00";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

void append_json_cp437(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (plain_ascii(byte)) {
      out += c;
    } else if (byte < 128) {
      append_escaped_ascii(out, byte);
    } else {
      append_utf8(out, cp437_glyph(byte));
    }
  }
  out += '"';
}

void append_json_host(std::string& out, std::string_view bytes) {
  out += '"';
  while (!bytes.empty()) {
    const auto byte = static_cast<uint8_t>(bytes[0]);
    if (plain_ascii(byte)) {
      out += bytes[0];
      bytes.remove_prefix(1);
    } else if (byte < 128) {
      append_escaped_ascii(out, byte);
      bytes.remove_prefix(1);
    } else {
      const std::optional<char32_t> character = take_utf8(bytes);
      append_utf8(out, character.value_or(kReplacement));
    }
  }
  out += '"';
}

}  // namespace korvelin
