#pragma once
// What a rewrite that keeps some members writes after the new end marker: the archive's own
// comments and those of the kept members, renumbered or moved to their new places.

#include <cstdint>
#include <vector>

#include "arc/archive_trailer.h"
#include "arc/catalogue.h"

namespace korvelin {

/// One piece of the new trailer: `bytes` as they are, then `source_length` bytes of the old
/// archive from `source_offset`.
struct TrailerPiece {
  std::vector<uint8_t> bytes{};
  int64_t source_offset = 0;
  int64_t source_length = 0;
};

struct TrailerPlan {
  /// False when the old trailer is in a form that cannot be rewritten without a guess: the
  /// archive must then stay as it is.
  bool rewritable = true;
  std::vector<TrailerPiece> pieces{};  ///< empty when there is nothing to keep
  int64_t size = 0;                    ///< every byte the pieces write
};

/// The trailer of the archive that holds the members whose mark is 0, in catalogue order,
/// whose end marker ends at `new_start`.
[[nodiscard]] TrailerPlan plan_trailer_rewrite(const ArchiveTrailer& trailer,
                                               const Catalogue& catalogue, int64_t new_start);

}  // namespace korvelin
