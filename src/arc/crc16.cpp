#include "arc/crc16.h"

#include <array>
#include <cstddef>

namespace korvelin {

namespace {

constexpr uint16_t kPolynomial = 0xA001;  // 0x8005 with its bits in reverse order

// kTables[0][b] is the check word of the byte b alone; kTables[k][b] is that of b followed by k
// zero bytes, so that eight bytes can be taken in one step: the file comparison reads every
// byte of every duplicate, and a byte at a time would cost more than reading them.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
    tables[0][byte] = static_cast<uint16_t>(crc);
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const uint16_t previous = tables[k - 1][byte];
      tables[k][byte] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr Tables kTables = make_tables();

uint16_t update_byte(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF]);
}

}  // namespace

uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes) {
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    // The register meets the first two bytes of the eight; the rest pass through it after.
    const uint8_t* p = bytes.data() + at;
    const auto low = static_cast<uint16_t>(crc ^ (p[0] | p[1] << 8));
    crc = static_cast<uint16_t>(kTables[7][low & 0xFF] ^ kTables[6][low >> 8] ^ kTables[5][p[2]] ^
                                kTables[4][p[3]] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^
                                kTables[1][p[6]] ^ kTables[0][p[7]]);
  }
  for (; at < bytes.size(); ++at) crc = update_byte(crc, bytes[at]);
  return crc;
}

}  // namespace korvelin
