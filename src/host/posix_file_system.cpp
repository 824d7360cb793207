/*
 * Maps DOS drives, directories and names onto the host and keeps what it has learned of them. The
 * constructor fills the drive roots from the environment, then finds the current drive and
 * directory. Later paths go through resolve: full_path completes and splits them, host_directory
 * maps the directory part level by level from the drive's root, and find_child looks up the last
 * name. Listings, directory paths and labels stay cached until notice_medium sees another device
 * behind the drive, while note_created and note_removed keep the listings in step with file
 * operations.
 */
#include "host/posix_file_system.h"

#include <cerrno>

#include "host/cp437.h"
#include "host/dos_names.h"
#include "host/dos_path.h"
#include "host/dos_values.h"
#include "host/host_attributes.h"
#include "host/posix_host.h"

namespace korvelin {

namespace {

// A drive's host directory from its variable: without a final slash, its real path when it has
// one, so that the working directory can be compared with it.
std::optional<std::string> drive_root(char letter) {
  std::optional<std::string> value = environment_value(std::string("KORVELIN_DRIVE_") + letter);
  // Only C has a default. A variable that is set but empty leaves its drive unmapped, C included.
  if (!value && letter == 'C') value = "/";
  if (!value || value->empty()) return std::nullopt;
  // A path that cannot be resolved still maps the drive, with its final slashes cut: "/mnt/a//"
  // becomes "/mnt/a".
  if (std::optional<std::string> real = real_path(*value)) return real;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

// True when `path` is `root` or lies below it, by whole components.
bool is_within(std::string_view path, std::string_view root) {
  // The host's root ends in the very slash that the test below expects after the prefix, so it
  // needs its own rule.
  if (root == "/") return !path.empty() && path[0] == '/';
  // With the root "/data/c", "/data/c/x" is inside but "/data/cx" is not, as its character 7 is no
  // slash. A path shorter than the root fails the first comparison, so that character is not read.
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// A literal name that would reach another directory on the host is refused.
bool is_safe_host_name(std::string_view name) {
  // The length 2 is given because a view made from the bare literal would stop before the NUL.
  return !name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

PosixFileSystem::PosixFileSystem() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    roots_[letter - 'A'] = drive_root(letter);
    if (roots_[letter - 'A']) media_[letter - 'A'] = medium_of(letter);
  }
  // This compares the working directory with the roots, so it must follow the loop that fills
  // them.
  find_current_directory();
}

const std::optional<std::string>& PosixFileSystem::root_of(char drive) const {
  // Callers get a reference, so the answer for a letter outside A to Z has to outlive the call.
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
    // Two roots of the same length that both hold the working directory are the same path; the
    // earlier letter keeps it.
    if (!root || !is_within(*cwd, *root) || (best != 0 && root->size() <= best)) continue;
    best = root->size();
    current_drive_ = letter;
  }
  // For the root "/data/c" and the working directory "/data/c/games" the rest is "/games", whose
  // empty first component dos_directory skips. Without a matching drive the defaults stay.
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
    // Each level is remembered under the DOS name just chosen, so host_directory finds it again
    // directly, even when that name is an alias missing from the listing.
    directories_.emplace(dos, host);
  }
  // A size of 2 means that no component was added: "C:" becomes "C:\".
  return dos.size() == 2 ? dos + "\\" : dos;
}

std::string PosixFileSystem::dos_name_of(const std::string& parent, const std::string& name) {
  if (is_exact_dos_name(name)) return *dos_form(name);
  if (const ListedEntry* entry = listing(parent).entry(name)) return entry->dos;
  // Reached when the parent's listing lacks the name, as when the parent cannot be read; the alias
  // is not compared with the siblings' names.
  return alias_name(alias_stem(name), 1);
}

std::string PosixFileSystem::current_directory(char drive) {
  if (drive == current_drive_) return current_directory_;
  return std::string(1, drive) + ":\\";
}

int32_t PosixFileSystem::free_space(int drive) {
  // Drive 1 is A and 3 is C; 0 gives '@', which root_of answers with no root.
  const std::optional<std::string>& root = root_of(static_cast<char>('A' + drive - 1));
  if (!root) return -1;
  const int64_t bytes = available_bytes(*root);
  // The query also serves as the check for a changed diskette: a negative answer counts as no
  // medium.
  notice_medium(static_cast<char>('A' + drive - 1), bytes >= 0);
  return bytes < 0 ? -1 : cap_dos_size(static_cast<uint64_t>(bytes));
}

uint64_t PosixFileSystem::medium_of(char drive) const {
  // The drive must be mapped, since its root is dereferenced unchecked; both callers see to that.
  const HostInfo info = host_info(*root_of(drive));
  return info.exists ? info.device : 0;
}

void PosixFileSystem::notice_medium(char drive, bool present) {
  // An absent medium counts as 0, so a diskette found missing and later put back makes two
  // changes, and each clears the caches.
  const uint64_t medium = present ? medium_of(drive) : 0;
  uint64_t& seen = media_[drive - 'A'];
  if (medium == seen) return;
  seen = medium;
  // Another diskette: what was read from the drive before is no longer there.
  const std::string& root = *root_of(drive);
  // Listings are keyed by host path, so those of another drive mapped below this root go too and
  // are read again when needed.
  std::erase_if(listings_, [&](const auto& item) { return is_within(item.first, root); });
  const std::string prefix = std::string(1, drive) + ":";
  std::erase_if(directories_, [&](const auto& item) { return item.first.starts_with(prefix); });
  labels_[drive - 'A'].reset();
}

const std::optional<std::string>& PosixFileSystem::label(char drive) {
  // The outer optional tells whether the label was looked up, the inner one whether there is a
  // label. A drive without a label is thus asked only once.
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
    // The inner type is spelled out because a plain nullopt would empty the outer optional and
    // mean "not looked up".
    cached = std::optional<std::string>();
  }
  return *cached;
}

