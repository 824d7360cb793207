#include "host/posix/posix_file_system.h"

#include <cerrno>

#include "host/dos_names.h"
#include "host/dos_path.h"
#include "host/dos_values.h"
#include "host/posix/host_attributes.h"
#include "host/posix/posix_host.h"
#include "host/posix/warm_directory.h"

namespace korvelin {

PosixFileSystem::PosixFileSystem() {
  find_current_directory();
}

PosixFileSystem::PosixFileSystem(int read_ahead_threads) : PosixFileSystem() {
  read_ahead_threads_ = read_ahead_threads;
}

void PosixFileSystem::find_current_directory() {
  const std::optional<std::string> cwd = working_directory();
  if (!cwd) return;
  const char drive = drive_holding(*cwd);
  if (drive != 0) {
    drives_.set_current(drive, dos_directory(drive, cwd->substr(drives_.root_of(drive)->size())));
  }
}

char PosixFileSystem::drive_holding(std::string_view path) const {
  size_t best = 0;
  char drive = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string>& root = drives_.root_of(letter);
    if (!root || !is_within(path, *root) || (best != 0 && root->size() <= best)) continue;
    best = root->size();
    drive = letter;
  }
  return drive;
}

HostPathLook PosixFileSystem::look_at_host_path(std::string_view host_path) {
  HostPathLook look;
  look.exists = host_info(std::string(host_path)).exists;
  const char drive = look.exists ? drive_holding(host_path) : 0;
  if (drive == 0) return look;
  // The names below the drive's directory, as given. One that the host would have to resolve
  // first ("." or "..") gives no DOS path rather than a wrong one.
  const std::string& root = *drives_.root_of(drive);
  std::string parent;
  std::string name;
  for (std::string_view rest = host_path.substr(root.size()); !rest.empty();) {
    const size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (piece == "." || piece == "..") return look;
    if (piece.empty()) continue;
    if (!name.empty()) parent += "/" + name;
    name = piece;
  }
  look.dos_path = dos_directory(drive, parent);
  if (name.empty()) return look;
  if (look.dos_path.back() != '\\') look.dos_path += '\\';
  look.dos_path +=
      dos_name_of(parent.empty() ? root : join_host_path(root, parent.substr(1)), name);
  return look;
}

// Walks the host path and the DOS path in step, because each DOS name depends on the host
// directory that holds it. Each pair is remembered in the cache on the way. Empty pieces, such as
// the one before a leading slash, are skipped.
std::string PosixFileSystem::dos_directory(char drive, std::string_view rest) {
  std::string host = *drives_.root_of(drive);
  std::string dos = std::string(1, drive) + ":";
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (name.empty()) continue;
    dos += "\\" + dos_name_of(host, name);
    host = join_host_path(host, name);
    cache_.remember_directory(dos, host);
  }
  return dos.size() == 2 ? dos + "\\" : dos;
}

std::string PosixFileSystem::dos_name_of(const std::string& parent, const std::string& name) {
  // A name that is its own DOS name has it whatever else its folder holds: no listing is read.
  if (is_own_dos_name(name)) return *dos_form(name);
  if (const std::optional<ListedEntry> entry = cache_.listing(parent).entry(name)) {
    return std::string(entry->dos);
  }
  return alias_name(alias_stem(name), 1);
}

std::string PosixFileSystem::current_directory(char drive) {
  return drives_.current_directory(drive);
}

int32_t PosixFileSystem::free_space(int drive) {
  // Drive 1 is A, so 3 gives 'A' + 3 - 1 = 'C'.
  const char letter = static_cast<char>('A' + drive - 1);
  const std::optional<std::string>& root = drives_.root_of(letter);
  if (!root) return -1;
  // A fixed drive is asked through its directory kept open, one call for each check of the
  // writer. A diskette drive is found by its path each time: the medium in it may change.
  if (letter != 'A' && letter != 'B') {
    DirectoryHandle& volume = volumes_[letter - 'A'];
    // Opened on first use; after a failure the descriptor is still -1, so the next call tries
    // again.
    if (volume.fd() < 0) volume = open_host_volume(*root);
    const int64_t bytes = available_bytes_in(volume);
    return bytes < 0 ? -1 : cap_dos_size(static_cast<uint64_t>(bytes));
  }
  const int64_t bytes = available_bytes(*root);
  // Another diskette: what was read from the drive before is no longer there.
  if (drives_.notice_medium(letter, bytes >= 0)) {
    forget_found_files();
    cache_.forget_drive(letter, *root);
  }
  return bytes < 0 ? -1 : cap_dos_size(static_cast<uint64_t>(bytes));
}

