#pragma once

#include <cstdint>
#include <span>

#include "arc/archive_trailer.h"
#include "arc/catalogue.h"
#include "host/file.h"

namespace korvelin {

/// Fills `bytes` from `position` of the archive; a failing or short read ends the run as an
/// input/output failure.
void read_whole(File& archive, int64_t position, std::span<uint8_t> bytes);

/// The trailer after the end marker whose first byte stands at `marker_position`.
[[nodiscard]] ArchiveTrailer read_trailer(File& archive, int64_t file_size,
                                          int64_t marker_position);

/// The trailer after the end marker that closes the catalogue's chain of members; none when the
/// chain is not closed by one there.
[[nodiscard]] ArchiveTrailer trailer_after_members(File& archive, const Catalogue& catalogue);

}  // namespace korvelin
