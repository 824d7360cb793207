/*
 * Unlinks a name relative to an already open directory, after an optional comparison of file
 * identities, and returns the first failure as an error code.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/dos.h"
#include "host/posix/erase_host_file.h"
#include "host/posix/host_file_ids.h"

namespace korvelin {

int erase_host_file(const DirectoryHandle& directory, const std::string& name,
                    const FileId* expected) {
  if (directory.fd() < 0) return directory.error();
  if (expected != nullptr) {
    FileId named;
    if (const int error = host_file_id_at(directory, name, named)) return error;
    if (named != *expected) return kNameTaken;
  }
  // With flags 0 a symbolic link goes itself, its target staying, and a directory is refused with
  // an error.
  return ::unlinkat(directory.fd(), name.c_str(), 0) == 0 ? kOk : errno;
}

}  // namespace korvelin
