#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "host/dos.h"
#include "host/posix/directory_lock.h"
#include "host/posix/fd_guard.h"

namespace korvelin {

namespace {

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  PosixDirectoryLock(const PosixDirectoryLock&) = delete;
  PosixDirectoryLock& operator=(const PosixDirectoryLock&) = delete;
  ~PosixDirectoryLock() override { ::close(fd_); }
  int sync() override { return ::fsync(fd_) == 0 ? kOk : errno; }

 private:
  int fd_;
};

}  // namespace

int lock_host_directory(const DirectoryHandle& directory, std::unique_ptr<DirectoryLock>& lock,
                        bool wait) {
  if (directory.fd() < 0) return directory.error();
  // The folder as the program holds it open, not its path again: the lock and the flush of its
  // entries are of the folder the new files are made and renamed in.
  FdGuard guard{::openat(directory.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (guard.fd < 0) return errno;
  // Held only while a run writes and renames its new files, so waiting here ends.
  while (::flock(guard.fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return kBusy;
    if (errno != EINTR) return errno;
  }
  lock = std::make_unique<PosixDirectoryLock>(guard.release());
  return kOk;
}

}  // namespace korvelin
