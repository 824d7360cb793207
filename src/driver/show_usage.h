#pragma once
// The usage screen.

#include <string_view>

#include "support/host_services.h"

namespace korvelin {

/// Writes the bell and the usage screen on the main stream and ends the run with `status`: 0 when
/// the screen was asked for, 2 when it stands for a parameter not understood. `after` (UTF-8,
/// LF line ends) follows the screen as it is.
[[noreturn]] void show_usage(Host& host, int status, std::string_view after = {});

/// Writes the note "korvelin: " and `why` (UTF-8) on standard error, then shows the usage screen
/// for a parameter not understood (status 2).
[[noreturn]] void show_usage_for(Host& host, std::string_view why);

}  // namespace korvelin
