#pragma once
// The ARC member header and the catalogue of one archive.

#include <array>
#include <cstdint>

#include "support/fixed_text.h"

namespace korvelin {

/// Size of every member header; the end marker is a header whose method is 0.
inline constexpr int kHeaderSize = 29;
inline constexpr uint8_t kMarker = 0x1A;
/// Most members one archive may hold.
inline constexpr int kCatalogueLimit = 1024;

/// The 29-byte member header, decoded field by field (little-endian).
struct ArcHeader {
  uint8_t marker = 0;
  uint8_t method = 0;
  std::array<uint8_t, 13> name{};  ///< ended by the first NUL
  int32_t compressed_size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t crc = 0;
  int32_t uncompressed_size = 0;
};

/// One member of the current archive.
struct CatalogueEntry {
  int32_t header_offset = 0;  ///< position of the member's header (its 0x1A byte)
  FixedText<12> name;         ///< name bytes before the first NUL, as stored
  uint8_t method = 0;
  int32_t stored_length = 0;  ///< compressed size + 29: every byte the member occupies
  int32_t uncompressed_size = 0;
  double ratio = 0;        ///< stored_length / uncompressed_size
  uint32_t date_time = 0;  ///< date in the high 16 bits, time in the low 16
  uint16_t crc = 0;
  uint16_t mark = 0;  ///< output group or deletion mark set by the jobs
};

/// The byte after the member's data, as its header tells: the header's compressed size is
/// `stored_length` less 29 in 32-bit unsigned arithmetic (where adding the 29 wrapped), and the
/// sum is made in 64 bits, so that no size near 2^31 or 2^32 seems to fit the file.
[[nodiscard]] inline int64_t member_end(const CatalogueEntry& entry) {
  const uint32_t compressed = static_cast<uint32_t>(entry.stored_length) - uint32_t{kHeaderSize};
  return int64_t{entry.header_offset} + kHeaderSize + int64_t{compressed};
}

/// The members of one archive, entries numbered 1 to count (entries[0] is unused).
struct Catalogue {
  std::array<CatalogueEntry, kCatalogueLimit + 1> entries{};
  uint16_t count = 0;
  int64_t file_size = 0;  ///< the archive's size when it was scanned

  CatalogueEntry& operator[](int number) { return entries[number]; }
  const CatalogueEntry& operator[](int number) const { return entries[number]; }
};

}  // namespace korvelin
