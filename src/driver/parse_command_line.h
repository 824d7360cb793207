#pragma once
// Turning the words of the command line into the option set.

#include <span>
#include <string>
#include <string_view>

#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// `text` cut to 79 characters, with a to z upper-cased; every other byte stays.
[[nodiscard]] std::string upper_case_text(std::string_view text);

/// The options of `parameters` (the words after the program name, as the shell gave them). Ends
/// the run with the usage screen (no parameters, ?, H, --help: status 0; a letter or a "--" word
/// that is no option: status 2), the version line (--version), or a fatal error (a word with a
/// blank: status 2; a size after P that cannot be read or represented, a path too long for DOS).
[[nodiscard]] OptionSet parse_command_line(Host& host, std::span<const std::string> parameters);

/// The template parameter of `parameters` in code page 437 as it was typed ("arcs/DOCS.ARC"),
/// before it is expanded and cut to 8.3; empty when there is none.
[[nodiscard]] std::string template_word(std::span<const std::string> parameters);

}  // namespace korvelin
