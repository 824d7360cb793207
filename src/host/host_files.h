#pragma once
// Opening, creating, erasing and renaming host files by host path, with the
// safety rules of the DOS view. Names are looked up in an open directory.
// Implemented over POSIX in file_posix.cpp.

#include <memory>
#include <string>

#include "host/file.h"
#include "host/host_calls.h"

namespace korvelin {

/// What an open allows: reading and writing, or reading alone.
enum class FileAccess { read_write, read_only };

/// Opens the regular file `name` of `directory` (through a link) with `access`, without blocking
/// and without opening anything else: `info` is what the host told of it just before. Refuses
/// every other kind of entry and a file of 2 GiB or more, and for reading and writing a file
/// whose owner write bit is clear (also for root).
[[nodiscard]] int open_host_file(const DirectoryHandle& directory, const std::string& name,
                                 const HostInfo& info, FileAccess access,
                                 std::unique_ptr<File>& file);

/// Opens `name` of `directory` as open_host_file does, when the directory's listing tells that it
/// is a regular file. Answers ELOOP, having opened nothing, when it is a symbolic link now.
[[nodiscard]] int open_listed_file(const DirectoryHandle& directory, const std::string& name,
                                   FileAccess access, std::unique_ptr<File>& file);

/// Creates the regular file `name` in `directory`, or empties the one there, for reading and
/// writing. Refuses a symbolic link, anything that is not a regular file and a file whose owner
/// write bit is clear. `created` tells whether a new entry was made.
[[nodiscard]] int create_host_file(const DirectoryHandle& directory, const std::string& name,
                                   std::unique_ptr<File>& file, bool& created);

/// Removes the entry `name` of `directory`.
[[nodiscard]] int erase_host_file(const DirectoryHandle& directory, const std::string& name);

/// Renames `from` to `to` in one atomic step, replacing what `to` names.
[[nodiscard]] int rename_host_file(const std::string& from, const std::string& to);

}  // namespace korvelin
