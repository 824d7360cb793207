/*
 * Opens, creates, deletes, renames and compares files named by DOS paths. Each operation first
 * resolves its path into a host path and what the host says of the entry, and gives up at once if
 * that fails. It then applies the refusals of the DOS view, as errno values with 0 for success,
 * before the host is asked to change anything. After a change, note_created and note_removed bring
 * the parent's cached listing up to date, so that later lookups match the disk without reading the
 * directory again.
 */
#include <cerrno>

#include "host/host_files.h"
#include "host/posix_file_system.h"

namespace korvelin {

namespace {

// The error for an entry that is not there.
int missing(const HostInfo& info) {
  return info.error != 0 ? info.error : ENOENT;
}

}  // namespace

int PosixFileSystem::open(std::string_view path, std::unique_ptr<File>& file) {
  const Resolved resolved = resolve(path);
  if (resolved.error != 0) return resolved.error;
  return open_host_file(resolved.child.host, resolved.child.info, file);
}

int PosixFileSystem::create(std::string_view path, std::unique_ptr<File>& file) {
  const Resolved resolved = resolve(path);
  if (resolved.error != 0) return resolved.error;
  if (resolved.root) return EISDIR;
  bool created = false;
  const int result = create_host_file(resolved.child.host, file, created);
  // The flag decides, not the result: a file that was already there adds no entry to the listing.
  if (created) note_created(resolved.parent, resolved.child.name);
  return result;
}

int PosixFileSystem::erase(std::string_view path) {
  const Resolved resolved = resolve(path);
  if (resolved.error != 0) return resolved.error;
  const HostInfo& info = resolved.child.info;
  if (!info.exists) return missing(info);
  // A link to a directory passes this test, while a directory itself or a path ending in a
  // backslash is refused.
  if (resolved.root || (info.kind == HostType::directory && !info.link)) return EISDIR;
  if (!info.owner_writable) return EACCES;
  const int result = erase_host_file(resolved.child.host);
  if (result == 0) note_removed(resolved.parent, resolved.child.name);
  return result;
}

int PosixFileSystem::replace(std::string_view from, std::string_view to) {
  const Resolved source = resolve(from);
  // The source is checked in full before the target is resolved, so its error is the one returned
  // when both are bad.
  if (source.error != 0) return source.error;
  if (!source.child.info.exists) return missing(source.child.info);
  if (source.root || source.child.info.kind == HostType::directory) return EISDIR;
  const Resolved target = resolve(to);
  if (target.error != 0) return target.error;
  if (target.root) return EISDIR;
  const HostInfo& info = target.child.info;
  if (info.exists && info.kind == HostType::directory) return EISDIR;
  if (info.exists && !info.owner_writable) return EACCES;
  // Through a link the file it points to is replaced, and the link stays.
  std::string destination = target.child.host;
  if (info.link) {
    const std::optional<std::string> real = real_path(destination);
    if (!real) return ENOENT;
    destination = *real;
  }
  const int result = rename_host_file(source.child.host, destination);
  // The listings change only once the host has renamed the file; a failed rename leaves them as
  // they were.
  if (result != 0) return result;
  note_removed(source.parent, source.child.name);
  if (!info.exists) note_created(target.parent, target.child.name);
  return result;
}

bool PosixFileSystem::same_file(std::string_view a, std::string_view b) {
  const Resolved first = resolve(a);
  const Resolved second = resolve(b);
  if (first.error != 0 || second.error != 0) return false;
  const HostInfo& x = first.child.info;
  const HostInfo& y = second.child.info;
  // Device and inode together identify a file, so two hard links compare equal; two missing files
  // do not.
  return x.exists && y.exists && x.device == y.device && x.inode == y.inode;
}

}  // namespace korvelin
