/*
 * Reads a file block by block into a string, up to a limit.
 */
#include "host/posix/system_file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/fd_guard.h"

namespace korvelin {

std::string system_file_text(const char* path, std::size_t limit) {
  FdGuard file{::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return {};
  std::string text;
  char block[4096];
  while (text.size() < limit) {
    const ssize_t got = ::read(file.fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // An error midway ends like the end of the file: the text read so far is returned.
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  // With a limit of 5000, two full blocks give 8192 bytes, cut here to 5000.
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace korvelin
