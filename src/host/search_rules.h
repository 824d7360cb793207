#pragma once
// The DOS rules of a directory search, which every file system follows: which entries a mask
// admits, and which parts a search has besides the directory's own entries.

#include <cstdint>
#include <string_view>

namespace korvelin {

/// What one search reports, by its name, its mask and whether it looks in a drive's root.
struct SearchParts {
  bool label = false;       ///< the volume label, when the name matches its entry name
  bool label_only = false;  ///< the label and nothing else (a mask of the label bit alone)
  bool exact = false;       ///< no wildcard: only the entry of that very name, without dots
  bool dots = false;        ///< "." and "..", when the name matches them
};
[[nodiscard]] SearchParts search_parts(std::string_view name, uint8_t mask, bool at_root);

/// True when a search with `mask` reports an entry with `attributes`: every hidden, system and
/// directory bit of the entry must be in the mask.
[[nodiscard]] bool mask_admits(uint8_t mask, uint8_t attributes);

}  // namespace korvelin
