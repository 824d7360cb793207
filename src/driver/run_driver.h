#pragma once
// The run: start-up, the walk over directories and archives, the dispatch
// to one job per archive, and the end.

#include <span>
#include <string>

#include "support/host_services.h"

namespace korvelin {

/// Runs the program on `parameters` (the words after the program name) and returns the exit
/// status: 0 for a normal end or the usage screen asked for, 1 after a fatal error, 2 after the
/// usage screen for a parameter not understood, 141 when the reader of standard output has
/// gone, and the failure's number for an unhandled input/output failure.
[[nodiscard]] int run_program(Host& host, std::span<const std::string> parameters);

}  // namespace korvelin
