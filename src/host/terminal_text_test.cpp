#include "host/terminal_text.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

TEST(TerminalTextTest, ControlBytesShowAsGlyphsExceptTheLineEnd) {
  struct Case {
    std::string_view bytes;
    std::string_view utf8;
    std::string_view ascii;
  };
  const Case cases[] = {
      {"DOCS.ARC\r\n", "DOCS.ARC\r\n", "DOCS.ARC\r\n"},
      {"NAME\a.TXT\r\n", "NAME•.TXT\r\n", "NAME?.TXT\r\n"},  // a bell in a name
      {"A\x1b[2JB", "A←[2JB", "A?[2JB"},
      {"x\ry\nz\tw", "x♪y◙z○w", "x?y?z?w"},
      {"\x7f\x01", "⌂☺", "??"},
      {"\xDB\xDB\xDB T \xF0", "███ T ≡", "??? T ?"},
      {"\r\r\n", "♪\r\n", "?\r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts with fresh states, since a CR held from one case would show up in the next.
    TerminalText utf8{true};
    TerminalText ascii{false};
    EXPECT_EQ(terminal_text(utf8, c.bytes) + terminal_text_end(utf8), c.utf8) << c.bytes;
    EXPECT_EQ(terminal_text(ascii, c.bytes) + terminal_text_end(ascii), c.ascii) << c.bytes;
  }
}

// For Linux tools a letter that a typed word kept in UTF-8 shows as typed; a pair whose UTF-8
// has a byte of its own is two code page 437 characters, and a terminal in DOS text shows both
// as bytes.
TEST(TerminalTextTest, ALetterKeptInUtf8ShowsAsTypedForLinuxTools) {
  const std::string_view bytes = "\x9AN\xC3\x8F \xC3\x9C\r\n";
  TerminalText linux{true, false, true};
  EXPECT_EQ(terminal_text(linux, bytes), "ÜNÏ ├£\n");
  TerminalText dos{true};
  EXPECT_EQ(terminal_text(dos, bytes), "ÜN├Å ├£\r\n");
}

TEST(TerminalTextTest, CrAndLfInSeparateWritesStayALineEnd) {
  TerminalText state{true};
  EXPECT_EQ(terminal_text(state, "line\r"), "line");
  EXPECT_EQ(terminal_text(state, "\nnext\r"), "\r\nnext");
  EXPECT_EQ(terminal_text(state, "x"), "♪x");
  EXPECT_EQ(terminal_text(state, "end\r"), "end");
  EXPECT_EQ(terminal_text_end(state), "♪");
  // The call before gave out the held CR and cleared it, so it shows only once.
  EXPECT_EQ(terminal_text_end(state), "");
}

// Text for Linux tools: the same translation, with LF alone for every line end, also one split
// between two writes; a lone LF inside a name still shows as its glyph.
TEST(TerminalTextTest, LinuxLineEndsAreLineFeedsAlone) {
  TerminalText state{.utf8 = true, .lf_line_ends = true};
  EXPECT_EQ(terminal_text(state,
                          "\x81"
                          "BER\r\nA\nB\a\r"),
            "\xC3\xBC"
            "BER\nA◙B•");
  EXPECT_EQ(terminal_text(state, "\nnext\r\n"), "\nnext\n");
}

}  // namespace
}  // namespace korvelin
