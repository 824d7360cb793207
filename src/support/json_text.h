#pragma once
// Texts as JSON strings (RFC 8259), for the rows that Linux tools read.

#include <string>
#include <string_view>

namespace korvelin {

/// Appends code page 437 `text` to `out` as a JSON string in UTF-8, quotes included: `"` and `\`
/// escaped, control characters and DEL as \u00XX.
void append_json_cp437(std::string& out, std::string_view text);

/// Appends host bytes to `out` as a JSON string: UTF-8 kept, a byte that starts no well-formed
/// character as U+FFFD, escapes as for append_json_cp437.
void append_json_host(std::string& out, std::string_view bytes);

}  // namespace korvelin
