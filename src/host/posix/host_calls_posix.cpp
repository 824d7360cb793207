#include "host/posix/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "host/dos_values.h"

namespace korvelin {

namespace {

HostType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return HostType::regular;
  if (S_ISDIR(mode)) return HostType::directory;
  return HostType::other;
}

HostType type_of_dirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return HostType::regular;
    case DT_DIR:
      return HostType::directory;
    case DT_LNK:
      return HostType::link;
    case DT_UNKNOWN:
      return HostType::unknown;
    default:
      return HostType::other;
  }
}

// Overwrites everything except `exists`, `error` and `link`, so that look_up can call it a second
// time and replace a link's own values with those of its target.
void take_stat(HostInfo& info, const struct stat& st) {
  info.kind = type_of_mode(st.st_mode);
  info.owner_writable = (st.st_mode & S_IWUSR) != 0;
  info.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
  info.modified = st.st_mtim.tv_sec;
  info.device = st.st_dev;
  info.inode = st.st_ino;
}

// Fills `info` from a lookup that does not follow a final link, then follows one.
template <typename Lookup>
HostInfo look_up(Lookup&& stat_of) {
  HostInfo info;
  struct stat st {};
  if (stat_of(AT_SYMLINK_NOFOLLOW, st) != 0) {
    info.error = errno;
    return info;
  }
  info.exists = true;
  take_stat(info, st);
  if (!S_ISLNK(st.st_mode)) return info;
  info.link = true;
  // A dangling link stays "other", with the dates of the link itself.
  if (stat_of(0, st) == 0) take_stat(info, st);
  return info;
}

// A directory that may be passed but not read still has names to look up. The path may be of
// any length: the walk by hand takes it a name at a time.
DirectoryHandle open_directory(int at, const std::string& path) {
  int fd = -1;
  std::optional<LinkRefusal> refused;
  if (const int error = open_trusted_folder(at, path, fd, refused)) {
    DirectoryHandle closed(-1, error);
    closed.note_refused(std::move(refused));
    return closed;
  }
  return DirectoryHandle(fd, 0);
}

}  // namespace

const int PathReach::kWorkingDirectory = AT_FDCWD;

PathReach::PathReach(const std::string& path, int at) : at_(at), name_(path) {
  const size_t last = path.rfind('/');
  // PATH_MAX counts the terminating zero, so a path of PATH_MAX - 1 bytes still goes whole. A
  // longer one without a slash is also left whole, and the host call itself reports the error.
  if (path.size() < PATH_MAX || last == std::string::npos) return;
  // A path that ends in a slash names the directory itself, hence ".".
  name_ = last + 1 < path.size() ? path.substr(last + 1) : ".";
  // Each piece of the directory part is shorter than PATH_MAX and ends before a slash; no single
  // name is that long.
  std::string_view rest = std::string_view(path).substr(0, last == 0 ? 1 : last);
  int directory = at;
  while (!rest.empty() && error_ == 0) {
    // With PATH_MAX 4096, a directory part of 10000 bytes with slashes at 4000 and 8000 is opened
    // in pieces of 4000, 3999 and 1999 bytes. The slash at each cut is dropped, as a piece
    // beginning with it would be looked up from the root.
    const size_t cut = rest.size() < PATH_MAX ? rest.size() : rest.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) {
      error_ = ENAMETOOLONG;
      break;
    }
    const int fd = ::openat(directory, std::string(rest.substr(0, cut)).c_str(),
                            O_PATH | O_DIRECTORY | O_CLOEXEC);
    // errno is saved before the close below can change it. The previous directory is closed only
    // now, because the open above was relative to it; the caller's `at` is never in `owned_` and
    // stays open.
    if (fd < 0) error_ = errno;
    if (owned_ >= 0) ::close(owned_);
    owned_ = fd;
    directory = fd;
    rest.remove_prefix(std::min(rest.size(), cut + 1));
  }
  at_ = error_ == 0 ? owned_ : -1;
}

PathReach::~PathReach() {
  if (owned_ >= 0) ::close(owned_);
}

