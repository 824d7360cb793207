#include "host/posix/posix_file_system.h"

#include <algorithm>
#include <cerrno>

#include "host/cp437.h"
#include "host/dos_names.h"
#include "host/dos_path.h"
#include "host/dos_values.h"
#include "host/posix/host_attributes.h"
#include "host/posix/posix_host.h"

namespace korvelin {

namespace {

// A drive's host directory from its variable: without a final slash, its real path when it has
// one, so that the working directory can be compared with it.
std::optional<std::string> drive_root(char letter) {
  std::optional<std::string> value = environment_value(std::string("KORVELIN_DRIVE_") + letter);
  if (!value && letter == 'C') value = "/";
  if (!value || value->empty()) return std::nullopt;
  if (std::optional<std::string> real = real_path(*value)) return real;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

// True when `path` is `root` or lies below it, by whole components.
bool is_within(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// A literal name that would reach another directory on the host is refused.
bool is_safe_host_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

PosixFileSystem::PosixFileSystem() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    roots_[letter - 'A'] = drive_root(letter);
    if (roots_[letter - 'A']) media_[letter - 'A'] = medium_of(letter);
  }
  find_current_directory();
}

const std::optional<std::string>& PosixFileSystem::root_of(char drive) const {
  static const std::optional<std::string> kNone;
  if (drive < 'A' || drive > 'Z') return kNone;
  return roots_[drive - 'A'];
}

void PosixFileSystem::find_current_directory() {
  const std::optional<std::string> cwd = working_directory();
  if (!cwd) return;
  // Of the drives whose directory holds the working directory, the deepest.
  size_t best = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string>& root = root_of(letter);
    if (!root || !is_within(*cwd, *root) || (best != 0 && root->size() <= best)) continue;
    best = root->size();
    current_drive_ = letter;
  }
  if (best != 0) current_directory_ = dos_directory(current_drive_, cwd->substr(best));
}

std::string PosixFileSystem::dos_directory(char drive, std::string_view rest) {
  std::string host = *root_of(drive);
  std::string dos = std::string(1, drive) + ":";
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (name.empty()) continue;
    dos += "\\" + dos_name_of(host, name);
    host = join_host_path(host, name);
    directories_.emplace(dos, host);
  }
  return dos.size() == 2 ? dos + "\\" : dos;
}

std::string PosixFileSystem::dos_name_of(const std::string& parent, const std::string& name) {
  if (is_exact_dos_name(name)) return *dos_form(name);
  if (const std::optional<ListedEntry> entry = listing(parent).entry(name)) {
    return std::string(entry->dos);
  }
  return alias_name(alias_stem(name), 1);
}

std::string PosixFileSystem::current_directory(char drive) {
  if (drive == current_drive_) return current_directory_;
  return std::string(1, drive) + ":\\";
}

int32_t PosixFileSystem::free_space(int drive) {
  const std::optional<std::string>& root = root_of(static_cast<char>('A' + drive - 1));
  if (!root) return -1;
  const int64_t bytes = available_bytes(*root);
  notice_medium(static_cast<char>('A' + drive - 1), bytes >= 0);
  return bytes < 0 ? -1 : cap_dos_size(static_cast<uint64_t>(bytes));
}

uint64_t PosixFileSystem::medium_of(char drive) const {
  const HostInfo info = host_info(*root_of(drive));
  return info.exists ? info.device : 0;
}

void PosixFileSystem::notice_medium(char drive, bool present) {
  const uint64_t medium = present ? medium_of(drive) : 0;
  uint64_t& seen = media_[drive - 'A'];
  if (medium == seen) return;
  seen = medium;
  found_file_.reset();
  // Another diskette: what was read from the drive before is no longer there.
  const std::string& root = *root_of(drive);
  std::erase_if(listings_, [&](const auto& item) { return is_within(item.first, root); });
  last_listing_ = nullptr;
  last_host_directory_ = nullptr;
  const std::string prefix = std::string(1, drive) + ":";
  std::erase_if(directories_, [&](const auto& item) { return item.first.starts_with(prefix); });
  close_directories_within(root);
  labels_[drive - 'A'].reset();
}

