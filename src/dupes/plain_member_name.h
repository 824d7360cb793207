#pragma once
// Member names come from the archive, so they are untrusted: only a plain
// name is ever used as a file name.

#include <string_view>

namespace korvelin {

/// True when `name` can be used as a file name inside one directory: not empty, not "." or
/// "..", and free of "\", "/", ":", "*", "?" and control characters.
[[nodiscard]] bool is_plain_member_name(std::string_view name);

}  // namespace korvelin
