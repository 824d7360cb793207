#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "host/dos.h"
#include "host/posix/host_file_ids.h"

namespace korvelin {

FileId id_of(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int host_file_id(const std::string& path, FileId& id) {
  const PathReach reach(path);
  if (reach.error() != 0) return reach.error();
  struct stat st {};
  if (::fstatat(reach.at(), reach.name(), &st, 0) != 0) return errno;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return kOk;
}

int host_file_id_at(const DirectoryHandle& directory, const std::string& name, FileId& id) {
  if (directory.fd() < 0) return directory.error();
  struct stat st {};
  if (::fstatat(directory.fd(), name.c_str(), &st, 0) != 0) return errno;
  id = id_of(st);
  return kOk;
}

}  // namespace korvelin