const std::optional<std::string>& PosixFileSystem::label(char drive) {
  std::optional<std::optional<std::string>>& cached = labels_[drive - 'A'];
  if (cached) return *cached;
  const std::optional<std::string> given =
      environment_value(std::string("KORVELIN_LABEL_") + drive);
  const std::optional<std::string>& root = root_of(drive);
  if (given) {
    cached = volume_label(*given);
  } else if (root) {
    cached = volume_label(file_system_label(*root));
  } else {
    cached = std::optional<std::string>();
  }
  return *cached;
}

DirListing* PosixFileSystem::cached_listing(const std::string& host_directory) {
  if (last_listing_ == nullptr || last_listing_->first != host_directory) {
    const auto it = listings_.find(host_directory);
    if (it == listings_.end()) return nullptr;
    last_listing_ = &*it;
  }
  return &last_listing_->second;
}

DirListing& PosixFileSystem::listing(const std::string& host_directory) {
  if (DirListing* cached = cached_listing(host_directory)) return *cached;
  HostNames names;
  // A directory that cannot be read lists nothing; what exists is still found by its name.
  if (read_directory(directory_handle(host_directory), names) != 0) names = {};
  last_listing_ = &*listings_.emplace(host_directory, DirListing(std::move(names))).first;
  return last_listing_->second;
}

// Names are looked up relative to the directory, which stays open while the program works in
// it, so that the host does not walk the whole path again for every entry.
DirectoryHandle& PosixFileSystem::directory_handle(const std::string& host_directory) {
  auto& open = open_directories_;
  const auto kept = std::find_if(open.begin(), open.end(),
                                 [&](const OpenDirectory& d) { return d.host == host_directory; });
  if (kept != open.end()) {
    std::rotate(open.begin(), kept, kept + 1);
    return open.front().handle;
  }
  // Below the nearest open directory that holds it, else from its full path; the one above
  // stays open next to it, as the walk comes back to it.
  auto above = open.end();
  for (auto d = open.begin(); d != open.end(); ++d) {
    if (d->handle.fd() < 0 || !is_within(host_directory, d->host) || host_directory == d->host) {
      continue;
    }
    if (above == open.end() || d->host.size() > above->host.size()) above = d;
  }
  DirectoryHandle handle;
  if (above == open.end()) {
    handle = open_host_directory(host_directory);
  } else {
    std::rotate(open.begin(), above, above + 1);
    const std::string& base = open.front().host;
    handle = open_host_directory_at(open.front().handle,
                                    host_directory.substr(base.size() + (base == "/" ? 0 : 1)));
  }
  std::rotate(open.begin(), open.end() - 1, open.end());
  open.front() = {host_directory, std::move(handle)};
  return open.front().handle;
}

void PosixFileSystem::close_directories_within(const std::string& host_path) {
  for (OpenDirectory& open : open_directories_) {
    if (is_within(open.host, host_path)) open = {};
  }
}

HostInfo PosixFileSystem::info_of(const std::string& parent, const std::string& name) {
  return host_info_at(directory_handle(parent), name.c_str());
}

std::string PosixFileSystem::host_path(const Resolved& resolved) {
  return resolved.root ? resolved.parent : join_host_path(resolved.parent, resolved.child.name);
}

PosixFileSystem::DosPath PosixFileSystem::full_path(std::string_view path) {
  const std::string full = expand_path(*this, path);
  const size_t last = full.rfind('\\');
  if (last == std::string::npos) return {full.substr(0, 2), ""};
  return {full.substr(0, last == 2 ? 2 : last), without_empty_extension(full.substr(last + 1))};
}

