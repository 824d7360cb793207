#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/posix/fd_guard.h"
#include "host/posix/file_posix.h"
#include "host/posix/host_opens.h"
#include "host/posix/open_regular.h"
#include "host/posix/spare_blocks.h"

namespace korvelin {

namespace {

// Opens `name` in the folder `at`, nothing but a regular file, and checks what was opened.
int open_checked(int at, const std::string& name, FileAccess access, bool follow, OpenCheck check,
                 std::unique_ptr<File>& file, std::optional<LinkRefusal>* refused = nullptr) {
  FdGuard guard{-1};
  struct stat st {};
  if (check == OpenCheck::after_open) {
    // The open and the read of the file's start are all the calls a small archive needs.
    std::vector<uint8_t> block = take_spare_block();
    bool looked = false;
    if (const int error = open_listed_and_read(at, name.c_str(), open_flags(access),
                                               kFirstBlockBytes, block, guard.fd, st, looked)) {
      return error;
    }
    int64_t size = static_cast<int64_t>(block.size());
    std::optional<FileId> id;
    if (looked) {
      FileId seen;
      if (const int refused = check_opened(st, true, size, seen, access)) return refused;
      id = seen;
    }
    file = std::make_unique<PosixFile>(guard.release(), size, id, std::move(block));
    return kOk;
  }
  if (const int error = open_regular(at, name.c_str(), open_flags(access), follow, check, guard.fd,
                                     st, refused)) {
    return error;
  }
  int64_t size = 0;
  FileId id;
  if (const int refused = check_opened(st, true, size, id, access)) return refused;
  file = std::make_unique<PosixFile>(guard.release(), size, id);
  return kOk;
}

}  // namespace

int open_host_file(const DirectoryHandle& directory, const std::string& name, const HostInfo& info,
                   FileAccess access, std::unique_ptr<File>& file,
                   std::optional<LinkRefusal>* refused) {
  // The type is checked before the open, so that no device or FIFO is ever opened.
  if (!info.exists) return info.error != 0 ? info.error : ENOENT;
  if (info.kind == HostType::directory) return EISDIR;
  if (info.kind != HostType::regular) return EACCES;
  if (access == FileAccess::read_write && !info.owner_writable) return EACCES;
  if (directory.fd() < 0) return directory.error();
  return open_checked(directory.fd(), name, access, true, OpenCheck::look_first, file, refused);
}

int open_listed_file(const DirectoryHandle& directory, const std::string& name, FileAccess access,
                     bool listed_regular, std::unique_ptr<File>& file) {
  if (directory.fd() < 0) return directory.error();
  // A link that has taken the place of what the listing showed is not followed but reported, and
  // anything else is refused by the check after the open. The folder is looked at only for an
  // open that may skip the look at the name.
  const OpenCheck check = listed_regular && access == FileAccess::read_only
                              ? open_check(directory.writers(), true)
                              : OpenCheck::look_first;
  return open_checked(directory.fd(), name, access, false, check, file);
}

int open_listed_file(const SharedFolder& folder, const std::string& name, FileAccess access,
                     bool listed_regular, std::unique_ptr<File>& file) {
  const OpenCheck check = access == FileAccess::read_only
                              ? open_check(folder.writers, listed_regular)
                              : OpenCheck::look_first;
  return open_checked(folder.fd, name, access, false, check, file);
}

}  // namespace korvelin
