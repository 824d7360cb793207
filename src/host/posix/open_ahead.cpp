#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "host/dos.h"
#include "host/posix/fd_guard.h"
#include "host/posix/file_posix.h"
#include "host/posix/open_ahead.h"
#include "host/posix/open_regular.h"

namespace korvelin {

OpenedAhead& OpenedAhead::operator=(OpenedAhead&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) ::close(fd);
  fd = std::exchange(other.fd, -1);
  size = other.size;
  id = other.id;
  first_block = std::move(other.first_block);
  return *this;
}

OpenedAhead::~OpenedAhead() {
  if (fd >= 0) ::close(fd);
}

namespace {

// Opening a FIFO or a device may act on it: only a regular file, not a link, is opened ahead,
// for reading, as the program's own open of a run that writes nothing opens it.
int open_regular_ahead(const SharedFolder& folder, const char* name, OpenCheck check,
                       FdGuard& guard, int64_t& size, FileId& id) {
  struct stat st {};
  if (const int error = open_regular(folder.fd, name, kReadOnlyFlags, false, check, guard.fd, st)) {
    return error == ELOOP ? EACCES : error;
  }
  return check_opened(st, true, size, id, FileAccess::read_only);
}

}  // namespace

bool warm_start(const SharedFolder& folder, const char* name, size_t block_bytes) {
  FdGuard guard{-1};
  int64_t size = 0;
  FileId id;
  // Only names that the listing showed as regular files are warmed.
  const OpenCheck check = open_check(folder.writers, true);
  if (open_regular_ahead(folder, name, check, guard, size, id) != 0) return false;
  // A read that must not wait tells whether the block is there; only when it is not is the disk
  // asked, without waiting for it, so that one thread keeps many reads in flight.
  char byte = 0;
  iovec one{&byte, 1};
  if (::preadv2(guard.fd, &one, 1, 0, RWF_NOWAIT) >= 0) return true;
  ::readahead(guard.fd, 0, block_bytes);
  return false;
}

int open_ahead(const SharedFolder& folder, const char* name, bool listed_regular,
               size_t block_bytes, OpenedAhead& opened, bool& waited) {
  FdGuard guard{-1};
  const OpenCheck check = open_check(folder.writers, listed_regular);
  if (const int refused = open_regular_ahead(folder, name, check, guard, opened.size, opened.id)) {
    return refused;
  }
  opened.first_block.resize(
      static_cast<size_t>(std::min<int64_t>(opened.size, static_cast<int64_t>(block_bytes))));
  // A read that must not wait tells whether the block is in the cache; only when it is not does
  // the read wait, and then it counts as waiting for the disk if blocks were read for it (a read
  // that may not wait also gives up on a page that is merely busy).
  iovec block{opened.first_block.data(), opened.first_block.size()};
  ssize_t n = ::preadv2(guard.fd, &block, 1, 0, RWF_NOWAIT);
  waited = false;
  if (n < 0) {
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    do {
      n = ::pread(guard.fd, opened.first_block.data(), opened.first_block.size(), 0);
    } while (n < 0 && errno == EINTR);
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    waited = after.ru_inblock != before.ru_inblock;
  }
  if (n < 0) return errno;
  opened.first_block.resize(static_cast<size_t>(n));
  opened.fd = guard.release();
  return kOk;
}

PendingCloses::~PendingCloses() {
  for (const int fd : fds) ::close(fd);
}

std::unique_ptr<File> file_opened_ahead(OpenedAhead&& opened,
                                        std::shared_ptr<PendingCloses> closes) {
  auto file = std::make_unique<PosixFile>(std::exchange(opened.fd, -1), opened.size, opened.id,
                                          std::move(opened.first_block));
  file->close_through(std::move(closes));
  return file;
}

}  // namespace korvelin
