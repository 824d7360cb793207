#include "driver/command_line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace korvelin {
namespace {

TEST(CommandLineText, Utf8BecomesCodePage437WhenEveryCharacterHasAByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\ARCS\\*.ARC", "C:\\ARCS\\*.ARC"},
      {"\xC3\x84.ARC", "\x8E.ARC"},              // Ä
      {"\xCE\xB1\xC3\x9F", "\xE0\xE1"},          // α ß
      {"\xE2\x82\xAC.ARC", "\xE2\x82\xAC.ARC"},  // € has no byte: it stays as typed
      {"\xC3\x9CN\xC3\x8F", "\x9AN\xC3\x8F"},    // ÜNÏ: Ü has a byte, Ï keeps its own
      {"\xC4.ARC", "\xC4.ARC"},                  // not UTF-8: the word stays
      {"", ""},
  };
  for (const auto& [word, text] : cases) EXPECT_EQ(command_line_text(word), text) << word;
}

// What the notes show of such a word: each letter as typed, once.
TEST(CommandLineText, AKeptLetterIsShownAsTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\\x9AN\xC3\x8F", "C:\\\xC3\x9CN\xC3\x8F"},  // ÜNÏ
      {"\xC3\x9C", "\xE2\x94\x9C\xC2\xA3"},            // Ü has a byte: these are two, ├£
      {"\xC3", "\xE2\x94\x9C"},                        // a byte alone, ├
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(typed_text_shown(text), shown) << text;
}

}  // namespace
}  // namespace korvelin
