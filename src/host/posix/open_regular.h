#pragma once
// The one way the program opens an existing file: nothing but a regular file is ever opened.

#include <sys/stat.h>

namespace korvelin {

/// Opens the entry `name` of the directory `at` (a descriptor, or AT_FDCWD for a path) with the
/// open flags `flags`, only when it is a regular file. It is first taken as a path alone, which
/// acts on nothing; only once the host tells of that a regular file is it opened, through
/// /proc/self/fd, so that what is opened is the file that was looked at. A symbolic link is
/// followed only when `follow`. Where /proc is absent the name is opened again, without following
/// a link or blocking, and what was opened is looked at again. `seen` is what the host told of
/// the opened file. Answers EISDIR for a directory, ELOOP for a link not followed and EACCES for
/// anything else, having opened none of them (without /proc: having closed it again).
[[nodiscard]] int open_regular(int at, const char* name, int flags, bool follow, int& fd,
                               struct stat& seen);

}  // namespace korvelin
