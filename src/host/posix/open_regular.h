#pragma once
// The one way the program opens an existing file: nothing but a regular file is ever opened.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/posix/trusted_links.h"

namespace korvelin {

/// Who may change the entries of a folder: only the user this process runs as and the superuser
/// (the folder is theirs and no one else may write in it), or others too.
enum class FolderWriters { others, owner_only };

/// Who may change the entries of the open folder `folder`; others, when the host cannot tell.
[[nodiscard]] FolderWriters folder_writers(int folder);

/// Whether an open must look at what stands at the name before it opens it, or may look only at
/// what it opened. The look after is enough for a name that the folder's listing showed as a
/// regular file, in a folder that only the user and the superuser may change: no one else can
/// have put a FIFO or a device in its place since.
enum class OpenCheck { look_first, after_open };

/// The check for a name of a folder that `writers` may change, `listed_regular` when its listing
/// showed a regular file.
[[nodiscard]] inline OpenCheck open_check(FolderWriters writers, bool listed_regular) {
  return writers == FolderWriters::owner_only && listed_regular ? OpenCheck::after_open
                                                                : OpenCheck::look_first;
}

/// Opens the entry `name` of the directory `at` (a descriptor, or AT_FDCWD for a path) with the
/// open flags `flags`, only when it is a regular file. It is first taken as a path alone, which
/// acts on nothing; only once the host tells of that a regular file is it opened, through
/// /proc/self/fd, so that what is opened is the file that was looked at. A symbolic link is
/// followed only when `follow`, by hand and only when its owner is trusted (walk_trusted; one
/// that is not gives ELOOP and `refused`, when given, says why). Where /proc is absent the name
/// is opened again, without following a link or blocking, and what was opened is looked at
/// again; a link is then not followed. `seen` is what the host told of the opened file. Answers
/// EISDIR for a directory, ELOOP for a link not followed and EACCES for anything else, having
/// opened none of them (without /proc: having closed it again).
///
/// With OpenCheck::after_open an open for reading alone of a name of the folder `at`, no link
/// followed, is made at once, and what it opened is looked at and closed again unless it is a
/// regular file: the open of each archive that a listing reads, a call in place of four.
[[nodiscard]] int open_regular(int at, const char* name, int flags, bool follow, OpenCheck check,
                               int& fd, struct stat& seen,
                               std::optional<LinkRefusal>* refused = nullptr);

/// Opens for reading, as open_regular does with OpenCheck::after_open, the entry `name` of the
/// folder `at`, and reads up to `block_bytes` of the start of what it opened into `block`: the
/// read is the look at what was opened. A FIFO, a socket or a terminal cannot be read at a place,
/// and a directory not at all: these are refused (EACCES, EISDIR) and closed. Only a file that
/// fills the block is looked at by the host as well, for its size (`seen`, and `looked` set); a
/// shorter one is a file of the size read, as a read of a regular file comes back short only at
/// its end (a device that the owner put in the file's place could pass as such a file, as it
/// could be opened after any look). Two calls in all for a file of a block or less, the read
/// included. EINVAL, having opened nothing, for a name with a slash, a path from the working
/// directory or an open for writing.
[[nodiscard]] int open_listed_and_read(int at, const char* name, int flags, size_t block_bytes,
                                       std::vector<uint8_t>& block, int& fd, struct stat& seen,
                                       bool& looked);

}  // namespace korvelin
