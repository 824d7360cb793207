/*
 * Checks the code page 437 tables in both directions and the UTF-8 decoder on good and malformed
 * input.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

TEST(Cp437Test, EveryHighByteComesBackFromItsCharacter) {
  for (int byte = 128; byte < 256; ++byte) {
    // The round trip also shows that no character stands twice in the high table, since the search
    // could return only one of its bytes.
    const std::optional<uint8_t> back = cp437_byte(cp437_glyph(static_cast<uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_FALSE(cp437_byte(U'€').has_value());
  EXPECT_EQ(cp437_byte(U'a'), uint8_t{'a'});
}

TEST(Cp437Test, GlyphsAndUtf8) {
  EXPECT_EQ(cp437_glyph(1), U'☺');
  EXPECT_EQ(cp437_glyph(27), U'←');
  EXPECT_EQ(cp437_glyph(127), U'⌂');
  // \340 is code page 437 0xE0, the alpha.
  EXPECT_EQ(cp437_to_utf8("PROG.\34001"), "PROG.α01");
  EXPECT_EQ(cp437_to_utf8("\xDB\xC4\xF0\x01"), "█─≡\x01");
}

TEST(Cp437Test, TakeUtf8RefusesMalformedSequencesByteByByte) {
  struct Case {
    std::string_view text;
    std::optional<char32_t> first;
    size_t left;
  };
  // `left` tells how much was consumed: a good sequence goes whole, a bad one loses one byte, so
  // "\xED\xA0\x80" leaves 2.
  const Case cases[] = {
      {"\xCE\xB1x", U'α', 1},             // two bytes
      {"\xF0\x9F\x98\x80", 0x1F600, 0},   // four bytes
      {"\xC0\xAF", std::nullopt, 1},      // overlong '/'
      {"\xED\xA0\x80", std::nullopt, 2},  // surrogate
      {"\xE2\x82", std::nullopt, 1},      // cut short
      {"\xFF", std::nullopt, 0},
      {"\x80z", std::nullopt, 1},  // lone continuation
  };
  for (const Case& c : cases) {
    // A copy, because take_utf8 shortens the view it is given.
    std::string_view text = c.text;
    EXPECT_EQ(take_utf8(text), c.first) << c.text;
    EXPECT_EQ(text.size(), c.left) << c.text;
  }
}

}  // namespace
}  // namespace korvelin
