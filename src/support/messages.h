#pragma once
// Fatal errors and the closing notice, written on the support stream.

#include <string_view>

#include "support/host_services.h"
#include "support/run_end.h"

namespace korvelin {

/// Writes the bell, CR LF, `message`, CR LF, CR LF, also `message` and CR LF on standard error
/// when that is another file, and ends the run with exit status `status`. Under --json the
/// message and CR LF go to standard error alone.
[[noreturn]] void fatal_error(Host& host, std::string_view message, int status = kStatusFatal);
/// The same for an archive that cannot be taken (opened, recognised, held): a run that keeps
/// going passes over it.
[[noreturn]] void refuse_archive(Host& host, std::string_view message);
/// Writes CR LF, `message`, CR LF, CR LF, then sounds 560 Hz for 50 ms.
void closing_notice(Host& host, std::string_view message);

}  // namespace korvelin
