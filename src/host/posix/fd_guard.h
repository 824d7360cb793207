#pragma once
// A descriptor held for the length of a scope.

#include <unistd.h>

#include <utility>

namespace korvelin {

// Closes a descriptor unless it is handed on.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace korvelin
