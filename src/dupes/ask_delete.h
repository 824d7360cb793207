#pragma once
// The /V question of both duplicate jobs.

#include "support/host_services.h"

namespace korvelin {

/// Writes " -- Delete file?  (Y or N) ", leaving the line open, makes sure it is on standard
/// output, and reads one key: true for "y" or "Y" only.
[[nodiscard]] bool ask_delete(Host& host);

}  // namespace korvelin
