/*
 * Answers questions about host paths, disks and the environment with direct POSIX and Linux calls,
 * keeping no state between them. A failed query comes back as a value: an error number, nullopt,
 * -1 or an empty string. Descriptors, directory streams and buffers from the C library are
 * released before each function returns.
 */
#include "host/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "host/dos_values.h"

namespace korvelin {

namespace {

HostType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return HostType::regular;
  if (S_ISDIR(mode)) return HostType::directory;
  return HostType::other;
}

// The type is the entry's own, so a link stays a link here, while a mode from stat() describes its
// target.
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

void take_stat(HostInfo& info, const struct stat& st) {
  info.kind = type_of_mode(st.st_mode);
  info.owner_writable = (st.st_mode & S_IWUSR) != 0;
  // A negative size would otherwise turn into a huge unsigned one.
  info.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
  info.modified = st.st_mtim.tv_sec;
  info.device = st.st_dev;
  info.inode = st.st_ino;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

HostInfo host_info(const std::string& path) {
  HostInfo info;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    info.error = errno;
    return info;
  }
  info.exists = true;
  take_stat(info, st);
  if (!S_ISLNK(st.st_mode)) return info;
  // When the target is found, its size, date, write bit, device and inode replace the link's; only
  // this flag still tells of the link.
  info.link = true;
  // A dangling link stays "other", with the dates of the link itself.
  if (stat(path.c_str(), &st) == 0) take_stat(info, st);
  return info;
}

uint32_t local_date_time(int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) {
    // Too far from 1970 for the calendar: one of the two ends.
    return pack_date_time({seconds < 0 ? 1900 : 9999, 1, 1, 0, 0, 0});
  }
  // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2.
  return pack_date_time({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec});
}

int read_directory(const std::string& path, std::vector<HostName>& names) {
  names.clear();
  const std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return errno;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back({std::string(name), type_of_dirent(entry->d_type)});
    // readdir() returns null both at the end and on failure, and only errno tells them apart, so
    // whatever push_back left there is cleared.
    errno = 0;
  }
  // The value is taken before closedir() runs and could change errno; names read before a failure
  // stay in `names`.
  return errno;
}

std::optional<std::string> real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> working_directory() {
  const std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  if (!cwd) return std::nullopt;
  return std::string(cwd.get());
}

int64_t available_bytes(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0) return -1;
  const uint64_t unit = vfs.f_frsize == 0 ? 1 : vfs.f_frsize;
  // Dividing first avoids overflow: with 4096-byte units, more than 2251799813685247 of them give
  // INT64_MAX.
  if (vfs.f_bavail > static_cast<uint64_t>(INT64_MAX) / unit) return INT64_MAX;
  return static_cast<int64_t>(vfs.f_bavail * unit);
}

std::string file_system_label(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  char label[FSLABEL_MAX + 1] = {};
  const int result = ioctl(fd, FS_IOC_GETFSLABEL, label);
  close(fd);
  if (result != 0) return "";
  label[FSLABEL_MAX] = '\0';
  return label;
}

std::optional<std::string> environment_value(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // A variable set to nothing gives an empty string, not nullopt.
  return std::string(value);
}

}  // namespace korvelin
