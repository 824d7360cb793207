#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/posix/fd_guard.h"
#include "host/posix/new_files.h"
#include "host/posix/open_regular.h"
#include "host/posix/open_rules.h"
#include "host/posix/temporary_files.h"

namespace korvelin {

namespace {

// The names of temporary files: a dot, the program's name, 16 hexadecimal digits and ".tmp".
// No DOS name has this form, and a user's file has it only by design.
constexpr std::string_view kTemporaryStart = ".korvelin-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr size_t kTemporaryDigits = 16;

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryStart.size() + kTemporaryDigits + kTemporaryEnd.size()) return false;
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return false;
  const std::string_view digits = name.substr(kTemporaryStart.size(), kTemporaryDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string temporary_name(uint64_t value) {
  std::array<char, kTemporaryDigits + 1> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%016llx",
                      static_cast<unsigned long long>(value));
  return std::string(kTemporaryStart) + digits.data() + std::string(kTemporaryEnd);
}

// A value that differs from run to run and from call to call: the process, the time and a count.
uint64_t fresh_value() {
  static uint64_t count = 0;
  // The process is asked once: the program never forks.
  static const auto process = static_cast<uint64_t>(::getpid());
  timespec now{};
  (void)::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t value = (process << 40) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                   static_cast<uint64_t>(now.tv_nsec) ^ (++count << 52);
  // A mix of the bits, so that names made close together differ in more than their last digits.
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return value;
}

// Removes the temporary file `name` of `folder` when no run holds it: a run holds its own
// temporary file locked for as long as it is open.
void remove_if_stale(int folder, const std::string& name) {
  FdGuard guard{-1};
  struct stat st {};
  if (open_regular(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, false,
                   OpenCheck::look_first, guard.fd, st) != 0) {
    return;
  }
  if (::flock(guard.fd, LOCK_EX | LOCK_NB) != 0) return;
  if (still_named(guard.fd, folder, name) == kOk) (void)::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

void remove_stale_host_temporaries(const DirectoryHandle& directory) {
  if (directory.fd() < 0) return;
  const int listed = ::openat(directory.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream)) {
    if (is_temporary_name(entry->d_name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  for (const std::string& name : stale) remove_if_stale(directory.fd(), name);
}

int create_temporary_host_file(const DirectoryHandle& directory, const std::string& parent,
                               unsigned mode, std::unique_ptr<File>& file) {
  const int at = directory.fd();
  if (at < 0) return directory.error();
  // A fresh name is taken with O_EXCL: nothing that stands in the folder is ever touched, and a
  // name that another file has taken meanwhile only costs another round.
  for (int round = 0; round < 16; ++round) {
    const std::string name = temporary_name(fresh_value());
    const int fd = ::openat(at, name.c_str(), kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // Held while the run lives, so that no other run takes it for one that a run left behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      (void)::unlinkat(at, name.c_str(), 0);
      return error;
    }
    keep_new_file(fd, directory, parent, name, file);
    return kOk;
  }
  return EEXIST;
}

}  // namespace korvelin
