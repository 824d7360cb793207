#pragma once
// The program's temporary files, each under a fresh name of a form that tells those runs left
// behind.

#include <memory>
#include <string>

#include "host/file.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// Creates a new regular file in `directory` (host path `parent`) with `mode` (less the umask),
/// under a fresh name of the temporary form, without touching anything that stands there. The
/// file is locked for as long as it is open.
[[nodiscard]] int create_temporary_host_file(const DirectoryHandle& directory,
                                             const std::string& parent, unsigned mode,
                                             std::unique_ptr<File>& file);
/// Removes the files of the temporary form in `directory` that no run holds.
void remove_stale_host_temporaries(const DirectoryHandle& directory);

}  // namespace korvelin
