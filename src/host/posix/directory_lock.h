#pragma once
// The lock of a folder that a run writes and renames its new files in.

#include <memory>

#include "host/file_system.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// Takes the exclusive lock of the open directory `directory`, waiting for it, or with `wait`
/// off, kBusy at once when another holds it.
[[nodiscard]] int lock_host_directory(const DirectoryHandle& directory,
                                      std::unique_ptr<DirectoryLock>& lock, bool wait);

}  // namespace korvelin
