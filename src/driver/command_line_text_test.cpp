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
      {"\xE2\x82\xAC.ARC", "\xE2\x82\xAC.ARC"},  // € has no byte: the word stays
      {"\xC4.ARC", "\xC4.ARC"},                  // not UTF-8: the word stays
      {"", ""},
  };
  for (const auto& [word, text] : cases) EXPECT_EQ(command_line_text(word), text) << word;
}

}  // namespace
}  // namespace korvelin