DirListing& PosixFileSystem::listing(const std::string& host_directory) {
  const auto it = listings_.find(host_directory);
  if (it != listings_.end()) return it->second;
  std::vector<HostName> names;
  // A directory that cannot be read lists nothing; what exists is still found by its name.
  if (read_directory(host_directory, names) != 0) names.clear();
  // An empty result is stored too, so an unreadable directory is not tried on each lookup. The
  // reference survives later insertions, as unordered_map does not move its elements, but not an
  // erase by notice_medium.
  return listings_.emplace(host_directory, DirListing(std::move(names))).first->second;
}

PosixFileSystem::DosPath PosixFileSystem::full_path(std::string_view path) {
  const std::string full = expand_path(*this, path);
  const size_t last = full.rfind('\\');
  if (last == std::string::npos) return {full.substr(0, 2), ""};
  // "C:\ARCS\A.ARC" splits at 7 into "C:\ARCS" and "A.ARC", "C:\A.ARC" into "C:" and "A.ARC", and
  // "C:\ARCS\" into "C:\ARCS" and an empty name.
  return {full.substr(0, last == 2 ? 2 : last), full.substr(last + 1)};
}

std::optional<std::string> PosixFileSystem::host_directory(std::string_view dos_directory) {
  if (dos_directory.size() == 2) return root_of(dos_directory[0]);
  const std::string key(dos_directory);
  if (const auto it = directories_.find(key); it != directories_.end()) return it->second;
  const size_t last = dos_directory.rfind('\\');
  // The recursion drops one component a time, "C:\ARCS\OLD" to "C:\ARCS" to "C:", and ends at a
  // cached directory or the drive's root.
  const std::optional<std::string> parent = host_directory(dos_directory.substr(0, last));
  if (!parent) return std::nullopt;
  const Child child = find_child(*parent, dos_directory.substr(last + 1));
  if (!child.info.exists || child.info.kind != HostType::directory) return std::nullopt;
  // Only directories that were found are remembered, so one that is made later can still be found.
  directories_.emplace(key, child.host);
  return child.host;
}

PosixFileSystem::Child PosixFileSystem::find_child(const std::string& parent,
                                                   std::string_view component) {
  Child child{"", cp437_to_utf8(component), std::string(component), {}};
  // Returning before host is set matters: resolve takes an empty host path as the sign of a name
  // that cannot exist.
  if (!is_safe_host_name(child.name)) {
    child.info.error = EINVAL;
    return child;
  }
  // A listing in hand settles the name; else the name as given does whenever it exists (such
  // an entry is its own DOS name), and only then is the directory read.
  const auto cached = listings_.find(parent);
  const bool listed = cached != listings_.end();
  const std::string* host_name = listed ? cached->second.find(component) : nullptr;
  if (host_name != nullptr) child.name = *host_name;
  child.host = join_host_path(parent, child.name);
  child.info = host_info(child.host);
  // Only ENOENT suggests that the component may be an alias. Any other error is the answer, and a
  // listing already in hand would give nothing new.
  if (listed || child.info.exists || child.info.error != ENOENT) return child;
  // On a miss the child keeps the literal host path, which is where create makes a new file.
  if ((host_name = listing(parent).find(component)) != nullptr) {
    child.name = *host_name;
    child.host = join_host_path(parent, child.name);
    child.info = host_info(child.host);
  }
  return child;
}

PosixFileSystem::Resolved PosixFileSystem::resolve(std::string_view path) {
  Resolved resolved;
  const DosPath dos = full_path(path);
  const std::optional<std::string> directory = host_directory(dos.directory);
  if (!directory) {
    // A mapped drive lacks the directory; an unmapped one is no device at all.
    resolved.error = root_of(dos.directory[0]) ? ENOENT : ENODEV;
    return resolved;
  }
  resolved.parent = *directory;
  if (dos.name.empty()) {
    resolved.root = true;
    resolved.child = {*directory, "", "", host_info(*directory)};
    return resolved;
  }
  resolved.child = find_child(*directory, dos.name);
  // An entry that is merely missing is no error here, because create and the target of replace
  // need its path; callers look at info.exists.
  if (resolved.child.host.empty()) resolved.error = resolved.child.info.error;
  return resolved;
}

uint8_t PosixFileSystem::attributes(std::string_view path) {
  const Resolved resolved = resolve(path);
  if (resolved.error != 0 || !resolved.child.info.exists) return 0;
  // The child's name is empty for a whole directory, so the answer comes from its kind alone.
  if (resolved.root) return resolved.child.info.kind == HostType::directory ? kAttrDirectory : 0;
  return dos_attributes(resolved.child.info, resolved.child.name);
}

void PosixFileSystem::note_created(const std::string& parent, const std::string& name) {
  // Without a cached listing there is nothing to update: the next read of the directory shows the
  // new file.
  if (const auto it = listings_.find(parent); it != listings_.end()) {
    it->second.add(name, HostType::regular);
  }
}

void PosixFileSystem::note_removed(const std::string& parent, const std::string& name) {
  if (const auto it = listings_.find(parent); it != listings_.end()) it->second.remove(name);
}

std::unique_ptr<FileSystem> make_posix_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace korvelin