void PosixFileSystem::forget_found_files() {
  found_file_.reset();
  if (read_ahead_) read_ahead_->forget();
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
  return cache_.host_directory(dos_directory, drives_);
}

// Callers that dereference `child.info` pass true for `look_up`; with false it may be empty for
// anything but a root.
PosixFileSystem::Resolved PosixFileSystem::resolve(std::string_view path, bool look_up) {
  return resolve_full(full_path(path), look_up);
}

PosixFileSystem::Resolved PosixFileSystem::resolve_full(const DosPath& dos, bool look_up) {
  Resolved resolved;
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr) {
    // A known drive lacks the directory, or the drive itself has no root.
    resolved.error = drives_.root_of(dos.directory[0]) ? ENOENT : ENODEV;
    return resolved;
  }
  resolved.parent = *directory;
  if (dos.name.empty()) {
    resolved.root = true;
    resolved.child.info = host_info(*directory);
    return resolved;
  }
  resolved.child = cache_.find_child(*directory, dos.name, look_up);
  resolved.error = resolved.child.error;
  return resolved;
}

uint8_t PosixFileSystem::attributes(std::string_view path) {
  const Resolved resolved = resolve(path, true);
  if (resolved.error != 0 || !resolved.child.info->exists) return 0;
  const HostInfo& info = *resolved.child.info;
  // A root's host name and write bit are not consulted, so a drive kept in a dot directory is not
  // reported as hidden.
  if (resolved.root) return info.kind == HostType::directory ? kAttrDirectory : 0;
  return dos_attributes(info, resolved.child.name);
}

const WildcardPattern& PosixFileSystem::wildcard_pattern(std::string_view text) {
  if (!pattern_ || text != pattern_text_) {
    pattern_.emplace(text);
    pattern_text_.assign(text);
  }
  return *pattern_;
}

ReadAhead& PosixFileSystem::ahead() {
  if (!read_ahead_) {
    read_ahead_ = read_ahead_threads_ ? std::make_unique<ReadAhead>(*read_ahead_threads_)
                                      : std::make_unique<ReadAhead>();
  }
  return *read_ahead_;
}

// Names are settled on this thread, from the listings that searches read, so the read-ahead's
// threads touch nothing of the file system's own state. Only what a listing showed as a regular
// file, or could not tell, is handed on: never a directory, link or special file. A file opened
// ahead is for the open of the same path to take (see open_with): the name is looked up once.
void PosixFileSystem::read_ahead(std::string_view path, uint8_t attributes) {
  // A file is asked for twice only when its folder was asked for whole: that needs no lookup.
  if (read_ahead_ && read_ahead_->has_matches_of(path)) return;
  const DosPath dos = full_path(path);
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr) return;
  if (has_wildcard(dos.name)) {
    // A copy of the cache's last lookup, which nothing below may depend on keeping; made in the
    // room of the last one.
    read_ahead_host_.assign(*directory);
    return read_ahead_matches(dos.directory, read_ahead_host_, dos.name);
  }
  // In a folder whose names are all their own DOS names the name is the host name: no lookup,
  // and no index of the folder's names is made for it. What the search found as anything but a
  // plain file is looked at before it is opened, and a name that is not there falls to the
  // program's own open.
  if (std::optional<std::string> name = cache_.name_by_itself(*directory, dos.name)) {
    // A search shows a regular file, and a link to one, as a plain file: a link is not opened.
    const bool plain_file = (attributes & kAttrArchive) != 0 &&
                            (attributes & (kAttrDirectory | kAttrSystem | kAttrVolumeLabel)) == 0;
    return ahead().open(path, *name, cache_.directory_handle(*directory).share(), plain_file);
  }
  read_ahead_looked_up(path, dos);
}

