#pragma once
// A text of at most N single-byte characters held in place, for records
// whose sizes the format fixes. A longer text is cut to N.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvelin {

/// Copies `n` bytes from `from` to `to` (which do not overlap), `n` at most `Most`. Names and
/// paths are short: up to 64 bytes go as two moves of a fixed size each (overlapping in the
/// middle), with no call and no string instruction, whose start costs more than the copy of a name.
template <size_t Most = SIZE_MAX>
inline void copy_short(char* to, const char* from, size_t n) {
  if (Most > 64 && n > 64) {
    std::memcpy(to, from, n);
  } else if (Most >= 32 && n >= 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (Most >= 16 && n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (Most >= 8 && n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (Most >= 4 && n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

template <size_t N>
class FixedText {
 public:
  FixedText() = default;
  FixedText(std::string_view text) { assign(text); }  // NOLINT: implicit by design

  void assign(std::string_view text) {
    length_ = static_cast<uint8_t>(std::min(text.size(), N));
    copy_short(bytes_.data(), text.data(), length_);
  }
  /// Adds `text` at the end, as much of it as fits.
  void append(std::string_view text) {
    const size_t n = std::min(text.size(), N - length_);
    copy_short(bytes_.data() + length_, text.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
  }
  template <size_t M>
  void append(const FixedText<M>& text) {
    const size_t n = std::min(text.size(), N - length_);
    copy_short<M>(bytes_.data() + length_, text.view().data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
  }
  [[nodiscard]] std::string_view view() const { return {bytes_.data(), length_}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] size_t size() const { return length_; }
  [[nodiscard]] bool empty() const { return length_ == 0; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design
  friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }

 private:
  std::array<char, N> bytes_{};
  uint8_t length_ = 0;
};

/// `text` cut to at most `limit` characters.
inline std::string_view cut(std::string_view text, size_t limit) {
  return text.substr(0, std::min(text.size(), limit));
}

/// Text limits of the DOS view.
inline constexpr size_t kPathLimit = 79;       ///< a file name with its directory
inline constexpr size_t kDirectoryLimit = 67;  ///< a full directory path ending in a backslash
inline constexpr size_t kNameLimit = 12;       ///< a member or file name
inline constexpr size_t kMessageLimit = 255;

}  // namespace korvelin
