#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/dos.h"

#include "host/posix/directory_lock.h"
#include "host/posix/erase_host_file.h"
#include "host/posix/host_file_ids.h"
#include "host/posix/host_opens.h"
#include "host/posix/new_files.h"
#include "host/posix/open_ahead.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/temporary_files.h"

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
  AskedFor asked;
  if (take_opened_ahead(path, access, asked, file)) return kOk;
  // Asked for ahead, the path's host name is known: it was found when it was asked for, and
  // nothing has changed since. It is opened as one that a listing shows, with no lookup.
  if (asked.folder) {
    const int result =
        open_listed_file(*asked.folder, asked.name, access, asked.listed_regular, file);
    if (result != ELOOP) return result;
  }
  // The file that the search a moment ago found is opened as one that a listing shows.
  if (found && found->path == path) {
    const int result =
        open_listed_file(cache_.directory_handle(found->parent), found->name, access, true, file);
    if (result != ELOOP) return result;
  }
  return open_resolved(path, access, file);
}

bool PosixFileSystem::take_opened_ahead(std::string_view path, FileAccess access, AskedFor& asked,
                                        std::unique_ptr<File>& file) {
  // A file opened ahead for this path is the same open, made earlier: the listing and the names
  // have not changed since (every change drops it). Anything unusual falls to the other opens.
  // Only runs that write nothing read ahead, and they open their archives for reading only.
  if (!read_ahead_ || access != FileAccess::read_only) return false;
  std::optional<OpenedAhead> opened = read_ahead_->take(path, asked);
  if (!opened) return false;
  file = file_opened_ahead(std::move(*opened), read_ahead_->closes());
  return true;
}

int PosixFileSystem::open_resolved(std::string_view path, FileAccess access,
                                   std::unique_ptr<File>& file) {
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return resolved.error;
  const Child& child = resolved.child;
  if (resolved.root) return child.info->exists ? EISDIR : missing(*child.info);
  const DirectoryHandle& directory = cache_.directory_handle(resolved.parent);
  // A file that the listing shows as a regular one needs no look before the open: the open
  // neither follows a link nor blocks, and what it opened is checked.
  if (!child.info && child.listed == HostType::regular) {
    const int result = open_listed_file(directory, child.name, access, true, file);
    if (result != ELOOP) return result;
  }
  const HostInfo info = child.info ? *child.info : host_info_at(directory, child.name.c_str());
  std::optional<LinkRefusal> refused;
  const int result = open_host_file(directory, child.name, info, access, file, &refused);
  if (refused) note_refusal(resolved.parent, *refused);
  return result;
}

