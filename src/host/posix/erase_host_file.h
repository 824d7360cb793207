#pragma once
// The removal of a host file's name.

#include <string>

#include "host/file.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// Removes the entry `name` of `directory`; when `expected` is given, only while the name leads
/// (through a link) to that file, and kNameTaken otherwise.
[[nodiscard]] int erase_host_file(const DirectoryHandle& directory, const std::string& name,
                                  const FileId* expected = nullptr);

}  // namespace korvelin
