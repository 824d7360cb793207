#pragma once
// The /V question of both duplicate jobs.

#include "support/host_services.h"

namespace korvelin {

/// Writes " -- Delete file?  (Y or N) ", leaving the line open, makes sure it is on standard
/// output, and reads one key: true for "y" or "Y" only. Without a terminal to answer it ends the
/// run with a fatal error instead.
[[nodiscard]] bool ask_delete(Host& host);

}  // namespace korvelin