int PosixFileSystem::create_new(std::string_view path, std::unique_ptr<File>& file,
                                NewFile access) {
  forget_found_files();
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return resolved.error;
  if (resolved.root) return EISDIR;
  const int result =
      create_new_host_file(cache_.directory_handle(resolved.parent), resolved.parent,
                           resolved.child.name, access == NewFile::owner_only ? 0600 : 0666, file);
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

int PosixFileSystem::new_files_folder(std::string_view directory, std::string& folder) {
  // A folder named as one ("C:\OUT\") is found without a look at its own entry, which the
  // create through the folder's descriptor does not need: one call less for each output of /I.
  const DosPath dos = full_path(directory);
  if (const std::string* found = dos.name.empty() ? host_directory(dos.directory) : nullptr) {
    folder = *found;
    return kOk;
  }
  const Resolved resolved = resolve(directory, false);
  if (resolved.error != 0) return resolved.error;
  if (!resolved.root) return ENOTDIR;
  folder = resolved.parent;
  return kOk;
}

const DirectoryHandle& PosixFileSystem::swept_folder(const std::string& folder) {
  const DirectoryHandle& handle = cache_.directory_handle(folder);
  // Once a run: the caller holds the directory, so what is stale now stays so, and what this
  // run makes there is its own.
  if (swept_folders_.insert(folder).second) remove_stale_host_temporaries(handle);
  return handle;
}

int PosixFileSystem::create_temporary(std::string_view directory, std::unique_ptr<File>& file,
                                      NewFile access) {
  forget_found_files();
  std::string folder;
  if (const int error = new_files_folder(directory, folder)) return error;
  return create_temporary_host_file(swept_folder(folder), folder,
                                    access == NewFile::owner_only ? 0600 : 0666, file);
}

int PosixFileSystem::create_unnamed(std::string_view directory, std::unique_ptr<File>& file,
                                    NewFile access) {
  forget_found_files();
  std::string folder;
  if (const int error = new_files_folder(directory, folder)) return error;
  // A folder whose file system refused once is not asked again: its temporary files serve.
  if (no_unnamed_folders_.contains(folder)) return EOPNOTSUPP;
  const int result =
      create_unnamed_host_file(swept_folder(folder), folder,
                               access == NewFile::owner_only ? 0600 : 0666, unnamed_link_, file);
  if (result == EOPNOTSUPP) no_unnamed_folders_.insert(folder);
  return result;
}

int PosixFileSystem::take_free_name(File& file, std::string_view to) {
  const NewFilePlace* made = nullptr;
  Resolved target;
  if (const int error = find_new_file_target(file, to, false, made, target)) return error;
  if (target.parent != made->parent) return EXDEV;
  const int result = name_unnamed_host_file(file, target.child.name, unnamed_link_);
  if (result == 0) cache_.note_created(target.parent, target.child.name);
  return result;
}

int PosixFileSystem::place(File& file, const Resolved& target, int folder,
                           const std::string& name) {
  const NewFilePlace* made = new_file_place(file);
  if (made == nullptr) return EINVAL;
  const std::string parent = made->parent;
  const std::string made_name = made->name;
  const int result = folder == kOwnFolder ? place_new_host_file(file, -1, target.child.name)
                                          : place_new_host_file_into(file, folder, name);
  if (result != 0) return result;
  cache_.note_removed(parent, made_name);
  if (folder == kOwnFolder) cache_.note_created(target.parent, target.child.name);
  return result;
}

int PosixFileSystem::find_new_file_target(File& file, std::string_view to, bool look_up,
                                          const NewFilePlace*& made, Resolved& target) {
  forget_found_files();
  made = new_file_place(file);
  if (made == nullptr) return EINVAL;
  target = resolve(to, look_up);
  if (target.error != 0) return target.error;
  if (target.root) return EISDIR;
  return kOk;
}

int PosixFileSystem::place_in_own_folder(File& file, const NewFilePlace& made,
                                         const Resolved& target) {
  // The new file takes its name in the folder it was made in, through the descriptor it holds.
  if (target.parent != made.parent) return EXDEV;
  return place(file, target, kOwnFolder, {});
}

int PosixFileSystem::move_over(File& file, std::string_view to) {
  const NewFilePlace* made = nullptr;
  Resolved target;
  if (const int error = find_new_file_target(file, to, false, made, target)) return error;
  // rename never follows a link at its target: a link there is replaced, its file untouched.
  return place_in_own_folder(file, *made, target);
}

int PosixFileSystem::lock_directory(std::string_view directory,
                                    std::unique_ptr<DirectoryLock>& lock) {
  const Resolved resolved = resolve(directory, false);
  if (resolved.error != 0) return resolved.error;
  return lock_host_directory(cache_.directory_handle(host_path(resolved)), lock, true);
}

int PosixFileSystem::try_lock_directory(std::string_view directory,
                                        std::unique_ptr<DirectoryLock>& lock) {
  const Resolved resolved = resolve(directory, false);
  if (resolved.error != 0) return resolved.error;
  return lock_host_directory(cache_.directory_handle(host_path(resolved)), lock, false);
}

int PosixFileSystem::file_id(std::string_view path, FileId& id) {
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0) return resolved.error;
  if (resolved.root) return host_file_id(host_path(resolved), id);
  // Through the directory the program holds open, as every change in it goes: a look by the full
  // path could see another folder that has since taken the directory's name.
  return host_file_id_at(cache_.directory_handle(resolved.parent), resolved.child.name, id);
}

int PosixFileSystem::erase(std::string_view path) {
  return erase_checked(path, nullptr);
}

int PosixFileSystem::erase_if_same(std::string_view path, const FileId& id) {
  return erase_checked(path, &id);
}

int PosixFileSystem::erase_checked(std::string_view path, const FileId* expected) {
  forget_found_files();
  const Resolved resolved = resolve(path, true);
  if (resolved.error != 0) return resolved.error;
  const HostInfo& info = *resolved.child.info;
  if (!info.exists) return missing(info);
  if (resolved.root || (info.kind == HostType::directory && !info.link)) return EISDIR;
  if (!info.owner_writable) return EACCES;
  const int result =
      erase_host_file(cache_.directory_handle(resolved.parent), resolved.child.name, expected);
  if (result != 0) return result;
  cache_.note_removed(resolved.parent, resolved.child.name);
  // An erased link to a directory leads nowhere now, not even from a directory kept open.
  if (info.link) cache_.close_directories_within(host_path(resolved));
  return result;
}

int PosixFileSystem::replace(File& file, std::string_view to) {
  const NewFilePlace* made = nullptr;
  Resolved target;
  if (const int error = find_new_file_target(file, to, true, made, target)) return error;
  const HostInfo& info = *target.child.info;
  if (info.exists && info.kind == HostType::directory) return EISDIR;
  if (info.exists && !info.owner_writable) return EACCES;
  if (!info.link) return place_in_own_folder(file, *made, target);
  // Through a link the file it points to is replaced, and the link stays: the link, and every
  // link on its way, followed by hand through the folders held, only when its owner is trusted,
  // as the archive was opened.
  int folder = -1;
  std::string name;
  std::optional<LinkRefusal> refused;
  const DirectoryHandle& directory = cache_.directory_handle(target.parent);
  if (directory.fd() < 0) return directory.error();
  const int found =
      find_link_target_place(directory.fd(), target.child.name, folder, name, refused);
  if (refused) note_refusal(target.parent, *refused);
  if (found != 0) return found;
  const int result = place(file, target, folder, name);
  ::close(folder);
  return result;
}

int PosixFileSystem::discard(File& file) {
  forget_found_files();
  const NewFilePlace* made = new_file_place(file);
  if (made == nullptr) return kOk;
  const std::string parent = made->parent;
  const std::string name = made->name;
  const int result = discard_new_host_file(file);
  cache_.note_removed(parent, name);
  return result;
}

}  // namespace korvelin