SharedFolder::~SharedFolder() {
  if (fd >= 0) ::close(fd);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      refused_(std::exchange(other.refused_, std::nullopt)),
      read_(other.read_),
      writers_(std::exchange(other.writers_, std::nullopt)),
      shared_(std::move(other.shared_)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && !shared_) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    refused_ = std::exchange(other.refused_, std::nullopt);
    read_ = other.read_;
    writers_ = std::exchange(other.writers_, std::nullopt);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

FolderWriters DirectoryHandle::writers() const {
  if (!writers_) writers_ = fd_ >= 0 ? folder_writers(fd_) : FolderWriters::others;
  return *writers_;
}

std::shared_ptr<const SharedFolder> DirectoryHandle::share() const {
  // The descriptor itself is handed on: it closes with the last of its holders, this handle one
  // of them for as long as it lives.
  if (shared_ || fd_ < 0) return shared_;
  shared_ = std::make_shared<const SharedFolder>(fd_, writers());
  return shared_;
}

DirectoryHandle::~DirectoryHandle() {
  if (fd_ >= 0 && !shared_) ::close(fd_);
}

DirectoryHandle open_host_directory_at(const DirectoryHandle& at, const std::string& path) {
  // Passes on why the parent could not be opened, where a call with descriptor -1 would only give
  // EBADF.
  if (at.fd() < 0) return DirectoryHandle(-1, at.error());
  return open_directory(at.fd(), path);
}

DirectoryHandle open_host_directory(const std::string& path) {
  return open_directory(AT_FDCWD, path);
}

HostInfo host_info(const std::string& path) {
  const PathReach reach(path);
  if (reach.error() != 0) {
    HostInfo info;
    info.error = reach.error();
    return info;
  }
  return look_up(
      [&](int flags, struct stat& st) { return ::fstatat(reach.at(), reach.name(), &st, flags); });
}

HostInfo host_info_at(const DirectoryHandle& directory, const char* name) {
  if (directory.fd() < 0) {
    HostInfo info;
    info.error = directory.error();
    return info;
  }
  return look_up(
      [&](int flags, struct stat& st) { return ::fstatat(directory.fd(), name, &st, flags); });
}

uint32_t local_date_time(int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) {
    // Too far from 1970 for the calendar: one of the two ends.
    return pack_date_time({seconds < 0 ? 1900 : 9999, 1, 1, 0, 0, 0});
  }
  // The C calendar counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become 2024
  // and 1.
  return pack_date_time({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec});
}

int read_directory(DirectoryHandle& directory, HostNames& names) {
  // Names from an earlier read are dropped even when this one fails. After an error midway `names`
  // holds only part of the directory, so the result must be checked.
  names = {};
  if (directory.fd() < 0) return directory.error();
  // A handle already read stands where that read stopped and is wound back first. The note is made
  // before reading, so that a read broken off by an error is wound back too.
  if (directory.read() && ::lseek(directory.fd(), 0, SEEK_SET) < 0) return errno;
  directory.note_read();
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(directory.fd(), buffer, sizeof buffer);
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // Records vary in length, so the step comes from the record itself, and it is taken before
      // "." and ".." are skipped, or the loop would stay on them.
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.add(name, type_of_dirent(entry->d_type));
    }
  }
}

std::optional<std::string> real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> working_directory() {
  const std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  if (!cwd) return std::nullopt;
  return std::string(cwd.get());
}

DirectoryHandle open_host_volume(const std::string& path) {
  const PathReach reach(path);
  if (reach.error() != 0) return DirectoryHandle(-1, reach.error());
  // O_PATH needs no read permission on the entry and, without O_DIRECTORY, takes a file as well as
  // a directory.
  const int fd = ::openat(reach.at(), reach.name(), O_PATH | O_CLOEXEC);
  return fd < 0 ? DirectoryHandle(-1, errno) : DirectoryHandle(fd, 0);
}

int64_t available_bytes(const std::string& path) {
  // The temporary handle lives until the call returns and then closes the descriptor.
  return available_bytes_in(open_host_volume(path));
}

int64_t available_bytes_in(const DirectoryHandle& volume) {
  if (volume.fd() < 0) return -1;
  struct statvfs vfs {};
  if (fstatvfs(volume.fd(), &vfs) != 0) return -1;
  // Available blocks are counted in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. A
  // unit of 0 would divide by zero below, and comparing by division keeps the product from
  // overflowing.
  const uint64_t unit = vfs.f_frsize == 0 ? 1 : vfs.f_frsize;
  if (vfs.f_bavail > static_cast<uint64_t>(INT64_MAX) / unit) return INT64_MAX;
  return static_cast<int64_t>(vfs.f_bavail * unit);
}

std::string file_system_label(const std::string& path) {
  const PathReach reach(path);
  if (reach.error() != 0) return "";
  const int fd = ::openat(reach.at(), reach.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  // The extra byte ends the string even when a label fills all FSLABEL_MAX bytes.
  char label[FSLABEL_MAX + 1] = {};
  const int result = ioctl(fd, FS_IOC_GETFSLABEL, label);
  close(fd);
  // A file system that does not support this request fails here and counts as having no label.
  if (result != 0) return "";
  label[FSLABEL_MAX] = '\0';
  return label;
}

std::optional<std::string> environment_value(const std::string& name) {
  // Copied at once, since a later change of the environment may invalidate the pointer. A variable
  // set to nothing gives an empty string, not nullopt.
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace korvelin
