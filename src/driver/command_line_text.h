#pragma once
// The words of a Linux command line in the DOS view's character set, and back for the notes.

#include <string>
#include <string_view>

namespace korvelin {

/// `word` in code page 437: in well-formed UTF-8 every character that code page 437 has becomes
/// its byte (so a name typed as "Ä.ARC" finds the file the DOS view calls that), and one that it
/// lacks keeps its UTF-8 bytes; a word that is no well-formed UTF-8 stays byte for byte.
[[nodiscard]] std::string command_line_text(std::string_view word);

/// Text made from typed words (code page 437, as command_line_text gives it) as a note or a
/// Linux line shows it, in UTF-8: a letter kept in UTF-8 because code page 437 lacks it shows as
/// that letter, every other byte as its code page 437 character.
[[nodiscard]] std::string typed_text_shown(std::string_view text);

}  // namespace korvelin
