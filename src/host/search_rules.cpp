/*
 * Works out from a search's name, mask and place which parts it has, and whether an entry's
 * attributes pass the mask.
 */
#include "host/search_rules.h"

#include "host/dos.h"
#include "host/dos_path.h"

namespace korvelin {

SearchParts search_parts(std::string_view name, uint8_t mask, bool at_root) {
  SearchParts parts;
  parts.label = at_root && (mask & kAttrVolumeLabel) != 0;
  parts.label_only = mask == kAttrVolumeLabel;
  parts.exact = !has_wildcard(name);
  // A drive's root has no "." or "..".
  parts.dots = !parts.exact && !at_root && (mask & kAttrDirectory) != 0;
  return parts;
}

bool mask_admits(uint8_t mask, uint8_t attributes) {
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  // Leaves the special bits that the mask lacks: an entry with hidden and system against a mask of
  // hidden leaves system, so it is refused.
  return (attributes & kSpecial & ~mask) == 0;
}

}  // namespace korvelin
