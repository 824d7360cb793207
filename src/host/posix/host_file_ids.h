#pragma once
// Which file a host name or an entry is.

#include <sys/stat.h>

#include <string>

#include "host/file.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// The file that the host told of as `st`.
[[nodiscard]] FileId id_of(const struct stat& st);

/// Which file `path` names, through links.
[[nodiscard]] int host_file_id(const std::string& path, FileId& id);

/// Which file the entry `name` of `directory` is, through a link.
[[nodiscard]] int host_file_id_at(const DirectoryHandle& directory, const std::string& name,
                                  FileId& id);

}  // namespace korvelin