// The regular files of the folder that match the DOS pattern are asked for, each for the open of
// `dos_folder` + "\" + its DOS name, in the listing's order, which is the order in which a
// search of the pattern meets them, when the held files have room for all. A larger folder is
// taken in another order: once reads wait for the disk, the start of each of its matches is only
// read into the cache.
void PosixFileSystem::read_ahead_matches(const std::string& dos_folder, const std::string& host,
                                         std::string_view pattern) {
  // The listing that the search of the pattern reads: under /S the walk has read it already.
  const DirListing& entries = cache_.listing(host);
  ReadAhead& ahead = this->ahead();
  const std::shared_ptr<const SharedFolder> folder = cache_.directory_handle(host).share();
  if (!folder) return;
  ahead.begin_folder();
  const WildcardPattern& matching = wildcard_pattern(pattern);
  const uint32_t space = ahead.room();
  std::vector<ListedEntry>& matches = read_ahead_matched_;  // the room of the last folder's
  matches.clear();
  for (size_t i = 0; i < entries.end() && matches.size() <= space; i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    if (entry && entry->type == HostType::regular && matching.matches(entry->dos)) {
      matches.push_back(*entry);
    }
  }
  if (matches.size() > space) return warm_matches(folder, entries, matching);
  // Made in the room of the last one: a run of folders allocates no key.
  read_ahead_key_.assign(dos_folder).append(1, '\\');
  const size_t folder_part = read_ahead_key_.size();
  for (const ListedEntry& entry : matches) {
    read_ahead_key_.resize(folder_part);
    read_ahead_key_.append(entry.dos);
    ahead.open(read_ahead_key_, entry.host, folder, true);
  }
  ahead.end_folder();
}

void PosixFileSystem::warm_matches(const std::shared_ptr<const SharedFolder>& folder,
                                   const DirListing& entries, const WildcardPattern& matching) {
  // Over a warm cache, or through the ring, the asks of single files in the order taken are all
  // it needs: no selection is made for nothing.
  if (!read_ahead_->warms_folder(*folder)) return;
  std::vector<bool> chosen;
  for (size_t i = 0; i < entries.end(); i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    chosen.push_back(entry && entry->type == HostType::regular && matching.matches(entry->dos));
  }
  read_ahead_->warm_files(folder, entries, std::move(chosen));
}

void PosixFileSystem::read_ahead_looked_up(std::string_view path, const DosPath& dos) {
  const Resolved resolved = resolve_full(dos, false);
  if (resolved.error != 0 || resolved.root) return;
  const Child& child = resolved.child;
  bool regular = child.listed == HostType::regular;
  // Without a listing in hand, the lookup has asked the host already.
  if (child.info) {
    regular = child.info->exists && !child.info->link && child.info->kind == HostType::regular;
  }
  if (!regular && (child.info || child.listed != HostType::unknown)) return;
  ahead().open(path, child.name, cache_.directory_handle(resolved.parent).share(), regular);
}

// The walk of a tree reads its folders one after another, each a wait for the disk when the
// cache is cold. Its first read, the top's listing, is made here; the folders below are read
// ahead at once when the run, that listing included, has read as many blocks from the disk as
// show a folder's archives to wait (a block or two that a warm cache let go of do not), else once
// the archives' reads show it.
void PosixFileSystem::read_ahead_folders(std::string_view directory) {
  const std::string* host = host_directory(full_path(directory).directory);
  if (host == nullptr) return;
  const std::string top = *host;
  const DirListing& entries = cache_.listing(top);
  ahead().read_tree(top, entries, blocks_read_by_this_thread() >= ReadAhead::kBlocksThatWait);
}

void PosixFileSystem::note_refusal(const std::string& start, const LinkRefusal& refusal) {
  const std::string host =
      refusal.path.starts_with('/') ? refusal.path : join_host_path(start, refusal.path);
  if (!refused_paths_.insert(host).second) return;
  const std::string dos = look_at_host_path(host).dos_path;
  refused_.push_back({.path = dos.empty() ? host : dos,
                      .host_path = dos.empty(),
                      .link_owner = user_name(refusal.link_owner),
                      .target_owner = user_name(refusal.target_owner),
                      .folder = refusal.target_folder});
}

std::vector<RefusedLink> PosixFileSystem::refused_links() {
  for (const auto& [start, refusal] : cache_.take_refusals()) note_refusal(start, refusal);
  return std::exchange(refused_, {});
}

std::unique_ptr<FileSystem> make_posix_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace korvelin
