#pragma once
// What goes to a terminal in place of the program's code page 437 bytes, so
// that nothing read from an archive or a file name can act on the terminal.

#include <string>
#include <string_view>

namespace korvelin {

/// The translation state carried from one write to the next.
struct TerminalText {
  bool utf8 = true;           ///< the terminal's character set is UTF-8
  bool pending_cr = false;    ///< the last write ended in a CR that may start a line end
  bool lf_line_ends = false;  ///< a line end is shown as LF alone, as Linux tools expect
};

/// `bytes` as the terminal is to show them: CR LF as it is (LF alone with `lf_line_ends`), every
/// other control byte (below 32, and 127, BEL among them) as its code page 437 glyph and bytes 128
/// to 255 as their characters, in UTF-8; without UTF-8, '?' for every byte that is not printable
/// ASCII. With `lf_line_ends` in UTF-8, a well-formed UTF-8 character that code page 437 lacks
/// (a letter of a typed word that the DOS view kept in UTF-8) is shown as that character. A CR
/// at the end is held back in `state` until the next call shows whether an LF follows.
[[nodiscard]] std::string terminal_text(TerminalText& state, std::string_view bytes);

/// What a CR still held back shows as, once no LF can follow it; empty when none is held.
[[nodiscard]] std::string terminal_text_end(TerminalText& state);

}  // namespace korvelin
