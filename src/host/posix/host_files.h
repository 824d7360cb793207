#pragma once
// Opening, creating, erasing and renaming host files by host path, with the
// safety rules of the DOS view. Names are looked up in an open directory.
// Implemented over POSIX in file_posix.cpp.

#include <memory>
#include <string>

#include "host/file.h"
#include "host/file_system.h"
#include "host/posix/host_calls.h"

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

/// Creates the new regular file `name` in `directory` with `mode` (less the umask), for reading
/// and writing. A
/// regular file at the name is unlinked first; a symbolic link, anything that is not a regular
/// file and a file whose owner write bit is clear are refused.
[[nodiscard]] int create_new_host_file(const DirectoryHandle& directory, const std::string& name,
                                       unsigned mode, std::unique_ptr<File>& file);

/// What stands at `name` of `directory`: replaceable when nothing is there or a regular file that
/// its owner may write, no link; and the file it leads to, through a link.
[[nodiscard]] NameTarget look_at_host_name(const DirectoryHandle& directory,
                                           const std::string& name);

/// Takes the exclusive lock of the directory at host path `path`, waiting for it.
[[nodiscard]] int lock_host_directory(const std::string& path,
                                      std::unique_ptr<DirectoryLock>& lock);

/// Which file `path` names, through links.
[[nodiscard]] int host_file_id(const std::string& path, FileId& id);

/// Removes the entry `name` of `directory`.
[[nodiscard]] int erase_host_file(const DirectoryHandle& directory, const std::string& name);

/// Renames `from` to `to` in one atomic step, replacing what `to` names.
[[nodiscard]] int rename_host_file(const std::string& from, const std::string& to);
/// Flushes the entries of the directory that holds `path` to the disk.
[[nodiscard]] int sync_host_directory_of(const std::string& path);

}  // namespace korvelin
