#pragma once

#include <string>
#include <string_view>

namespace korvelin {

/// `name` with every character that cannot stand in a DOS file name (control characters, blank,
/// " * + , / : ; < = > ? [ \ ] |) replaced by "_", so that a name taken from an archive member
/// always names a file in the output directory itself. Other bytes, lower case included, stay.
[[nodiscard]] std::string safe_output_name(std::string_view name);

}  // namespace korvelin
