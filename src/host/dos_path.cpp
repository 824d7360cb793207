#include "host/dos_path.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/dos_names.h"

namespace korvelin {

namespace {

bool is_drive_prefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && path[0] >= 'A' && path[0] <= 'Z';
}

// Resolves "." and ".." over the components of a rooted path; ".." at the root stays there.
std::string resolve_components(std::string_view drive, std::string_view rooted) {
  std::vector<std::string_view> parts;
  size_t start = 1;
  while (start <= rooted.size()) {
    size_t end = rooted.find('\\', start);
    if (end == std::string_view::npos) end = rooted.size();
    const std::string_view part = rooted.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  const bool keeps_final_backslash = rooted.size() > 1 && rooted.back() == '\\';
  std::string full(drive);
  full += '\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full += '\\';
    full += parts[i];
  }
  if (keeps_final_backslash && !parts.empty()) full += '\\';
  return full;
}

// One field of an 8.3 name, padded with blanks; `*` becomes `?` to the end of the field.
template <size_t N>
std::array<char, N> field(std::string_view text) {
  std::array<char, N> padded;
  padded.fill(' ');
  for (size_t i = 0; i < N && i < text.size(); ++i) {
    if (text[i] == '*') {
      for (size_t j = i; j < N; ++j) padded[j] = '?';
      break;
    }
    padded[i] = text[i];
  }
  return padded;
}

struct Fields {
  std::array<char, 8> name;
  std::array<char, 3> extension;
};

Fields fields_of(std::string_view text) {
  // "." and ".." are names without an extension.
  const size_t dot = (text == "." || text == "..") ? std::string_view::npos : text.find('.');
  if (dot == std::string_view::npos) return {field<8>(text), field<3>("")};
  return {field<8>(text.substr(0, dot)), field<3>(text.substr(dot + 1))};
}

}  // namespace

std::string upper_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

namespace {

// A path that is already full: a drive, a backslash, upper-case components that are neither
// empty nor begin with a dot. Expanding it would give it back unchanged.
bool is_full_path(std::string_view path) {
  if (path.size() < 3 || !is_drive_prefix(path) || path[2] != '\\') return false;
  for (size_t i = 2; i < path.size(); ++i) {
    const char c = path[i];
    if (c >= 'a' && c <= 'z') return false;
    if (c == '\\' && i + 1 < path.size() && (path[i + 1] == '\\' || path[i + 1] == '.')) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string expand_path(FileSystem& fs, std::string_view given) {
  // The paths of found archives are full already: the common case takes no work.
  if (is_full_path(given)) return std::string(given);
  // DOS names are upper case; so is a drive letter typed in lower case.
  const std::string upper = upper_case(given);
  std::string_view path = upper;
  char drive = fs.current_drive();
  if (is_drive_prefix(path)) {
    drive = path[0];
    path.remove_prefix(2);
  }
  std::string rooted;
  if (!path.empty() && path[0] == '\\') {
    rooted = path;
  } else {
    // The drive's current directory, "C:\ARCS" or "C:\", without its drive.
    rooted = fs.current_directory(drive).substr(2);
    if (rooted.back() != '\\') rooted += '\\';
    rooted += path;
  }
  return resolve_components(std::string(1, drive) + ":", rooted);
}

std::string without_empty_extension(std::string name) {
  if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.pop_back();
  return name;
}

PathParts path_parts(std::string_view path) {
  // Only the colon of a drive prefix ends a directory. Anywhere else a colon is a byte of a name
  // (one that no DOS name has), so that the directory of a full path always ends in a backslash.
  const size_t last = path.find_last_of('\\');
  const size_t name_start = last != std::string_view::npos ? last + 1
                            : is_drive_prefix(path)        ? 2
                                                           : 0;
  const std::string_view rest = path.substr(name_start);
  const size_t dot = rest.find('.');
  PathParts parts;
  parts.directory = path.substr(0, name_start);
  parts.name = rest.substr(0, dot);
  if (dot != std::string_view::npos) parts.extension = rest.substr(dot);
  return parts;
}

SplitPath split_path(std::string_view path) {
  const PathParts parts = path_parts(path);
  return {std::string(parts.directory), std::string(parts.name), std::string(parts.extension)};
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  return WildcardPattern(pattern).matches(name);
}

namespace {

// Whether `text`, as one field of an 8.3 name padded with blanks, fits the field `pattern`, of
// which only the first `fixed` bytes are not `?`, without the padded copy: a search matches every
// name of a folder.
template <size_t N>
bool text_matches(const std::array<char, N>& pattern, size_t fixed, std::string_view text) {
  for (size_t i = 0; i < fixed; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    // A `*` in the text is `?` to the end of its field, which only `?` matches.
    if (c == '*') return false;
    if (pattern[i] != '?' &&
        static_cast<char>(matched_case(static_cast<uint8_t>(c))) != pattern[i]) {
      return false;
    }
  }
  return true;
}

// The field's bytes in the case that matching compares, `?` where any byte matches; how many
// bytes up to its last that is not `?`.
template <size_t N>
uint8_t compared_field(const std::array<char, N>& field, std::array<char, N>& compared) {
  uint8_t fixed = 0;
  for (size_t i = 0; i < N; ++i) {
    compared[i] =
        field[i] == '?' ? '?' : static_cast<char>(matched_case(static_cast<uint8_t>(field[i])));
    if (field[i] != '?') fixed = static_cast<uint8_t>(i + 1);
  }
  return fixed;
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern) {
  const Fields fields = fields_of(pattern);
  name_fixed_ = compared_field(fields.name, name_);
  extension_fixed_ = compared_field(fields.extension, extension_);
}

bool WildcardPattern::matches(std::string_view name) const {
  // "." and ".." are names without an extension.
  const size_t dot = (name == "." || name == "..") ? std::string_view::npos : name.find('.');
  if (dot == std::string_view::npos) {
    return text_matches(name_, name_fixed_, name) && text_matches(extension_, extension_fixed_, "");
  }
  return text_matches(name_, name_fixed_, name.substr(0, dot)) &&
         text_matches(extension_, extension_fixed_, name.substr(dot + 1));
}

}  // namespace korvelin
