#pragma once
// The usage screen.

#include "support/host_services.h"

namespace korvelin {

/// Writes the bell and the usage screen on the main stream and ends the run with exit status 0.
[[noreturn]] void show_usage(Host& host);

}  // namespace korvelin
