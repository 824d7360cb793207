#include "arc/crc16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "unit/sample_texts.h"

namespace korvelin {
namespace {

using testing::sample_readme_text;
using testing::sample_table_text;

uint16_t crc_of(std::string_view text, uint16_t crc = kCrc16Start) {
  return crc16_update(crc, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The check words that Debian's arc wrote for the members of samples/SAMPLE.ARC, and the
// check value of this CRC for "123456789".
TEST(Crc16, MatchesTheCheckWordsThatArcWrites) {
  const struct {
    std::string text;
    uint16_t crc;
  } cases[] = {
      {"", 0x0000},
      {"123456789", 0xBB3D},
      {"hi\r\n", 0xEB48},
      {"q7#Zk!0pW@x9&Lr2$Vb", 0x8FD9},
      {"KORVELIN lists, trims, splits and de-duplicates ARC archives.\r\n", 0xA841},
      {sample_readme_text(), 0xDC56},
      {sample_table_text(), 0x6D5C},
  };
  for (const auto& c : cases) EXPECT_EQ(crc_of(c.text), c.crc) << c.text.substr(0, 20);
}

// The eight-byte steps must give what a byte at a time gives, wherever the pieces are cut.
TEST(Crc16, CarriesOverPiecesCutAnywhere) {
  const std::string text = sample_table_text().substr(0, 100);
  const uint16_t whole = crc_of(text);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(crc_of(text.substr(cut), crc_of(text.substr(0, cut))), whole) << cut;
  }
  uint16_t bytewise = kCrc16Start;
  for (const char byte : text) bytewise = crc_of(std::string(1, byte), bytewise);
  EXPECT_EQ(bytewise, whole);
}

}  // namespace
}  // namespace korvelin
