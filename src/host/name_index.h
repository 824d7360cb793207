#pragma once
// An index of entry numbers (or places) by name, for tables whose entries keep their names
// themselves: open addressing with linear probing over entry numbers plus one (0 is a free
// cell), four bytes a cell. The owner says what an entry's name is and which entries are present;
// entries are never taken out one by one, the owner skips those it has dropped and refills now and
// then.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"

namespace korvelin {

class NameIndex {
 public:
  /// Whether the index has not been built yet.
  [[nodiscard]] bool empty() const { return cells_.empty(); }

  /// Files the entries that `for_each(file)` gives as `file(entry, name)`, `count` of them at
  /// most, in a table at most four fifths full.
  template <class ForEach>
  void refill(uint32_t count, ForEach for_each) {
    cells_.assign(std::bit_ceil(std::max<size_t>(8, size_t{count} * 5 / 4 + 1)), 0);
    for_each([this](uint32_t entry, std::string_view name) { file(entry, name); });
  }

  /// Whether a table of `count` entries would be too full: it is to be refilled instead.
  [[nodiscard]] bool full_for(uint32_t count) const {
    return 5 * size_t{count} > 4 * cells_.size();
  }

  /// Files entry `index` under `name` in a table that is not full_for the entries with it.
  void add(uint32_t index, std::string_view name) { file(index, name); }

  /// The first entry filed where `name` would be for which `is(index)` holds.
  template <class Is>
  [[nodiscard]] std::optional<uint32_t> find(std::string_view name, Is is) const {
    if (cells_.empty()) return std::nullopt;
    const size_t mask = cells_.size() - 1;
    for (size_t i = hash_of(name) & mask; cells_[i] != 0; i = (i + 1) & mask) {
      if (is(cells_[i] - 1)) return cells_[i] - 1;
    }
    return std::nullopt;
  }

 private:
  // Names that differ only in the case of a letter above 127 land in one chain, so that a lookup
  // may find a DOS name as DOS matched it (see matched_case). Nearly all names are plain ASCII.
  static size_t hash_of(std::string_view name) {
    if (!has_cased_letter(name)) return std::hash<std::string_view>{}(name);
    std::string matched(name);
    for (char& c : matched) c = static_cast<char>(matched_case(static_cast<uint8_t>(c)));
    return std::hash<std::string_view>{}(matched);
  }

  void file(uint32_t index, std::string_view name) {
    const size_t mask = cells_.size() - 1;
    size_t i = hash_of(name) & mask;
    while (cells_[i] != 0) i = (i + 1) & mask;
    cells_[i] = index + 1;
  }

  std::vector<uint32_t> cells_;
};

}  // namespace korvelin
