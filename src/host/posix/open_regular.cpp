#include "host/posix/open_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace korvelin {

int open_regular(int at, const char* name, int flags, bool follow, int& fd) {
  fd = -1;
  // An open of a FIFO or a device may act on it (release a writer, rewind a tape); a path alone
  // does not, and the look at it sees the very entry that is then opened.
  const int path = ::openat(at, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (path < 0) return errno;
  struct stat st {};
  int refused = 0;
  if (::fstat(path, &st) != 0) {
    refused = errno;
  } else if (S_ISDIR(st.st_mode)) {
    refused = EISDIR;
  } else if (S_ISLNK(st.st_mode)) {
    refused = ELOOP;
  } else if (!S_ISREG(st.st_mode)) {
    refused = EACCES;
  }
  if (refused == 0) {
    std::array<char, 32> proc{};
    (void)std::snprintf(proc.data(), proc.size(), "/proc/self/fd/%d", path);
    fd = ::open(proc.data(), flags | O_CLOEXEC);
    if (fd < 0) refused = errno;
  }
  ::close(path);
  if (fd >= 0 || refused != ENOENT || !S_ISREG(st.st_mode)) return fd >= 0 ? 0 : refused;
  // No /proc: the name again, which a file swapped in since could answer; the open neither
  // follows a link nor blocks, and the caller checks what it opened.
  fd = ::openat(at, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  return fd >= 0 ? 0 : errno;
}

}  // namespace korvelin
