#pragma once
// New host files, which take their place through the descriptor of the folder they are made in.

#include <memory>
#include <string>

#include "host/file.h"
#include "host/file_system.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// Where a new file was made: its folder's descriptor, which the file holds with the folder's
/// other holders, the folder's host path, and the file's name there (empty while it has none).
struct NewFilePlace {
  std::shared_ptr<const SharedFolder> folder;
  std::string parent;
  std::string name;
};

/// Creates the new regular file `name` in `directory` (host path `parent`) with `mode` (less the
/// umask), for reading and writing. A regular file at the name is unlinked first; a symbolic
/// link, anything that is not a regular file and a file whose owner write bit is clear are
/// refused. The file keeps a descriptor of the directory (see NewFilePlace).
[[nodiscard]] int create_new_host_file(const DirectoryHandle& directory, const std::string& parent,
                                       const std::string& name, unsigned mode,
                                       std::unique_ptr<File>& file);
/// The new file `fd`, made as `name` (empty: unnamed) in `directory` (host path `parent`), as the
/// open file `file`: it holds that folder's descriptor, so that it takes its final name, or goes,
/// through the folder it was made in.
void keep_new_file(int fd, const DirectoryHandle& directory, const std::string& parent,
                   const std::string& name, std::unique_ptr<File>& file);
/// Whether the entry `name` of `folder` is the open file `fd`: 0, kNameTaken, or the host's error.
[[nodiscard]] int still_named(int fd, int folder, const std::string& name);
/// Where the new file `file` was made, while it has that name still; nullptr for other files.
[[nodiscard]] const NewFilePlace* new_file_place(File& file);
/// Renames the new file `file` to `name` in the directory `folder` (-1 for the one it was made
/// in), after a check that the name it was made under holds it still (kNameTaken otherwise). A
/// file made unnamed is refused (EINVAL): it takes a name with its own call.
[[nodiscard]] int place_new_host_file(File& file, int folder, const std::string& name);
/// Unlinks the name the new file `file` was made under, when that name still holds it.
[[nodiscard]] int discard_new_host_file(File& file);

/// Renames the new file `file` as place_new_host_file does, to `name` of the folder `place` (a
/// descriptor, O_PATH will do), and flushes that folder's entries to the disk.
[[nodiscard]] int place_new_host_file_into(File& file, int place, const std::string& name);

/// What stands at `name` of `directory`: replaceable when nothing is there or a regular file that
/// its owner may write, no link; and the file it leads to, through a link.
[[nodiscard]] NameTarget look_at_host_name(const DirectoryHandle& directory,
                                           const std::string& name);

}  // namespace korvelin
