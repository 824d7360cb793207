#pragma once
// Decoding of the 29-byte member header and the catalogue entry made from it.

#include <array>
#include <cstdint>

#include "arc/catalogue.h"

namespace korvelin {

/// The raw bytes of one member header as read from an archive.
using HeaderBytes = std::array<uint8_t, kHeaderSize>;

/// Decodes `bytes` field by field (little-endian); nothing is checked here.
[[nodiscard]] ArcHeader decode_header(const HeaderBytes& bytes);

/// The catalogue entry of the member whose header `header` stands at `header_offset`.
[[nodiscard]] CatalogueEntry catalogue_entry(const ArcHeader& header, int32_t header_offset);

}  // namespace korvelin
