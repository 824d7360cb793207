#pragma once
// What a search finds when only names and kinds are wanted, back to back in
// one buffer: a folder of a collection can hold a hundred thousand archives,
// and a node per entry would cost more than the names themselves. A name that
// a directory's listing holds already is not copied: the entry tells where it
// lies in the listing's buffer, which it keeps alive.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin {

class FoundNames {
 public:
  /// Adds an entry: a DOS name of at most 254 bytes and its attribute bits.
  void add(std::string_view name, uint8_t attributes) {
    bytes_ += static_cast<char>(attributes);
    bytes_ += static_cast<char>(name.size());
    bytes_ += name;
  }
  /// Adds an entry whose DOS name lies at `place` of `block`, the byte before it holding its
  /// length: bytes that stay as they are for as long as the block lives, though more may be
  /// appended to it.
  void add_shared(const std::shared_ptr<const std::string>& block, uint32_t place,
                  uint8_t attributes) {
    if (blocks_.empty() || blocks_.back().bytes != block) blocks_.push_back({end(), block});
    bytes_ += static_cast<char>(attributes);
    bytes_ += static_cast<char>(kShared);
    char at[sizeof place];
    std::memcpy(at, &place, sizeof place);
    bytes_.append(at, sizeof place);
  }
  /// Where the next entry goes; also where the entries from here on start.
  [[nodiscard]] size_t end() const { return bytes_.size(); }
  /// The entry after the one at `at`.
  [[nodiscard]] size_t next(size_t at) const {
    const auto size = static_cast<uint8_t>(bytes_[at + 1]);
    return at + (size == kShared ? kSharedEntry : 2 + size);
  }
  [[nodiscard]] std::string_view name(size_t at) const {
    const char* entry = bytes_.data() + at;
    const auto size = static_cast<uint8_t>(entry[1]);
    if (size != kShared) return {entry + 2, size};
    return shared_name(entry, *block_of(at));
  }
  [[nodiscard]] uint8_t attributes(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }
  /// Asks the processor for the entry at `at`, to be read soon.
  void prefetch_entry(size_t at) const { __builtin_prefetch(bytes_.data() + at); }
  /// Asks the processor for the name of the entry at `at`, whose own bytes were asked for before.
  void prefetch_name(size_t at) const {
    const char* entry = bytes_.data() + at;
    if (static_cast<uint8_t>(entry[1]) != kShared) return;
    uint32_t place = 0;
    std::memcpy(&place, entry + 2, sizeof place);
    __builtin_prefetch(block_of(at)->data() + place - 1);
  }
  /// Keeps, of the entries from `from` on, those that `keep(name, attributes)` accepts, in order.
  template <typename Keep>
  void keep_if(size_t from, Keep keep) {
    // The blocks of the entries from `from` on start where their first entry kept goes.
    auto block = std::lower_bound(blocks_.begin(), blocks_.end(), from,
                                  [](const Block& b, size_t place) { return b.start < place; });
    const auto first_moved = block;
    const std::string* current = block == blocks_.begin() ? nullptr : std::prev(block)->bytes.get();
    size_t to = from;
    for (size_t at = from; at < bytes_.size();) {
      for (; block != blocks_.end() && block->start <= at; ++block) {
        block->start = to;
        current = block->bytes.get();
      }
      const size_t after = next(at);
      if (keep(name_in(at, current), attributes(at))) {
        std::memmove(bytes_.data() + to, bytes_.data() + at, after - at);
        to += after - at;
      }
      at = after;
    }
    for (; block != blocks_.end(); ++block) block->start = to;
    bytes_.resize(to);
    // A block left without entries is let go: it may hold a whole listing.
    const auto kept_from = first_moved - blocks_.begin();
    for (auto b = static_cast<size_t>(kept_from); b < blocks_.size();) {
      const size_t ends = b + 1 < blocks_.size() ? blocks_[b + 1].start : bytes_.size();
      if (blocks_[b].start == ends) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
      } else {
        ++b;
      }
    }
  }
  /// Room for `more` bytes of entries without growing again.
  void reserve_more(size_t more) { bytes_.reserve(bytes_.size() + more); }
  /// Room for `count` more entries whose names lie in blocks.
  void reserve_shared(size_t count) { reserve_more(count * kSharedEntry); }
  /// Gives back the room that no entry uses.
  void shrink() { bytes_.shrink_to_fit(); }
  /// How many entries there are from `from` on when their names all lie in one block, so that
  /// every entry is of one size; else 0.
  [[nodiscard]] size_t shared_count_from(size_t from) const {
    if (blocks_.empty() || blocks_.back().start > from) return 0;
    size_t count = 0;
    for (size_t at = from; at < bytes_.size(); at += kSharedEntry, ++count) {
      if (static_cast<uint8_t>(bytes_[at + 1]) != kShared) return 0;
    }
    return count;
  }
  /// The place of the `index`-th entry from `from` on, where every entry is shared.
  [[nodiscard]] static size_t shared_place(size_t from, size_t index) {
    return from + index * kSharedEntry;
  }
  /// Puts the entries from `from` on, whose names all lie in one block (shared_count_from), in
  /// the order that `compare` (negative, zero or positive) gives their names, where they lie: no
  /// table of their places is needed. Entries of equal names keep the order they were added in.
  template <typename Compare>
  void sort_shared(size_t from, Compare compare) {
    struct Entry {
      char bytes[kSharedEntry];
    };
    static_assert(sizeof(Entry) == kSharedEntry && alignof(Entry) == 1);
    const std::string& block = *blocks_.back().bytes;
    const auto place = [](const Entry& e) {
      uint32_t at = 0;
      std::memcpy(&at, e.bytes + 2, sizeof at);
      return at;
    };
    // The entries were added in the order of their places in the block.
    auto* first = reinterpret_cast<Entry*>(bytes_.data() + from);
    std::sort(first, first + (bytes_.size() - from) / kSharedEntry,
              [&](const Entry& a, const Entry& b) {
                const int order = compare(shared_name(a.bytes, block), shared_name(b.bytes, block));
                return order < 0 || (order == 0 && place(a) < place(b));
              });
  }

 private:
  static constexpr uint8_t kShared = 255;  // the length byte of an entry whose name lies in a block
  static constexpr size_t kSharedEntry = 2 + sizeof(uint32_t);

  /// The entries from `start` on whose names lie in `bytes`, up to the next block's start.
  struct Block {
    size_t start;
    std::shared_ptr<const std::string> bytes;
  };

  /// The name of the entry at `at`, whose name lies in `block` when it is shared.
  [[nodiscard]] std::string_view name_in(size_t at, const std::string* block) const {
    const char* entry = bytes_.data() + at;
    const auto size = static_cast<uint8_t>(entry[1]);
    if (size != kShared) return {entry + 2, size};
    return shared_name(entry, *block);
  }

  [[nodiscard]] static std::string_view shared_name(const char* entry, const std::string& block) {
    uint32_t place = 0;
    std::memcpy(&place, entry + 2, sizeof place);
    return {block.data() + place, static_cast<uint8_t>(block[place - 1])};
  }

  [[nodiscard]] const std::shared_ptr<const std::string>& block_of(size_t at) const {
    // Most searches fill one block: the last one is the likeliest.
    const Block& last = blocks_.back();
    if (last.start <= at) return last.bytes;
    const auto block =
        std::upper_bound(blocks_.begin(), blocks_.end(), at,
                         [](size_t place, const Block& b) { return place < b.start; });
    return std::prev(block)->bytes;
  }

  // Per entry: attributes, name length, name; or attributes, 255, place in a block.
  std::string bytes_;
  std::vector<Block> blocks_;  // in ascending order of `start`
};

}  // namespace korvelin
