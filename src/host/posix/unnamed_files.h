#pragma once
// New files made without a name in their folder (O_TMPFILE), which take their name only where
// none stands: a killed run leaves nothing of them, and nothing needs to guard a name for them.

#include <memory>
#include <string>

#include "host/file.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// How this process gives an unnamed file a name, found out with its first one.
enum class UnnamedLink {
  unknown,
  by_descriptor,  ///< linkat of the descriptor itself (AT_EMPTY_PATH)
  through_proc,   ///< linkat of /proc/self/fd/N, followed
  none,           ///< neither: no unnamed files
};

/// Creates a new regular file without a name in `directory` (host path `parent`), with `mode`
/// (less the umask), for reading and writing. EOPNOTSUPP when the folder's file system cannot
/// make one, or when this process could not give it a name (`link`, found out here once).
[[nodiscard]] int create_unnamed_host_file(const DirectoryHandle& directory,
                                           const std::string& parent, unsigned mode,
                                           UnnamedLink& link, std::unique_ptr<File>& file);
/// Gives the unnamed file `file` the name `name` in the folder it was made in, only while nothing
/// stands there (kNameTaken otherwise, nothing changed); EINVAL for any other file.
[[nodiscard]] int name_unnamed_host_file(File& file, const std::string& name, UnnamedLink link);

}  // namespace korvelin
