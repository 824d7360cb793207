#pragma once
// Pure DOS path rules: expansion to a full path, splitting, wildcards.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace korvelin {

/// `path` as a full path in upper case: drive letter, the drive's current directory when the
/// path does not start at the root, "." and ".." resolved. A final backslash stays.
[[nodiscard]] std::string expand_path(FileSystem& fs, std::string_view path);

/// A full path split into directory (through the last backslash, or the colon of a bare drive
/// prefix such as "C:"), name (to the first dot) and extension (from that dot on). No parts are
/// cut here.
struct SplitPath {
  std::string directory;
  std::string name;
  std::string extension;
};
[[nodiscard]] SplitPath split_path(std::string_view path);
/// The same parts as views into `path`.
struct PathParts {
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
};
[[nodiscard]] PathParts path_parts(std::string_view path);

/// True when `name` matches the DOS `pattern`, field by field over the 8-character name and the
/// 3-character extension: `*` fills the rest of its field with `?`, `?` also matches padding.
[[nodiscard]] bool wildcard_match(std::string_view pattern, std::string_view name);

/// A DOS pattern read once, for the names of a whole folder: matches() answers as
/// wildcard_match(pattern, name) does.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  [[nodiscard]] bool matches(std::string_view name) const;

 private:
  std::array<char, 8> name_;
  std::array<char, 3> extension_;
  uint8_t name_fixed_ = 0;  // bytes of each field up to its last that is not `?`
  uint8_t extension_fixed_ = 0;
};

/// `name` without a final dot that has no extension after it: "X." names the file X, as in DOS.
/// "." and ".." stay as they are.
[[nodiscard]] std::string without_empty_extension(std::string name);

/// True when `text` holds a wildcard.
[[nodiscard]] inline bool has_wildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

/// Upper-cases a to z; every other byte stays.
[[nodiscard]] std::string upper_case(std::string_view text);

}  // namespace korvelin
