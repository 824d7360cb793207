#pragma once
// Match lists: directory search results kept sorted by path followed by name.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/found_names.h"
#include "support/fixed_text.h"
#include "support/host_services.h"

namespace korvelin {

/// One file or directory found by a search, as the list that holds it gives it out. `path` points
/// into the text kept by the list, so that thousands of entries of one directory share one copy.
struct MatchEntry {
  std::string_view path;  ///< the directory holding the entry, ending in a backslash
  FixedText<12> name;     ///< the entry's name; empty for an entry that stands for a directory
  uint8_t attributes = 0;
};

/// The entry's path followed by its name.
[[nodiscard]] std::string full_name(const MatchEntry& entry);

/// Entries in ascending DOS order (compare_dos_names) of path followed by name;
/// an entry with the key of entries already there goes after them. A folder of a collection can
/// hold a hundred thousand archives, so the names lie back to back in one buffer, each path is
/// kept once for the entries of its directory, and the order is a list of places in the buffer:
/// about 16 bytes an entry. The list moves but is never copied.
class MatchList {
 public:
  MatchList() = default;
  MatchList(MatchList&&) = default;
  MatchList& operator=(MatchList&&) = default;
  MatchList(const MatchList&) = delete;
  MatchList& operator=(const MatchList&) = delete;

  /// Adds an entry at the end (out of order until insert_sorted puts it in its place).
  void add(std::string_view path, std::string_view name, uint8_t attributes);

  class Iterator {
   public:
    Iterator(const MatchList& list, size_t index) : list_(&list), index_(index) {}
    MatchEntry operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const MatchList* list_;
    size_t index_;
  };

  [[nodiscard]] Iterator begin() const { return {*this, 0}; }
  [[nodiscard]] Iterator end() const { return {*this, size()}; }
  [[nodiscard]] size_t size() const { return in_place_ ? in_place_count_ : order_.size(); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] MatchEntry operator[](size_t index) const;
  /// Asks the processor for the entries from index `first` to before `end`, to be read soon: in
  /// name order they lie all over the memory of a large folder's search.
  void prefetch(size_t first, size_t end) const;

 private:
  friend void insert_sorted(MatchList& list, size_t first);
  friend void collect_matches(Host& host, std::string_view directory, std::string_view pattern,
                              uint8_t mask, bool recursive, MatchList& list);

  /// The entries from place `first` in `names_` on lie in the directory `paths_[path]`.
  struct Run {
    uint32_t first;
    uint32_t path;
  };
  /// The entries added from place `first` on belong to `path`.
  void note_path(size_t first, std::string_view path);
  /// Lists the entries added from place `first` on, in the order added.
  void take_from(size_t first);
  [[nodiscard]] uint32_t path_number(uint32_t place) const;
  [[nodiscard]] std::string_view path_at(uint32_t place) const;
  [[nodiscard]] int compare(uint32_t a, uint32_t b) const;
  /// The place in `names_` of the entry at `index` of the list.
  [[nodiscard]] uint32_t place(size_t index) const {
    return in_place_ ? static_cast<uint32_t>(FoundNames::shared_place(0, index)) : order_[index];
  }

  std::deque<std::string> paths_;  // a deque never moves what it holds
  std::vector<Run> runs_;          // in ascending order of `first`
  FoundNames names_;
  std::vector<uint32_t> order_;  // places of the entries in `names_`, in list order
  // A very large folder's entries, all of one size, are sorted where they lie in `names_`, and
  // `order_` stays empty: its four bytes an entry would add two thirds to the list.
  bool in_place_ = false;
  size_t in_place_count_ = 0;
};

/// True when the key (path followed by name) of `a` is greater than or equal to that of `b`.
[[nodiscard]] bool key_not_less(const MatchEntry& a, const MatchEntry& b);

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
