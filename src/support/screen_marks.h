#pragma once
// The marks the jobs draw around their reports, in code page 437.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvelin {

/// A rule of `width` horizontal box lines, as under a table's head.
[[nodiscard]] inline std::string rule_line(size_t width) {
  return std::string(width, '\xC4');
}

/// The notice of a /T run: `text` between two bars of three full blocks.
[[nodiscard]] inline std::string test_banner(std::string_view text) {
  return "\xDB\xDB\xDB " + std::string(text) + " \xDB\xDB\xDB";
}

}  // namespace korvelin
