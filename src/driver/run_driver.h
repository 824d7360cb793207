#pragma once
// The run: start-up, the walk over directories and archives, the dispatch
// to one job per archive, and the end.

#include <span>
#include <string>

#include "support/host_services.h"

namespace korvelin {

/// Runs the program on `parameters` (the words after the program name) and returns the exit
/// status: 0 for every end the program brings about, the failure number otherwise.
[[nodiscard]] int run_program(Host& host, std::span<const std::string> parameters);

}  // namespace korvelin
