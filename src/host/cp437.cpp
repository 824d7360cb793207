/*
 * Maps code page 437 to Unicode and back, and reads and writes UTF-8 one character at a time. Two
 * tables give the characters for bytes, and the way back searches a sorted copy of the high table.
 * The text functions build on these: cp437_to_utf8 encodes through append_utf8, while
 * utf8_letter_without_byte decodes with take_utf8 and then asks cp437_byte whether the character
 * has a byte.
 */
#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvelin {

namespace {

// Glyphs of the control bytes 0 to 31 (0 is a blank).
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kDeleteGlyph = 0x2302;

// Characters of the bytes 128 to 255.
constexpr std::array<char32_t, 128> kHighCharacters = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using Reverse = std::array<std::pair<char32_t, uint8_t>, 128>;

// The high table sorted by character, for the way back.
Reverse make_reverse() {
  // Pairs sort by character first, which the binary search in cp437_byte relies on.
  Reverse reverse;
  for (size_t i = 0; i < 128; ++i) reverse[i] = {kHighCharacters[i], static_cast<uint8_t>(128 + i)};
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of a UTF-8 sequence, the bits its first byte carries and its smallest value.
struct Utf8Form {
  size_t length;
  unsigned char lead_mask;
  char32_t smallest;
};

// Tells the form from the lead byte's top bits alone. Continuation bytes (0x80 to 0xBF) and 0xF8
// upward lead nothing. 0xC0 and 0xC1 still pass here and fail later in take_utf8, against the
// smallest value.
std::optional<Utf8Form> utf8_form(unsigned char lead) {
  if (lead < 0x80) return Utf8Form{1, 0x7F, 0};
  if ((lead & 0xE0) == 0xC0) return Utf8Form{2, 0x1F, 0x80};
  if ((lead & 0xF0) == 0xE0) return Utf8Form{3, 0x0F, 0x800};
  if ((lead & 0xF8) == 0xF0) return Utf8Form{4, 0x07, 0x10000};
  return std::nullopt;
}

}  // namespace

char32_t cp437_glyph(uint8_t byte) {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte == 127) return kDeleteGlyph;
  if (byte < 128) return byte;
  return kHighCharacters[byte - 128];
}

// Not the full inverse of cp437_glyph: the glyphs of control bytes and of 127 are not in the high
// table, so U+263A gives nullopt, not 1.
std::optional<uint8_t> cp437_byte(char32_t character) {
  if (character < 128) return static_cast<uint8_t>(character);
  static const Reverse reverse = make_reverse();
  // The table's bytes start at 128, so a pair with byte 0 sorts just before the entry of the same
  // character, and lower_bound lands on that entry.
  const auto it =
      std::lower_bound(reverse.begin(), reverse.end(), std::pair{character, uint8_t{0}});
  if (it == reverse.end() || it->first != character) return std::nullopt;
  return it->second;
}

// The lead byte takes the top bits and each further byte six more: U+00E9 becomes 0xC3 (0xC0 | 3)
// and 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text) {
  // Nearly every name is plain ASCII, which both encodings hold as it is.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 128; })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 128) {
      out += c;
    } else {
      // Only high bytes are mapped. Control bytes went through unchanged above, where cp437_glyph
      // would give their pictures.
      append_utf8(out, kHighCharacters[byte - 128]);
    }
  }
  return out;
}

size_t utf8_letter_without_byte(std::string_view text) {
  // take_utf8 needs at least one byte, hence the test for empty text. No well-formed character of
  // several bytes starts below 0xC2, so ASCII ends here too.
  if (text.empty() || static_cast<uint8_t>(text[0]) < 0xC2) return 0;
  std::string_view rest = text;
  const std::optional<char32_t> character = take_utf8(rest);
  if (!character || cp437_byte(*character)) return 0;
  return text.size() - rest.size();
}

std::optional<char32_t> take_utf8(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::optional<Utf8Form> form = utf8_form(lead);
  // The length is checked before any further byte is read, so a sequence cut off at the end of the
  // text counts as malformed.
  bool good = form && text.size() >= form->length;
  char32_t value = good ? (lead & form->lead_mask) : 0;
  // For 0xC3 0xA9 the value starts at 3 and becomes 3 * 64 + 0x29 = 0xE9. The overlong 0xC0 0x80
  // gives 0, below the smallest value 0x80, and is refused.
  for (size_t i = 1; good && i < form->length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    good = is_continuation(byte);
    value = (value << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not well formed either.
  good = good && value >= form->smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  // Dropping a single byte on failure lets a caller's loop move on and try again at the very next
  // byte.
  text.remove_prefix(good ? form->length : 1);
  if (!good) return std::nullopt;
  return value;
}

}  // namespace korvelin
