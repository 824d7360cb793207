#pragma once
// Match lists: directory search results kept sorted by path followed by name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "support/host_services.h"

namespace korvelin {

/// One file or directory found by a search.
struct MatchEntry {
  std::string path;        ///< the directory holding the entry, ending in a backslash
  std::string name;        ///< the entry's name; empty for an entry that stands for a directory
  uint8_t attributes = 0;
  uint32_t date_time = 0;
  int32_t size = 0;
};

/// Entries in ascending order of path followed by name (unsigned bytes, the shorter key first);
/// an entry with the key of entries already there goes after them.
using MatchList = std::vector<MatchEntry>;

/// Searches `directory` for `pattern` with `mask`; with `recursive`, the whole tree below it,
/// the directory's own entry first.
[[nodiscard]] MatchList build_match_list(Host& host, std::string_view directory,
                                         std::string_view pattern, uint8_t mask, bool recursive);

}  // namespace korvelin