const std::string* PosixFileSystem::host_directory(std::string_view dos_directory) {
  if (last_host_directory_ == nullptr || dos_directory != last_dos_directory_) {
    last_host_directory_ = known_host_directory(dos_directory);
    last_dos_directory_ = dos_directory;
  }
  return last_host_directory_;
}

// The host path of a DOS directory, or nullptr when it names none; the paths stay where they are
// until another diskette is noticed.
const std::string* PosixFileSystem::known_host_directory(std::string_view dos_directory) {
  if (dos_directory.size() == 2) {
    const std::optional<std::string>& root = root_of(dos_directory[0]);
    return root ? &*root : nullptr;
  }
  const std::string key(dos_directory);
  if (const auto it = directories_.find(key); it != directories_.end()) return &it->second;
  const size_t last = dos_directory.rfind('\\');
  const std::string* parent = known_host_directory(dos_directory.substr(0, last));
  if (parent == nullptr) return nullptr;
  const Child child = find_child(*parent, dos_directory.substr(last + 1), false);
  if (child.error != 0) return nullptr;
  // The listing tells a directory from a link to one; only a link needs a look.
  if (child.listed != HostType::directory) {
    const HostInfo info = child.info ? *child.info : info_of(*parent, child.name);
    if (!info.exists || info.kind != HostType::directory) return nullptr;
  }
  return &directories_.emplace(key, join_host_path(*parent, child.name)).first->second;
}

// With `look_up` the entry's host information is always filled; without it, only when finding
// the entry needed it.
PosixFileSystem::Child PosixFileSystem::find_child(const std::string& parent,
                                                   std::string_view component, bool look_up) {
  Child child{0, cp437_to_utf8(component), std::string(component), HostType::unknown, {}};
  if (!is_safe_host_name(child.name)) {
    child.error = EINVAL;
    return child;
  }
  // A listing in hand settles the name; else the name as given does whenever it exists (such
  // an entry is its own DOS name), and only then is the directory read.
  if (const DirListing* cached = cached_listing(parent)) {
    if (const std::optional<ListedEntry> entry = cached->find(component)) {
      child.name = entry->host;
      child.listed = entry->type;
    }
    if (look_up) child.info = info_of(parent, child.name);
    return child;
  }
  child.info = info_of(parent, child.name);
  if (child.info->exists || child.info->error != ENOENT) return child;
  if (const std::optional<ListedEntry> entry = listing(parent).find(component)) {
    child.name = entry->host;
    child.listed = entry->type;
    child.info = info_of(parent, child.name);
  }
  return child;
}

PosixFileSystem::Resolved PosixFileSystem::resolve(std::string_view path, bool look_up) {
  Resolved resolved;
  const DosPath dos = full_path(path);
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr) {
    resolved.error = root_of(dos.directory[0]) ? ENOENT : ENODEV;
    return resolved;
  }
  resolved.parent = *directory;
  if (dos.name.empty()) {
    resolved.root = true;
    resolved.child.info = host_info(*directory);
    return resolved;
  }
  resolved.child = find_child(*directory, dos.name, look_up);
  resolved.error = resolved.child.error;
  return resolved;
}

uint8_t PosixFileSystem::attributes(std::string_view path) {
  const Resolved resolved = resolve(path, true);
  if (resolved.error != 0 || !resolved.child.info->exists) return 0;
  const HostInfo& info = *resolved.child.info;
  if (resolved.root) return info.kind == HostType::directory ? kAttrDirectory : 0;
  return dos_attributes(info, resolved.child.name);
}

void PosixFileSystem::note_created(const std::string& parent, const std::string& name) {
  if (DirListing* cached = cached_listing(parent)) cached->add(name, HostType::regular);
}

void PosixFileSystem::note_removed(const std::string& parent, const std::string& name) {
  if (DirListing* cached = cached_listing(parent)) cached->remove(name);
}

std::unique_ptr<FileSystem> make_posix_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace korvelin
