#pragma once
// Code page 437, the character set of the DOS view, and its mapping to
// Unicode and UTF-8 (the host's names and the terminal).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin {

/// The character that code page 437 shows for `byte`, the glyphs of 1 to 31 and 127 included
/// (0 shows as a blank).
[[nodiscard]] char32_t cp437_glyph(uint8_t byte);

/// The code page 437 byte of a Unicode character as text: 0 to 127 as themselves, 128 to 255
/// from the table; nullopt when code page 437 has no such character.
[[nodiscard]] std::optional<uint8_t> cp437_byte(char32_t character);

/// Code page 437 text as UTF-8: bytes below 128 stay, the others become their characters.
[[nodiscard]] std::string cp437_to_utf8(std::string_view text);

/// Appends `character` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t character);

/// How many bytes at the start of `text` are one well-formed UTF-8 character that code page 437
/// lacks ("Ï", kept in UTF-8 in a typed word); 0 when they are none.
[[nodiscard]] size_t utf8_letter_without_byte(std::string_view text);

/// Decodes one UTF-8 character at the start of `text` (which must not be empty) and removes it.
/// A byte that starts no well-formed character is removed alone and gives nullopt.
[[nodiscard]] std::optional<char32_t> take_utf8(std::string_view& text);

}  // namespace korvelin
