#pragma once
// What a search finds when only names and kinds are wanted, back to back in
// one buffer: a folder of a collection can hold a hundred thousand archives,
// and a node per entry would cost more than the names themselves.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvelin {

class FoundNames {
 public:
  /// Adds an entry: a DOS name of at most 255 bytes and its attribute bits.
  void add(std::string_view name, uint8_t attributes) {
    bytes_ += static_cast<char>(attributes);
    bytes_ += static_cast<char>(name.size());
    bytes_ += name;
  }
  /// Where the next entry goes; also where the entries from here on start.
  [[nodiscard]] size_t end() const { return bytes_.size(); }
  /// The entry after the one at `at`.
  [[nodiscard]] size_t next(size_t at) const {
    return at + 2 + static_cast<uint8_t>(bytes_[at + 1]);
  }
  [[nodiscard]] std::string_view name(size_t at) const {
    return std::string_view(bytes_).substr(at + 2, static_cast<uint8_t>(bytes_[at + 1]));
  }
  [[nodiscard]] uint8_t attributes(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }
  /// Keeps, of the entries from `from` on, those that `keep(name, attributes)` accepts, in order.
  template <typename Keep>
  void keep_if(size_t from, Keep keep) {
    size_t to = from;
    for (size_t at = from; at < bytes_.size();) {
      const size_t after = next(at);
      if (keep(name(at), attributes(at))) {
        std::memmove(bytes_.data() + to, bytes_.data() + at, after - at);
        to += after - at;
      }
      at = after;
    }
    bytes_.resize(to);
  }
  /// Room for `more` bytes of entries without growing again.
  void reserve_more(size_t more) { bytes_.reserve(bytes_.size() + more); }
  /// Gives back the room that no entry uses.
  void shrink() { bytes_.shrink_to_fit(); }

 private:
  std::string bytes_;  // per entry: attributes, name length, name
};

}  // namespace korvelin
