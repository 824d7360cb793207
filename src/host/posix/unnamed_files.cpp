#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "host/dos.h"
#include "host/posix/file_posix.h"
#include "host/posix/new_files.h"
#include "host/posix/unnamed_files.h"

namespace korvelin {

namespace {

// The path through which /proc gives the file of a descriptor.
std::string proc_path_of(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Links the file `fd` at `name` of `folder`, the way `link` tells: 0 or the host's error.
int link_at(int fd, int folder, const char* name, UnnamedLink link) {
  const int result =
      link == UnnamedLink::by_descriptor
          ? ::linkat(fd, "", folder, name, AT_EMPTY_PATH)
          : ::linkat(AT_FDCWD, proc_path_of(fd).c_str(), folder, name, AT_SYMLINK_FOLLOW);
  return result == 0 ? kOk : errno;
}

// Which way this process may link the unnamed file `fd`: each is tried at the name ".", which
// always stands, so that a way that works answers EEXIST and nothing is made. The descriptor's
// own way needs a privilege on some kernels, the other needs /proc.
UnnamedLink link_way(int fd, int folder) {
  for (const UnnamedLink way : {UnnamedLink::by_descriptor, UnnamedLink::through_proc}) {
    if (link_at(fd, folder, ".", way) == EEXIST) return way;
  }
  return UnnamedLink::none;
}

}  // namespace

int create_unnamed_host_file(const DirectoryHandle& directory, const std::string& parent,
                             unsigned mode, UnnamedLink& link, std::unique_ptr<File>& file) {
  const int at = directory.fd();
  if (at < 0) return directory.error();
  if (link == UnnamedLink::none) return EOPNOTSUPP;
  const int fd = ::openat(at, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
  if (fd < 0) {
    // A file system without unnamed files answers one of these, as does a kernel without them.
    const int error = errno;
    return error == EISDIR || error == EINVAL ? EOPNOTSUPP : error;
  }
  if (link == UnnamedLink::unknown) link = link_way(fd, at);
  if (link == UnnamedLink::none) {
    ::close(fd);
    return EOPNOTSUPP;
  }
  keep_new_file(fd, directory, parent, {}, file);
  return kOk;
}

int name_unnamed_host_file(File& file, const std::string& name, UnnamedLink link) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  const NewFilePlace* made = posix != nullptr ? posix->made() : nullptr;
  if (made == nullptr || !made->name.empty() || link == UnnamedLink::none) return EINVAL;
  // A link never replaces what stands at its name: a file that another process put there since
  // the name was looked at stays, and so does this one, unnamed.
  const int result = link_at(posix->fd(), made->folder->fd, name.c_str(), link);
  if (result == EEXIST) return kNameTaken;
  if (result != 0) return result;
  posix->note_placed();
  return kOk;
}

}  // namespace korvelin
