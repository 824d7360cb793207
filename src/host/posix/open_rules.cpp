/*
 * Judges a file by the host's stat data, giving an error or its size and identity, and picks open
 * flags.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "host/dos.h"
#include "host/posix/open_rules.h"

namespace korvelin {

namespace {

// A file of this size or more has no DOS size.
constexpr off_t kTooLarge = off_t{1} << 31;

}  // namespace

int check_opened(const struct stat& st, bool size_limit, int64_t& size, FileId& id,
                 FileAccess access) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  // The superuser could open such a file for writing all the same, so the bit itself is tested.
  if (access == FileAccess::read_write && (st.st_mode & S_IWUSR) == 0) return EACCES;
  // 2147483647 bytes still pass; one more is refused.
  if (size_limit && st.st_size >= kTooLarge) return EFBIG;
  // Reached only when nothing was refused: an error leaves both outputs untouched.
  size = st.st_size;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return kOk;
}

int open_flags(FileAccess access) {
  return access == FileAccess::read_only ? kReadOnlyFlags : kOpenFlags;
}

}  // namespace korvelin
