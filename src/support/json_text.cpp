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

// A character as its \u sequence, four hexadecimal digits: only characters of the first plane
// are escaped.
void append_u_escape(std::string& out, char32_t character) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(character >> shift) & 15];
}

void append_escaped_ascii(std::string& out, uint8_t byte) {
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
    return;
  }
  append_u_escape(out, byte);
}

// Characters that act on a terminal or end a line for some readers though JSON lets them stand:
// the C1 controls (CSI and OSC among them) and the line and paragraph separators.
bool escaped_beyond_ascii(char32_t character) {
  return (character >= 0x80 && character <= 0x9F) || character == 0x2028 || character == 0x2029;
}

// How many bytes from the start of `text` are plain ASCII: they go out in one append, the common
// case of a whole name or path.
size_t plain_run(std::string_view text) {
  size_t length = 0;
  while (length < text.size() && plain_ascii(static_cast<uint8_t>(text[length]))) ++length;
  return length;
}

}  // namespace

void append_json_cp437(std::string& out, std::string_view text) {
  out += '"';
  const size_t plain = plain_run(text);
  out.append(text.substr(0, plain));
  for (const char c : text.substr(plain)) {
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
    if (const size_t plain = plain_run(bytes); plain != 0) {
      out.append(bytes.substr(0, plain));
      bytes.remove_prefix(plain);
    } else if (byte < 128) {
      append_escaped_ascii(out, byte);
      bytes.remove_prefix(1);
    } else {
      const char32_t character = take_utf8(bytes).value_or(kReplacement);
      if (escaped_beyond_ascii(character)) {
        append_u_escape(out, character);
      } else {
        append_utf8(out, character);
      }
    }
  }
  out += '"';
}

}  // namespace korvelin
