#pragma once
// Match lists: directory search results kept sorted by path followed by name.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "support/fixed_text.h"
#include "support/host_services.h"

namespace korvelin {

/// One file or directory found by a search. `path` points into the text kept by the list that
/// holds the entry, so that thousands of entries of one directory share one copy of it.
struct MatchEntry {
  std::string_view path;  ///< the directory holding the entry, ending in a backslash
  FixedText<12> name;     ///< the entry's name; empty for an entry that stands for a directory
  uint8_t attributes = 0;
  uint32_t date_time = 0;
  int32_t size = 0;
};

/// The entry's path followed by its name.
[[nodiscard]] std::string full_name(const MatchEntry& entry);

/// Entries in ascending order of path followed by name (unsigned bytes, the shorter key first);
/// an entry with the key of entries already there goes after them. The list owns the paths its
/// entries point at, so it moves but is never copied.
class MatchList {
 public:
  MatchList() = default;
  MatchList(MatchList&&) = default;
  MatchList& operator=(MatchList&&) = default;
  MatchList(const MatchList&) = delete;
  MatchList& operator=(const MatchList&) = delete;

  /// Keeps a copy of `path` for the life of the list and returns a view of it.
  std::string_view keep_path(std::string_view path) { return paths_.emplace_back(path); }

  std::vector<MatchEntry> entries;

  [[nodiscard]] auto begin() const { return entries.begin(); }
  [[nodiscard]] auto end() const { return entries.end(); }
  [[nodiscard]] size_t size() const { return entries.size(); }
  [[nodiscard]] bool empty() const { return entries.empty(); }
  [[nodiscard]] const MatchEntry& operator[](size_t index) const { return entries[index]; }

 private:
  std::deque<std::string> paths_;  // a deque never moves what it holds
};

/// True when the key (path followed by name) of `a` is greater than or equal to that of `b`.
[[nodiscard]] bool key_not_less(const MatchEntry& a, const MatchEntry& b);

/// Copies name (at most 12 characters), attributes, date and time, and size of a search result.
void fill_match_entry(MatchEntry& entry, const DirEntry& found);

/// Puts the entries of `list` from index `first` on into their places by key; each goes after
/// the entries of equal key that were there before it, as if inserted one by one in turn.
void insert_sorted(MatchList& list, size_t first);

/// Searches `directory` for `pattern` with `mask` and appends what it takes to `list` in the
/// order found; with `recursive`, then the same for each subdirectory, in order of path.
void collect_matches(Host& host, std::string_view directory, std::string_view pattern, uint8_t mask,
                     bool recursive, MatchList& list);

/// Searches `directory` for `pattern` with `mask`; with `recursive`, the whole tree below it,
/// the directory's own entry first.
[[nodiscard]] MatchList build_match_list(Host& host, std::string_view directory,
                                         std::string_view pattern, uint8_t mask, bool recursive);

}  // namespace korvelin
