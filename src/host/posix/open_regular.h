#pragma once
// The one way the program opens an existing file: nothing but a regular file is ever opened.

namespace korvelin {

/// Opens the entry `name` of the directory `at` (a descriptor, or AT_FDCWD for a path) with the
/// open flags `flags`, only when it is a regular file. It is first taken as a path alone, which
/// acts on nothing; only once the host tells of that a regular file is it opened, through
/// /proc/self/fd, so that what is opened is the file that was looked at. A symbolic link is
/// followed only when `follow`. Where /proc is absent the name is opened again, without following
/// a link or blocking, and the caller checks what was opened. Answers EISDIR for a directory,
/// ELOOP for a link not followed and EACCES for anything else, having opened none of them.
[[nodiscard]] int open_regular(int at, const char* name, int flags, bool follow, int& fd);

}  // namespace korvelin
