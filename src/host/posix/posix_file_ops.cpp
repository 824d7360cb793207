#include <cerrno>
#include <utility>

#include "host/dos.h"

#include "host/posix/host_files.h"
#include "host/posix/posix_file_system.h"

namespace korvelin {

namespace {

// The error for an entry that is not there.
int missing(const HostInfo& info) {
  return info.error != 0 ? info.error : ENOENT;
}

}  // namespace

int PosixFileSystem::open(std::string_view path, std::unique_ptr<File>& file) {
  return open_with(path, FileAccess::read_write, file);
}

int PosixFileSystem::open_read_only(std::string_view path, std::unique_ptr<File>& file) {
  return open_with(path, FileAccess::read_only, file);
}

int PosixFileSystem::open_with(std::string_view path, FileAccess access,
                               std::unique_ptr<File>& file) {
  const std::optional<FoundFile> found = std::exchange(found_file_, std::nullopt);
  // A file opened ahead for this path is the same open, made earlier: the listing and the names
  // have not changed since (every change drops it). Anything unusual falls to the open below.
  // Only runs that write nothing read ahead, and they open their archives for reading only.
  if (opener_ && access == FileAccess::read_only) {
    if (std::optional<OpenedAhead> opened = opener_->take(path)) {
      file = file_opened_ahead(std::move(*opened), opener_->closes());
      return kOk;
    }
  }
  // The file that the search a moment ago found is opened as one that a listing shows.
  if (found && found->path == path) {
    const int result =
        open_listed_file(cache_.directory_handle(found->parent), found->name, access, file);
    if (result != ELOOP) return result;
  }
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return resolved.error;
  const Child& child = resolved.child;
  if (resolved.root) return child.info->exists ? EISDIR : missing(*child.info);
  const DirectoryHandle& directory = cache_.directory_handle(resolved.parent);
  // A file that the listing shows as a regular one needs no look before the open: the open
  // neither follows a link nor blocks, and what it opened is checked.
  if (!child.info && child.listed == HostType::regular) {
    const int result = open_listed_file(directory, child.name, access, file);
    if (result != ELOOP) return result;
  }
  const HostInfo info = child.info ? *child.info : host_info_at(directory, child.name.c_str());
  return open_host_file(directory, child.name, info, access, file);
}

int PosixFileSystem::create_new(std::string_view path, std::unique_ptr<File>& file,
                                NewFile access) {
  forget_found_files();
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return resolved.error;
  if (resolved.root) return EISDIR;
  const int result =
      create_new_host_file(cache_.directory_handle(resolved.parent), resolved.child.name,
                           access == NewFile::owner_only ? 0600 : 0666, file);
  // A file that stood at the name has gone and a new one has come: the listing holds the name.
  if (result == 0) cache_.note_created(resolved.parent, resolved.child.name);
  return result;
}

NameTarget PosixFileSystem::look_at_name(std::string_view path) {
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return {.replaceable = resolved.error, .file = {}};
  if (resolved.root) return {.replaceable = EISDIR, .file = {}};
  return look_at_host_name(cache_.directory_handle(resolved.parent), resolved.child.name);
}

int PosixFileSystem::move_over(std::string_view from, std::string_view to) {
  forget_found_files();
  const Resolved source = resolve(from, false);
  if (source.error != 0) return source.error;
  const Resolved target = resolve(to, false);
  if (target.error != 0) return target.error;
  if (source.root || target.root) return EISDIR;
  // rename never follows a link at its target: a link there is replaced, its file untouched.
  const int result = rename_host_file(host_path(source), host_path(target));
  if (result != 0) return result;
  cache_.note_removed(source.parent, source.child.name);
  cache_.note_created(target.parent, target.child.name);
  return result;
}

int PosixFileSystem::lock_directory(std::string_view directory,
                                    std::unique_ptr<DirectoryLock>& lock) {
  const Resolved resolved = resolve(directory, false);
  if (resolved.error != 0) return resolved.error;
  return lock_host_directory(host_path(resolved), lock, true);
}

int PosixFileSystem::try_lock_directory(std::string_view directory,
                                        std::unique_ptr<DirectoryLock>& lock) {
  const Resolved resolved = resolve(directory, false);
  if (resolved.error != 0) return resolved.error;
  return lock_host_directory(host_path(resolved), lock, false);
}

int PosixFileSystem::file_id(std::string_view path, FileId& id) {
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return resolved.error;
  return host_file_id(host_path(resolved), id);
}

int PosixFileSystem::erase(std::string_view path) {
  forget_found_files();
  const Resolved resolved = resolve(path, true);
  if (resolved.error != 0) return resolved.error;
  const HostInfo& info = *resolved.child.info;
  if (!info.exists) return missing(info);
  if (resolved.root || (info.kind == HostType::directory && !info.link)) return EISDIR;
  if (!info.owner_writable) return EACCES;
  const int result = erase_host_file(cache_.directory_handle(resolved.parent), resolved.child.name);
  if (result != 0) return result;
  cache_.note_removed(resolved.parent, resolved.child.name);
  // An erased link to a directory leads nowhere now, not even from a directory kept open.
  if (info.link) cache_.close_directories_within(host_path(resolved));
  return result;
}

int PosixFileSystem::replace(std::string_view from, std::string_view to) {
  forget_found_files();
  const Resolved source = resolve(from, true);
  if (source.error != 0) return source.error;
  if (!source.child.info->exists) return missing(*source.child.info);
  if (source.root || source.child.info->kind == HostType::directory) return EISDIR;
  const Resolved target = resolve(to, true);
  if (target.error != 0) return target.error;
  if (target.root) return EISDIR;
  const HostInfo& info = *target.child.info;
  if (info.exists && info.kind == HostType::directory) return EISDIR;
  if (info.exists && !info.owner_writable) return EACCES;
  // Through a link the file it points to is replaced, and the link stays.
  std::string destination = host_path(target);
  if (info.link) {
    const std::optional<std::string> real = real_path(destination);
    if (!real) return ENOENT;
    destination = *real;
  }
  const int result = rename_host_file(host_path(source), destination);
  if (result != 0) return result;
  cache_.note_removed(source.parent, source.child.name);
  if (!info.exists) cache_.note_created(target.parent, target.child.name);
  // The caller flushes the directory it holds; the one a link led to is flushed here, so that
  // the new file's name there is on the disk too.
  if (info.link) return sync_host_directory_of(destination);
  return result;
}

}  // namespace korvelin
