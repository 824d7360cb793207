#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "host/dos.h"
#include "host/posix/fd_guard.h"
#include "host/posix/file_posix.h"
#include "host/posix/host_file_ids.h"
#include "host/posix/new_files.h"
#include "host/posix/open_rules.h"

namespace korvelin {

namespace {

// Whether the entry that `st` tells of (not followed if a link) is one that may be emptied.
int replaceable_entry(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if ((st.st_mode & S_IWUSR) == 0) return EACCES;
  return kOk;
}

// The entry `name` of the directory `at` is one that may be emptied.
int check_before_create(int at, const std::string& name) {
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return replaceable_entry(st);
}

}  // namespace

void keep_new_file(int fd, const DirectoryHandle& directory, const std::string& parent,
                   const std::string& name, std::unique_ptr<File>& file) {
  auto made = std::make_unique<PosixFile>(fd, 0);
  // The folder's own descriptor, shared with the folder's other holders: no copy of it to make
  // and close for each new file.
  made->note_made(directory.share(), parent, name);
  file = std::move(made);
}

// Whether the entry `name` of `folder` is the open file `fd`.
int still_named(int fd, int folder, const std::string& name) {
  struct stat own {};
  struct stat named {};
  if (::fstat(fd, &own) != 0) return errno;
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kNameTaken : errno;
  }
  return id_of(own) == id_of(named) ? kOk : kNameTaken;
}

int create_new_host_file(const DirectoryHandle& directory, const std::string& parent,
                         const std::string& name, unsigned mode, std::unique_ptr<File>& file) {
  const int at = directory.fd();
  if (at < 0) return directory.error();
  // A few rounds at most: each one removes a file that stood at the name, and only a process
  // that ignores the directory's lock could keep putting new ones there.
  for (int round = 0; round < 4; ++round) {
    const int fd = ::openat(at, name.c_str(), kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) {
      keep_new_file(fd, directory, parent, name, file);
      return kOk;
    }
    if (errno != EEXIST) return errno;
    if (const int refused = check_before_create(at, name)) return refused;
    // Removing the name never touches the file's bytes: another name of it keeps them.
    if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  }
  return EEXIST;
}

NameTarget look_at_host_name(const DirectoryHandle& directory, const std::string& name) {
  if (directory.fd() < 0) return {.replaceable = directory.error(), .file = {}};
  // One look tells both for everything but a link, which is followed only to say where it leads.
  struct stat st {};
  if (::fstatat(directory.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {.replaceable = kOk, .file = {}, .free = true};
    return {.replaceable = errno, .file = {}};
  }
  NameTarget target{.replaceable = replaceable_entry(st), .file = id_of(st)};
  if (S_ISLNK(st.st_mode)) {
    target.file.reset();
    if (::fstatat(directory.fd(), name.c_str(), &st, 0) == 0) target.file = id_of(st);
  }
  return target;
}

const NewFilePlace* new_file_place(File& file) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  return posix != nullptr ? posix->made() : nullptr;
}

int place_new_host_file(File& file, int folder, const std::string& name) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  const NewFilePlace* made = posix != nullptr ? posix->made() : nullptr;
  if (made == nullptr || made->name.empty()) return EINVAL;
  const int own = made->folder->fd;
  // Another process that may write in the folder could have put another file at the name since
  // the file was made: that one is never moved over the old file.
  if (const int taken = still_named(posix->fd(), own, made->name)) return taken;
  if (::renameat(own, made->name.c_str(), folder < 0 ? own : folder, name.c_str()) != 0) {
    return errno;
  }
  posix->note_placed();
  return kOk;
}

int discard_new_host_file(File& file) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  const NewFilePlace* made = posix != nullptr ? posix->made() : nullptr;
  if (made == nullptr) return kOk;
  // A file made unnamed has nothing to remove: it goes with its close.
  if (made->name.empty()) {
    posix->note_placed();
    return kOk;
  }
  // Only the file that was made: another that has taken the name since is left alone.
  const int own = made->folder->fd;
  const int named = still_named(posix->fd(), own, made->name);
  const int result = named != 0 ? named : ::unlinkat(own, made->name.c_str(), 0) == 0 ? kOk : errno;
  posix->note_placed();
  return result == kNameTaken ? kOk : result;
}

int place_new_host_file_into(File& file, int place, const std::string& name) {
  FdGuard folder{::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return errno;
  if (const int error = place_new_host_file(file, folder.fd, name)) return error;
  // The caller flushes the directory it holds; this one is flushed here, so that the new file's
  // name in it is on the disk too.
  return ::fsync(folder.fd) == 0 ? kOk : errno;
}

}  // namespace korvelin
