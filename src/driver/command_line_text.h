#pragma once
// The words of a Linux command line in the DOS view's character set.

#include <string>
#include <string_view>

namespace korvelin {

/// `word` in code page 437: well-formed UTF-8 whose every character code page 437 has becomes
/// those bytes (so a name typed as "Ä.ARC" finds the file the DOS view calls that); any other
/// word stays byte for byte.
[[nodiscard]] std::string command_line_text(std::string_view word);

}  // namespace korvelin
