#pragma once
// The POSIX implementations of the host services.

#include <memory>

#include "host/console.h"
#include "host/file_system.h"

namespace korvelin {

/// Fills standard input, output and error with /dev/null where the program was started with
/// them closed, before anything else is opened. Standard output held read-only still fails every
/// write, as a closed one would.
void keep_standard_descriptors_taken();
/// The file system with drives mapped from KORVELIN_DRIVE_<LETTER> (C: is / by default).
[[nodiscard]] std::unique_ptr<FileSystem> make_posix_file_system();
/// Standard output (fd 1) and the controlling terminal (/dev/tty) as the screen and keyboard.
[[nodiscard]] std::unique_ptr<Console> make_posix_console();

}  // namespace korvelin
