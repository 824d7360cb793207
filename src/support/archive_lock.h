#pragma once
// Holding an archive against other runs from its scan to the end of its job, and holding a
// directory while new files are written into it.

#include <memory>
#include <string_view>

#include "host/file.h"
#include "host/file_system.h"
#include "support/host_services.h"
#include "support/open_file.h"

namespace korvelin {

/// Opens the archive `name` for `use` and locks it (`shared` to read it, `exclusive` to change it)
/// for as long as the file given back stays open, or ends the run with "Error -- ARC file " + name
/// + " is in use by another run" when another run holds it.
[[nodiscard]] std::unique_ptr<File> lock_archive(Host& host, std::string_view name, LockKind kind,
                                                 ArchiveUse use);

/// Holds the directory `directory` ("C:\OUT\") for this run, waiting for another run to let it
/// go, and saying so on standard error once the wait has lasted a second. Returns 0 or the
/// failure number.
[[nodiscard]] int wait_for_directory(Host& host, std::string_view directory,
                                     std::unique_ptr<DirectoryLock>& lock);

/// The same, ending the run as an input/output failure when the directory cannot be held.
[[nodiscard]] std::unique_ptr<DirectoryLock> lock_output_directory(Host& host,
                                                                   std::string_view directory);

}  // namespace korvelin
