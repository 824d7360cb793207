#pragma once
// The check word of an ARC member: the CRC-16 of the member's original bytes that every header
// carries in its `crc` field.

#include <cstdint>
#include <span>

namespace korvelin {

/// The check word of an empty file; feed the bytes in order through `crc16_update` from here.
inline constexpr uint16_t kCrc16Start = 0;

/// `crc` carried on over `bytes` (reflected polynomial 0xA001, no final xor).
[[nodiscard]] uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes);

}  // namespace korvelin
