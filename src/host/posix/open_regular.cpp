#include "host/posix/open_regular.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvelin {

namespace {

// Why an entry that the host tells of as `st` is not opened, or 0 for a regular file.
int refusal(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return S_ISREG(st.st_mode) ? 0 : EACCES;
}

// The name opened at once, neither following a link nor blocking, and what it opened looked at
// before it is kept. Without /proc a file swapped in since the search could answer it.
int open_again(int at, const char* name, int flags, bool follow, int& fd, struct stat& seen) {
  fd = ::openat(at, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  const int refused = ::fstat(fd, &seen) != 0 ? errno : refusal(seen);
  if (refused != 0) {
    ::close(fd);
    fd = -1;
  }
  return refused;
}

// The folder of this process's descriptors, looked up once: an open through it names only the
// descriptor, not /proc and the process again. -1 where there is no /proc.
int descriptors() {
  static const int folder = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return folder;
}

// Whether an open allowed to look only at what it opened may: a link followed may lead anywhere,
// and a name with a slash into another folder; an open for writing gains nothing worth the doubt.
bool may_open_at_once(OpenCheck check, int at, const char* name, int flags, bool follow) {
  return check == OpenCheck::after_open && !follow && at != AT_FDCWD &&
         (flags & O_ACCMODE) == O_RDONLY && std::strchr(name, '/') == nullptr;
}

// Takes the entry `name` of `at` as a path alone (`path`, -1 when it is not taken) and looks at
// it (`seen`). A link is followed by hand, and only when `follow` and its owner is trusted: the
// same rule holds for a link that took the name's place since the name was last looked at.
int take_path(int at, const char* name, bool follow, int& path, struct stat& seen,
              std::optional<LinkRefusal>* refused_link) {
  if (follow) {
    std::optional<LinkRefusal> why;
    const int refused = walk_trusted(at, name, true, path, seen, why);
    if (refused_link != nullptr) *refused_link = std::move(why);
    return refused;
  }
  path = ::openat(at, name, O_PATH | O_CLOEXEC | O_NOFOLLOW);
  if (path < 0) return errno;
  return ::fstat(path, &seen) != 0 ? errno : 0;
}

// Opens what the path descriptor `path` holds, through /proc/self/fd: the very file looked at.
int open_held(int path, int flags, int& fd) {
  std::array<char, 16> number{};
  (void)std::snprintf(number.data(), number.size(), "%d", path);
  fd = ::openat(descriptors(), number.data(), flags | O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

}  // namespace

FolderWriters folder_writers(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return FolderWriters::others;
  static const uid_t user = ::geteuid();  // the program never changes its user
  const bool owners = st.st_uid == user || st.st_uid == 0;
  // With an access list the group bits are its mask, which bounds every other user and group it
  // names: without them no one else may write.
  const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return owners && !others_write ? FolderWriters::owner_only : FolderWriters::others;
}

int open_regular(int at, const char* name, int flags, bool follow, OpenCheck check, int& fd,
                 struct stat& seen, std::optional<LinkRefusal>* refused_link) {
  fd = -1;
  if (may_open_at_once(check, at, name, flags, follow)) {
    return open_again(at, name, flags, false, fd, seen);
  }
  // An open of a FIFO or a device may act on it (release a writer, rewind a tape); a path alone
  // does not, and the look at it sees the very entry that is then opened. Without /proc what a
  // link leads to could not be opened as it was looked at, so no link is followed.
  if (descriptors() < 0) return open_again(at, name, flags, false, fd, seen);
  int path = -1;
  int refused = take_path(at, name, follow, path, seen, refused_link);
  if (refused == 0) refused = refusal(seen);
  if (refused == 0) refused = open_held(path, flags, fd);
  if (path >= 0) ::close(path);
  return refused;
}

int open_listed_and_read(int at, const char* name, int flags, size_t block_bytes,
                         std::vector<uint8_t>& block, int& fd, struct stat& seen, bool& looked) {
  looked = false;
  fd = -1;
  if (!may_open_at_once(OpenCheck::after_open, at, name, flags, false)) return EINVAL;
  fd = ::openat(at, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  // Read where it is kept, and only what was read copied: most archives are a few kilobytes.
  thread_local std::vector<uint8_t> room;
  room.resize(std::max(room.size(), block_bytes));
  ssize_t n = 0;
  do {
    n = ::pread(fd, room.data(), block_bytes, 0);
  } while (n < 0 && errno == EINTR);
  int refused = 0;
  if (n < 0) {
    refused = errno == ESPIPE ? EACCES : errno;
  } else if (static_cast<size_t>(n) == block_bytes) {
    looked = true;
    refused = ::fstat(fd, &seen) != 0 ? errno : refusal(seen);
  }
  if (refused != 0) {
    ::close(fd);
    fd = -1;
    return refused;
  }
  block.assign(room.begin(), room.begin() + n);
  return 0;
}

}  // namespace korvelin
