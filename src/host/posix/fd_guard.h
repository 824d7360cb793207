#pragma once
// A descriptor held for the length of a scope.

#include <unistd.h>

#include <utility>

namespace korvelin {

// Closes a descriptor unless it is handed on; moved, the new owner closes it.
struct FdGuard {
  int fd = -1;
  FdGuard() = default;
  explicit FdGuard(int opened) : fd(opened) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  FdGuard(FdGuard&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  FdGuard& operator=(FdGuard&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace korvelin
