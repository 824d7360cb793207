#pragma once
// The usage screen.

#include "support/host_services.h"

namespace korvelin {

/// Writes the bell and the usage screen on the main stream and ends the run with `status`: 0 when
/// the screen was asked for, 2 when it stands for a parameter not understood.
[[noreturn]] void show_usage(Host& host, int status);

}  // namespace korvelin
