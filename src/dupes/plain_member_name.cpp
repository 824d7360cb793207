#include "dupes/plain_member_name.h"

#include <algorithm>

namespace korvelin {

namespace {

// A separator or a drive colon would reach another directory; a wildcard would make one
// lookup stand for many names; a control character is no part of any DOS name.
bool is_unsafe_byte(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code < 32 || byte == '\\' || byte == '/' || byte == ':' || byte == '*' || byte == '?';
}

}  // namespace

bool is_plain_member_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), is_unsafe_byte);
}

}  // namespace korvelin
