/*
 * Keeps drives, files and directories in memory, in maps keyed by normalised DOS paths, and
 * answers file system calls from them with errno-style codes. Set-up calls fill the maps and plant
 * failures; operations such as open, write and erase turn the path into a key, ask planted() for a
 * failure and then work on the node. An open file holds a key and a creation order, not a node,
 * and looks the node up again at each use. New files are made first, written, and then given their
 * final name by take_free_name, move_over or replace, or dropped by discard.
 */
#include "fakes/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/cp437.h"
#include "host/dos_names.h"
#include "host/dos_path.h"
#include "host/dos_values.h"
#include "host/search_rules.h"

namespace korvelin {

namespace {

// The key of a path: no final backslash, except at a drive's root ("C:\"), and no empty
// extension ("X." is the file X).
std::string key_of(std::string_view path) {
  // "C:\OUT\" becomes "C:\OUT", "C:" becomes "C:\" and "C:\OUT\X." becomes "C:\OUT\X". Letter case
  // is not folded here, so two spellings of a name give two keys; held_key brings them together.
  std::string key(path);
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  if (key.size() == 2 && key[1] == ':') key += '\\';
  const size_t name = key.find_last_of('\\') + 1;
  // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so such a path keeps its
  // extension. At a root the name would start at the key's end, and there is nothing to cut.
  if (name > 0 && name < key.size())
    key = key.substr(0, name) + without_empty_extension(key.substr(name));
  return key;
}

// "C:\OUT\X" gives "C:\OUT", and "C:\X" gives "C:\" with its backslash kept. A root is its own
// parent, so loops over children must skip roots.
std::string parent_of(const std::string& key) {
  const size_t slash = key.find_last_of('\\');
  if (slash == std::string::npos || key.size() <= 3) return key;
  return key.substr(0, slash < 3 ? 3 : slash);
}

// With no backslash the whole key is the name, since npos + 1 is 0; a root has an empty name.
std::string name_of(const std::string& key) {
  const size_t slash = key.find_last_of('\\');
  return key.substr(slash + 1);
}

// Tells which map a key belongs to: node() looks in unnamed_ for these keys and in nodes_ for the
// others.
bool is_unnamed(const std::string& key) {
  return name_of(key).starts_with(kFakeUnnamedMark);
}

bool is_root(const std::string& key) {
  return key.size() == 3 && key[1] == ':';
}

// An open file that reaches its bytes through its key and creation order. A node erased or
// replaced elsewhere therefore makes the calls that need it answer EBADF instead of leaving a
// dangling pointer.
class FakeFile : public File {
 public:
  FakeFile(FakeFileSystem& fs, std::string key, bool writable = true)
      : fs_(fs), key_(std::move(key)), writable_(writable) {
    ++fs_.open_files;
    // The node must be in its map before the file object is made; the makers below insert it
    // first.
    order_ = fs_.node(key_)->order;
  }
  // close() may have run already: open_ keeps the count from dropping twice, unlock() does nothing
  // the second time, and release_unnamed erases a key that may be gone.
  ~FakeFile() override {
    if (open_) --fs_.open_files;
    unlock();
    fs_.release_unnamed(key_);
  }
  FakeFile(const FakeFile&) = delete;
  FakeFile& operator=(const FakeFile&) = delete;

  /// The name the file was made or opened under, while it holds this file still; empty once the
  /// file took another name or went.
  [[nodiscard]] std::string made_as() { return usable() != nullptr && made_ ? key_ : ""; }
  /// Notes that the file was made by the file system (create_new, create_temporary).
  void note_made() { made_ = true; }
  /// Notes that the file has taken the name `key` (empty: it is gone).
  void moved_to(std::string key) {
    key_ = std::move(key);
    // From here made_as() gives no name, so a placed file cannot be placed again, and discard
    // leaves it alone.
    made_ = false;
  }

  // Never waits. An exclusive holder refuses both kinds, while shared holders refuse only an
  // exclusive lock: with shared at 2, a third shared lock succeeds and an exclusive one gets
  // kBusy.
  int lock(LockKind kind) override {
    if (usable() == nullptr) return EBADF;
    if (const int code = fs_.planted(FakeOp::lock, key_)) return code;
    // Locks go by creation order, not by key, so a lock stays with the file when it takes another
    // name.
    FakeFileSystem::Locks& locks = fs_.locks[order_];
    if (locks.exclusive || (kind == LockKind::exclusive && locks.shared > 0)) return kBusy;
    if (kind == LockKind::exclusive) locks.exclusive = true;
    if (kind == LockKind::shared) ++locks.shared;
    held_ = kind;
    locked_ = true;
    return 0;
  }

  int id(FileId& file_id) override {
    if (usable() == nullptr) return EBADF;
    file_id = {0, fs_.identity(key_, order_)};
    return 0;
  }

  int mode(FileMode& file_mode) override {
    FakeFileSystem::Node* node = usable();
    if (node == nullptr) return EBADF;
    file_mode = {.permissions = node->permissions};
    return 0;
  }

  int set_mode(const FileMode& file_mode) override {
    FakeFileSystem::Node* node = usable();
    if (node == nullptr) return EBADF;
    node->permissions = file_mode.permissions;
    return 0;
  }

  // Reaching the end is no error: it answers 0 with `got` 0. With 10 bytes held, a read limit of
  // 6, position 4 and a buffer of 8, `end` is 6 and `got` is 2.
  int read_at(int64_t position, std::span<uint8_t> buffer, size_t& got) override {
    got = 0;
    FakeFileSystem::Node* node = usable();
    if (node == nullptr) return EBADF;
    if (const int code = fs_.planted(FakeOp::read, key_)) return code;
    const int64_t end =
        std::min<int64_t>(static_cast<int64_t>(node->data.size()), fs_.read_limit(key_));
    if (position < 0 || position >= end) return 0;
    got = static_cast<size_t>(std::min<int64_t>(end - position, buffer.size()));
    std::memcpy(buffer.data(), node->data.data() + position, got);
    return 0;
  }

  int write(std::span<const uint8_t> bytes) override {
    return put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  int copy_from(File& source, int64_t position, int64_t length, int64_t& copied) override {
    copied = 0;
    // Checked before anything is read or written, so a caller can fall back to reading and writing
    // by itself with both files unchanged.
    if (!fs_.copy_supported) return kCopyUnsupported;
    // Only what the source holds: a damaged length asks for up to 2 GB that are not there.
    int64_t source_size = 0;
    if (const int code = source.size(source_size)) return code;
    // A source of 100 bytes at position 90 gives 10 however large `length` is. A position past the
    // end or a negative length gives 0; the inner max keeps the upper bound from falling below the
    // lower one, which clamp requires.
    const int64_t wanted =
        std::clamp<int64_t>(source_size - position, 0, std::max<int64_t>(length, 0));
    std::string block(static_cast<size_t>(wanted), '\0');
    size_t got = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(block.data());
    if (const int code = source.read_at(position, {bytes, block.size()}, got)) return code;
    // A short read planted on the source can give fewer bytes than wanted, and the zero filling
    // behind them must not be written.
    block.resize(got);
    const int code = put(block);
    if (code == 0) copied = static_cast<int64_t>(got);
    return code;
  }

  void will_read_through() override {}

  void reserve(int64_t bytes) override {
    // Only notes the request: the drive's free space does not change and later writes are not
    // checked against it.
    if (usable() != nullptr) fs_.reservations.push_back(bytes);
  }

  int size(int64_t& bytes) override {
    FakeFileSystem::Node* node = usable();
    if (node == nullptr) return EBADF;
    if (const int code = fs_.planted(FakeOp::size, key_)) return code;
    // The whole size, even where plant_short_read makes reads stop earlier; a caller can thus see
    // a file whose reads end before its size.
    bytes = static_cast<int64_t>(node->data.size());
    return 0;
  }

  // Can also lengthen the file, with zero bytes. The write position and the drive's free space
  // stay as they were.
  int truncate(int64_t bytes) override {
    FakeFileSystem::Node* node = usable();
    if (node == nullptr || !writable_) return EBADF;
    if (const int code = fs_.planted(FakeOp::truncate, key_)) return code;
    node->data.resize(static_cast<size_t>(bytes));
    fs_.record("truncate " + key_ + " " + std::to_string(bytes));
    return 0;
  }

  int sync() override {
    if (usable() == nullptr) return EBADF;
    if (const int code = fs_.planted(FakeOp::sync, key_)) return code;
    fs_.record("sync " + key_);
    return 0;
  }

  // The file counts as closed, and its lock and unnamed node are gone, even when a failure planted
  // on close is returned. A second close answers EBADF.
  int close() override {
    if (!open_) return EBADF;
    open_ = false;
    --fs_.open_files;
    unlock();
    fs_.release_unnamed(key_);
    return fs_.planted(FakeOp::close, key_);
  }

 private:
  // The file that this one opened, as long as its name still leads to it.
  FakeFileSystem::Node* usable() {
    // Comparing the order matters when create_new or add_file has put another file at the same
    // key: the key is found, but the node is not the one opened here.
    FakeFileSystem::Node* node = open_ ? fs_.node(key_) : nullptr;
    return node != nullptr && node->order == order_ ? node : nullptr;
  }

  // Gives back just what this file took: one shared count, or the exclusive mark. Other holders of
  // the same file keep theirs.
  void unlock() {
    if (!locked_) return;
    locked_ = false;
    FakeFileSystem::Locks& locks = fs_.locks[order_];
    if (held_ == LockKind::exclusive) locks.exclusive = false;
    if (held_ == LockKind::shared) --locks.shared;
  }

  // Writes at the write position; a drive with too little room takes what fits.
  int put(std::string_view bytes) {
    FakeFileSystem::Node* node = usable();
    if (node == nullptr || !writable_) return EBADF;
    if (const int code = fs_.planted(FakeOp::write, key_)) return code;
    FakeFileSystem::Drive* drive = fs_.drive_of(key_);
    size_t room = bytes.size();
    // Negative free space sets no limit. With 100 bytes free, a write of 150 stores 100, leaves 0
    // free, moves the position by 100 and answers kShortWrite. Overwriting old bytes uses up space
    // as well.
    if (drive != nullptr && drive->free_space >= 0) {
      room = std::min<size_t>(room, static_cast<size_t>(drive->free_space));
      drive->free_space -= static_cast<int32_t>(room);
    }
    const auto at = static_cast<size_t>(write_position_);
    // If truncate has cut the file below the write position, this fills the gap with zero bytes.
    if (node->data.size() < at + room) node->data.resize(at + room);
    node->data.replace(at, room, bytes.substr(0, room));
    write_position_ += static_cast<int64_t>(room);
    return room == bytes.size() ? 0 : kShortWrite;
  }

  FakeFileSystem& fs_;
  std::string key_;
  bool writable_;
  bool open_ = true;
  // Starts at 0 for existing files too, so the first write goes over their first bytes. Only put()
  // moves it; reads carry their own position.
  int64_t write_position_ = 0;
  // The creation order of the node opened, fixed at construction; renames keep it, and it is also
  // the key into fs_.locks.
  int order_ = 0;
  bool locked_ = false;
  LockKind held_ = LockKind::shared;
  bool made_ = false;
};

// A held directory. lock_directory raises held_directories before it makes this object, and the
// destructor lowers it, so the count is right only for objects made there.
class FakeDirectoryLock : public DirectoryLock {
 public:
  FakeDirectoryLock(FakeFileSystem& fs, std::string key) : fs_(fs), key_(std::move(key)) {}
  ~FakeDirectoryLock() override { --fs_.held_directories; }
  FakeDirectoryLock(const FakeDirectoryLock&) = delete;
  FakeDirectoryLock& operator=(const FakeDirectoryLock&) = delete;
  int sync() override {
    if (const int code = fs_.planted(FakeOp::sync, key_)) return code;
    fs_.record("sync " + key_);
    return 0;
  }

 private:
  FakeFileSystem& fs_;
  std::string key_;
};

}  // namespace

FakeFileSystem::FakeFileSystem() {
  add_drive('C');
}

// Makes both the drive and its root node; the root is where add_directory's climb through the
// parents ends. Roots have order 0, below the orders handed out from next_order_, which start at
// 1.
void FakeFileSystem::add_drive(char letter, int32_t free_space, std::string_view label) {
  drives_[letter] = Drive{free_space, volume_label(label), "\\"};
  nodes_[std::string(1, letter) + ":\\"] = Node{Node::Kind::directory, "", kAttrDirectory, 0, 0};
}

void FakeFileSystem::set_free_space(char letter, int32_t bytes) {
  drives_[letter].free_space = bytes;
}

void FakeFileSystem::set_current_directory(std::string_view directory) {
  const std::string key = key_of(directory);
  current_drive_ = key[0];
  // Only the part after the drive is kept: "C:\ARCS" is stored as "\ARCS", and current_directory
  // puts the drive back in front. The directory need not exist.
  drives_[key[0]].current = key.substr(2);
}

// Climbs through parent_of until it meets a held entry, so the drive must be mapped first. Parents
// are made before their children, with default attributes and lower orders; an entry already held
// keeps its attributes.
void FakeFileSystem::add_directory(std::string_view path, uint8_t attributes) {
  const std::string key = key_of(path);
  if (nodes_.count(key) != 0) return;
  add_directory(parent_of(key));
  nodes_[key] = Node{Node::Kind::directory, "", static_cast<uint8_t>(attributes | kAttrDirectory),
                     now_date_time, next_order_++};
}

// Replacing a file gives the key a new order, so files open on the old one answer EBADF and locks
// on the old one do not carry over.
void FakeFileSystem::add_file(std::string_view path, std::string_view bytes, uint32_t date_time,
                              uint8_t attributes) {
  const std::string key = key_of(path);
  add_directory(parent_of(key));
  nodes_[key] = Node{Node::Kind::file, std::string(bytes), attributes, date_time, next_order_++};
}

void FakeFileSystem::add_special(std::string_view path) {
  const std::string key = key_of(path);
  add_directory(parent_of(key));
  nodes_[key] = Node{Node::Kind::special, "", kAttrSystem, now_date_time, next_order_++};
}

// The failure answers every matching call until the same operation and path are planted again;
// code 0 lifts it. The lookup is by exact key: a search fails by its directory, a rename by its
// target, and a new temporary file by its folder and mark, such as "C:\OUT\*".
void FakeFileSystem::plant_failure(FakeOp op, std::string_view path, int code) {
  failures_[{op, key_of(path)}] = code;
}

void FakeFileSystem::plant_short_read(std::string_view path, int64_t limit) {
  read_limits_[key_of(path)] = limit;
}

// Writes to the lock table directly, with no open file behind it, so closing files does not
// release it. The file must exist already.
void FakeFileSystem::hold_lock(std::string_view path, LockKind kind) {
  Locks& held = locks[node(path)->order];
  if (kind == LockKind::exclusive) held.exclusive = true;
  if (kind == LockKind::shared) ++held.shared;
}

void FakeFileSystem::hold_directory(std::string_view directory) {
  held_by_others_.insert(key_of(directory));
}

void FakeFileSystem::let_go_of_directory(std::string_view directory) {
  held_by_others_.erase(key_of(directory));
}

// The file must exist, since its node is used without a check; reading the permissions back gives
// 0 for a missing one.
void FakeFileSystem::set_permissions(std::string_view path, uint32_t permissions) {
  node(path)->permissions = permissions;
}

uint32_t FakeFileSystem::permissions(std::string_view path) const {
  const auto found = nodes_.find(key_of(path));
  return found == nodes_.end() ? 0 : found->second.permissions;
}

// Stored in both directions, so identity() finds the other path from either one. It follows one
// link only: three names of one file need each pair linked.
void FakeFileSystem::link_same(std::string_view a, std::string_view b) {
  same_.insert({key_of(a), key_of(b)});
  same_.insert({key_of(b), key_of(a)});
}

bool FakeFileSystem::exists(std::string_view path) const {
  return nodes_.count(key_of(path)) != 0;
}

bool FakeFileSystem::is_directory(std::string_view path) const {
  const auto found = nodes_.find(key_of(path));
  return found != nodes_.end() && found->second.kind == Node::Kind::directory;
}

std::string FakeFileSystem::contents(std::string_view path) const {
  const auto found = nodes_.find(key_of(path));
  return found == nodes_.end() ? std::string() : found->second.data;
}

std::vector<std::string> FakeFileSystem::paths() const {
  std::vector<std::string> all;
  for (const auto& [key, node] : nodes_) all.push_back(key);
  return all;
}

int FakeFileSystem::planted(FakeOp op, std::string_view path) const {
  const auto found = failures_.find({op, key_of(path)});
  return found == failures_.end() ? 0 : found->second;
}

// Without a planted limit the largest value comes back, so the min in read_at picks the file's
// size.
int64_t FakeFileSystem::read_limit(std::string_view path) const {
  const auto found = read_limits_.find(key_of(path));
  return found == read_limits_.end() ? INT64_MAX : found->second;
}

// Matches the exact key only; callers that accept another letter case go through held_key first.
// The pointer is good until that node is erased.
FakeFileSystem::Node* FakeFileSystem::node(std::string_view path) {
  const std::string key = key_of(path);
  auto& held = is_unnamed(key) ? unnamed_ : nodes_;
  const auto found = held.find(key);
  return found == held.end() ? nullptr : &found->second;
}

// Looks at the first character only, so the rest of the path need not exist. The empty check
// guards path[0].
FakeFileSystem::Drive* FakeFileSystem::drive_of(std::string_view path) {
  if (path.empty()) return nullptr;
  const auto found = drives_.find(path[0]);
  return found == drives_.end() ? nullptr : &found->second;
}

int FakeFileSystem::search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) {
  ++searches;
  found.clear();
  const size_t slash = pattern.find_last_of('\\');
  // A pattern without a backslash or on an unmapped drive finds nothing and is no error, and so is
  // a missing directory below; only a planted failure gives a code.
  if (slash == std::string_view::npos || drive_of(pattern) == nullptr) return 0;
  const std::string directory = key_of(pattern.substr(0, slash + 1));
  const std::string_view wanted = pattern.substr(slash + 1);
  if (const int code = planted(FakeOp::search, directory)) return code;
  if (!is_directory(held_key(directory))) return 0;
  const SearchParts parts = search_parts(wanted, mask, is_root(directory));
  const std::optional<std::string>& label = drive_of(directory)->label;
  if (parts.label && label && wildcard_match(wanted, label_entry_name(*label))) {
    // Results come in a fixed order: the label, then the dot entries, then the children by
    // creation order.
    found.push_back({label_entry_name(*label), kAttrVolumeLabel, 0, 0});
  }
  if (parts.label_only) return 0;
  if (parts.dots) {
    for (const char* dots : {".", ".."}) {
      if (wildcard_match(wanted, dots)) found.push_back({dots, kAttrDirectory, 0, 0});
    }
  }
  // A name without wildcards finds only itself: the cut of each field to 8 and 3 characters
  // that the match makes must not let A.ARCX find A.ARC.
  std::vector<std::pair<int, DirEntry>> children;
  for (const auto& [key, node] : nodes_) {
    // Roots are skipped because parent_of gives a root itself, which would list "C:\" as its own
    // child.
    if (is_root(key) || !same_dos_name(parent_of(key), directory)) continue;
    const std::string name = name_of(key);
    if (parts.exact ? !same_dos_name(name, wanted) : !wildcard_match(wanted, name)) continue;
    if (!mask_admits(mask, node.attributes)) continue;
    const int32_t size = cap_dos_size(node.data.size());
    children.push_back({node.order, {name, node.attributes, node.date_time, size}});
  }
  // The map runs in byte order of the keys, so the creation order has to be restored before the
  // entries are handed over.
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& child : children) found.push_back(std::move(child.second));
  return 0;
}

void FakeFileSystem::set_host_name(std::string_view path, std::string_view host_name) {
  host_names_[key_of(path)] = host_name;
}

// The host name of the entry at `key`, its DOS name in UTF-8 unless one was set.
std::string FakeFileSystem::host_name_of(const std::string& key) const {
  const auto found = host_names_.find(key);
  return found != host_names_.end() ? found->second : cp437_to_utf8(name_of(key));
}

std::optional<std::string> FakeFileSystem::host_path_of(std::string_view path) {
  // An unmapped drive alone gives no path; an entry that does not exist still gets one, built from
  // its DOS names.
  if (drive_of(path) == nullptr) return std::nullopt;
  const std::string key = held_key(path);
  std::string host = "/" + key.substr(0, 1);
  // Each round turns one more name into its host name, looked up by the full key so far. For
  // "C:\OUT\X.ARC" `end` goes 3, 6, 12, giving "/C", "/C/OUT" and "/C/OUT/X.ARC"; a root stays
  // "/C".
  for (size_t end = 3; end < key.size();) {
    end = std::min(key.find('\\', end + 1), key.size());
    host += "/" + host_name_of(key.substr(0, end));
  }
  return host;
}

int FakeFileSystem::list_names(std::string_view directory, std::vector<NamedEntry>& entries) {
  const std::string held = held_key(directory);
  // Entries already in the list stay in front and unsorted; only those added here are put in order
  // of host name.
  const size_t first = entries.size();
  for (const auto& [key, node] : nodes_) {
    if (is_root(key) || !same_dos_name(parent_of(key), held)) continue;
    entries.push_back({host_name_of(key), name_of(key)});
  }
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.host < b.host; });
  return 0;
}

int FakeFileSystem::find_names(std::string_view pattern, uint8_t mask, FoundNames& found) {
  std::vector<DirEntry> entries;
  const int result = search(pattern, mask, entries);
  for (const DirEntry& entry : entries) {
    // The read-only bit is dropped here, while search reports it. After a planted failure the list
    // is empty, so nothing is added and the code passes through.
    found.add(entry.name, static_cast<uint8_t>(entry.attributes & ~kAttrReadOnly));
  }
  return result;
}

// Answers 0 for a missing entry, and accepts another letter case through held_key.
uint8_t FakeFileSystem::attributes(std::string_view path) {
  const Node* found = node(held_key(path));
  return found == nullptr ? 0 : found->attributes;
}

char FakeFileSystem::current_drive() {
  return current_drive_;
}

std::string FakeFileSystem::current_directory(char drive) {
  const auto found = drives_.find(drive);
  // An unmapped drive answers its root, so the result has the form of a full path in either case.
  return std::string(1, drive) + ":" + (found == drives_.end() ? "\\" : found->second.current);
}

void FakeFileSystem::add_host_path(std::string_view host_path, std::string_view dos_path) {
  host_paths_[std::string(host_path)] = dos_path;
}

HostPathLook FakeFileSystem::look_at_host_path(std::string_view host_path) {
  const auto found = host_paths_.find(host_path);
  if (found == host_paths_.end()) return {};
  return {.exists = true, .dos_path = found->second};
}

// Drives are numbered from 1: 3 gives 'C'. An unmapped drive answers -1, the same as a drive
// without a diskette.
int32_t FakeFileSystem::free_space(int drive) {
  // Keeps the highest count seen, so a test can tell whether a directory was locked while the
  // space was asked for.
  held_at_free_space = std::max(held_at_free_space, held_directories);
  const auto found = drives_.find(static_cast<char>('A' + drive - 1));
  return found == drives_.end() ? -1 : found->second.free_space;
}

// Both lists grow together, so out_at_effect[i] belongs to effects[i]. With no output watched the
// size is 0.
void FakeFileSystem::record(std::string effect) {
  effects.push_back(std::move(effect));
  out_at_effect.push_back(shown_out != nullptr ? shown_out->size() : 0);
}

int FakeFileSystem::open(std::string_view path, std::unique_ptr<File>& file) {
  return open_with(path, true, file);
}

int FakeFileSystem::open_read_only(std::string_view path, std::unique_ptr<File>& file) {
  return open_with(path, false, file);
}

// The key held for `path`: its very bytes when they are held, else one that DOS matched to them
// (see matched_case).
std::string FakeFileSystem::held_key(std::string_view path) const {
  std::string key = key_of(path);
  // An exact match wins, and a key without cased letters needs no second look. Otherwise the first
  // held key in byte order that DOS takes for the same name is used; with none, the key comes back
  // as asked and the caller finds it missing.
  if (nodes_.count(key) != 0 || !has_cased_letter(key)) return key;
  for (const auto& [held, node] : nodes_) {
    if (same_dos_name(held, key)) return held;
  }
  return key;
}

int FakeFileSystem::open_with(std::string_view path, bool writable, std::unique_ptr<File>& file) {
  const std::string key = held_key(path);
  // Planted failures come before the existence check, so one can be planted on a file that is not
  // there. They are looked up under the held spelling, not the caller's.
  if (const int code = planted(FakeOp::open, key)) return code;
  const Node* found = node(key);
  if (found == nullptr) return ENOENT;
  if (found->kind == Node::Kind::directory) return EISDIR;
  if (found->kind == Node::Kind::special) return ENXIO;
  if (writable && (found->attributes & kAttrReadOnly) != 0) return EACCES;
  // The file gets the held key, so its later lookups work even when the caller spelled the path in
  // another case.
  file = std::make_unique<FakeFile>(*this, key, writable);
  ++opens;
  return 0;
}

int FakeFileSystem::create_new(std::string_view path, std::unique_ptr<File>& file, NewFile access) {
  // Uses key_of rather than held_key, so a name that differs in letter case makes an entry of its
  // own beside the old one.
  const std::string key = key_of(path);
  if (const int code = planted(FakeOp::create, key)) return code;
  if (drive_of(key) == nullptr) return ENOENT;
  if (!is_directory(parent_of(key))) return ENOENT;
  if (const int refused = check_replaceable(key)) return refused;
  // A file left at the name goes; its bytes stay with any other name it has.
  if (nodes_.erase(key) != 0) record("erase " + key);
  const uint32_t permissions = access == NewFile::owner_only ? 0600 : 0644;
  // The new order cuts off files still open on the erased one: their key leads here, but usable()
  // sees another order.
  nodes_[key] = Node{Node::Kind::file, "", kAttrArchive, now_date_time, next_order_++, permissions};
  record("create " + key);
  auto made = std::make_unique<FakeFile>(*this, key);
  made->note_made();
  file = std::move(made);
  return 0;
}

int FakeFileSystem::new_file_start(std::string_view directory, std::string_view mark,
                                   std::string& start) const {
  // "C:\" gives "C:\*" and "C:\OUT" gives "C:\OUT\*" for the temporary mark. A failure planted on
  // create is looked up at this start, before the number is added, so it covers every such file in
  // the folder.
  const std::string folder = key_of(directory);
  if (!is_directory(folder)) return ENOENT;
  start = (folder.size() == 3 ? folder : folder + "\\") + std::string(mark);
  return planted(FakeOp::create, start);
}

void FakeFileSystem::remove_stale_temporaries(const std::string& start) {
  // What runs left unfinished and no run holds goes; a user's file is never of this form.
  for (auto at = nodes_.lower_bound(start); at != nodes_.end() && at->first.starts_with(start);) {
    // An exclusive lock marks a temporary file whose run is still going; create_temporary takes
    // one for that reason. The keys sharing a start lie side by side in the map, so the walk can
    // stop at the first that differs.
    if (locks[at->second.order].exclusive) {
      ++at;
      continue;
    }
    // Recorded before the erase, which destroys the key that the text is built from.
    record("erase " + at->first);
    at = nodes_.erase(at);
  }
}

int FakeFileSystem::create_temporary(std::string_view directory, std::unique_ptr<File>& file,
                                     NewFile access) {
  std::string start;
  if (const int code = new_file_start(directory, kFakeTemporaryMark, start)) return code;
  // Leftovers go before the new file is made; it is not locked yet and would be swept away itself.
  remove_stale_temporaries(start);
  std::string key;
  // The counter alone is not enough: a locked or added file may already stand at the next number.
  do {
    key = start + std::to_string(next_temporary_++);
  } while (nodes_.contains(key));
  const uint32_t permissions = access == NewFile::owner_only ? 0600 : 0644;
  nodes_[key] = Node{Node::Kind::file, "", kAttrArchive, now_date_time, next_order_++, permissions};
  record("create " + key);
  auto made = std::make_unique<FakeFile>(*this, key);
  made->note_made();
  // A run holds its temporary file for as long as it is open.
  (void)made->lock(LockKind::exclusive);
  file = std::move(made);
  return 0;
}

int FakeFileSystem::create_unnamed(std::string_view directory, std::unique_ptr<File>& file,
                                   NewFile access) {
  if (!unnamed_supported) return EOPNOTSUPP;
  std::string start;
  if (const int code = new_file_start(directory, kFakeUnnamedMark, start)) return code;
  std::string temporaries;
  // Old named temporaries in the folder are swept here too. A create failure planted on their
  // start skips the sweep but does not stop the unnamed file.
  if (new_file_start(directory, kFakeTemporaryMark, temporaries) == 0) {
    remove_stale_temporaries(temporaries);
  }
  const std::string key = start + std::to_string(next_unnamed_++);
  const uint32_t permissions = access == NewFile::owner_only ? 0600 : 0644;
  // Kept out of nodes_, so exists, paths and searches do not see it, and the sweep of temporaries
  // cannot reach it.
  unnamed_[key] =
      Node{Node::Kind::file, "", kAttrArchive, now_date_time, next_order_++, permissions};
  record("create " + key);
  auto made = std::make_unique<FakeFile>(*this, key);
  made->note_made();
  file = std::move(made);
  return 0;
}

int FakeFileSystem::take_free_name(File& file, std::string_view to) {
  // Runs before any check, so a file that the hook places at the target or removes from the source
  // is seen by the checks below.
  if (before_placing) before_placing();
  auto* fake = dynamic_cast<FakeFile*>(&file);
  if (fake == nullptr) return EINVAL;
  const std::string source = fake->made_as();
  const std::string target = key_of(to);
  if (source.empty() || !is_unnamed(source)) return EINVAL;
  if (const int code = planted(FakeOp::replace, target)) return code;
  // Both names must lie in the same folder, compared by exact key: "C:\OUT\|1" can become
  // "C:\OUT\X.ARC" but not "C:\X.ARC".
  if (parent_of(source) != parent_of(target)) return EXDEV;
  // Whatever stands at the name stays, and the file stays unnamed.
  if (nodes_.contains(target)) return kNameTaken;
  // The node moves with its order, so the open file still finds it after moved_to, and its locks
  // and identity by order carry on.
  nodes_[target] = std::move(unnamed_.at(source));
  unnamed_.erase(source);
  fake->moved_to(target);
  record("link " + source + " " + target);
  return 0;
}

// Answers 0 both for a free name and for an ordinary file that may be replaced; look_at_name tells
// the two apart by the node. Special entries give ELOOP here but ENXIO when opened.
int FakeFileSystem::check_replaceable(const std::string& key) {
  if (drive_of(key) == nullptr || !is_directory(parent_of(key))) return ENOENT;
  const Node* found = node(key);
  if (found == nullptr) return 0;
  if (found->kind == Node::Kind::directory) return EISDIR;
  if (found->kind == Node::Kind::special) return ELOOP;
  if ((found->attributes & kAttrReadOnly) != 0) return EACCES;
  return 0;
}

NameTarget FakeFileSystem::look_at_name(std::string_view path) {
  const std::string key = key_of(path);
  NameTarget target{.replaceable = check_replaceable(key), .file = {}};
  const Node* found = node(key);
  if (found != nullptr) target.file = FileId{0, identity(key, found->order)};
  // Free needs both: no entry at the name and a folder that can take one. A missing folder gives
  // ENOENT and is not free.
  target.free = target.replaceable == 0 && found == nullptr;
  return target;
}

// Both renames move the node; the effect's word tells them apart in the record.
int FakeFileSystem::rename_node(File& file, std::string_view to, std::string_view word) {
  // The hook comes first here too, so a change it makes to the source or the target counts in this
  // rename.
  if (before_placing) before_placing();
  auto* fake = dynamic_cast<FakeFile*>(&file);
  if (fake == nullptr) return EINVAL;
  const std::string source = fake->made_as();
  const std::string target = key_of(to);
  // Unnamed files take a name through take_free_name only, which does not replace what stands at
  // the target.
  if (is_unnamed(source)) return EINVAL;
  if (const int code = planted(FakeOp::replace, target)) return code;
  // The name the file was made under holds another file now, or none.
  if (source.empty()) return kNameTaken;
  if (is_directory(target)) return EISDIR;
  // The node is taken out before the source key is erased. It keeps its order, so the moved file
  // stays usable and locked, while files open on the replaced target answer EBADF.
  Node moved = node(source) != nullptr ? *node(source) : Node{};
  nodes_.erase(source);
  nodes_[target] = std::move(moved);
  fake->moved_to(target);
  record(std::string(word) + " " + source + " " + target);
  return 0;
}

int FakeFileSystem::move_over(File& file, std::string_view to) {
  return rename_node(file, to, "move");
}

int FakeFileSystem::discard(File& file) {
  auto* fake = dynamic_cast<FakeFile*>(&file);
  if (fake == nullptr) return EINVAL;
  const std::string made = fake->made_as();
  // A file already placed, or one merely opened, has no made name, so calling this after a
  // successful rename does nothing and answers 0.
  if (made.empty()) return 0;
  // An unnamed file has no name to remove: it goes with its close.
  if (is_unnamed(made)) {
    unnamed_.erase(made);
    fake->moved_to("");
    return 0;
  }
  // On a planted failure the file keeps its node and its made name, so discard can be tried again.
  if (const int code = planted(FakeOp::erase, made)) return code;
  nodes_.erase(made);
  fake->moved_to("");
  record("erase " + made);
  return 0;
}

int FakeFileSystem::lock_directory(std::string_view directory,
                                   std::unique_ptr<DirectoryLock>& lock) {
  const std::string key = key_of(directory);
  if (const int code = planted(FakeOp::lock, key)) return code;
  if (!is_directory(key)) return ENOENT;
  // The other run lets go at last: a real wait ends when it does.
  if (held_by_others_.erase(key) != 0) {
    record("wait " + key);
    // The other run's hold is already removed, but held_directories has not gone up yet when the
    // hook runs.
    if (before_letting_go) before_letting_go();
  }
  ++held_directories;
  lock = std::make_unique<FakeDirectoryLock>(*this, key);
  return 0;
}

// Only a hold set by hold_directory makes a folder busy; locks handed out by lock_directory do not
// exclude each other. Busy is told before planted failures and the existence check.
int FakeFileSystem::try_lock_directory(std::string_view directory,
                                       std::unique_ptr<DirectoryLock>& lock) {
  if (held_by_others_.contains(key_of(directory))) return kBusy;
  return lock_directory(directory, lock);
}

int FakeFileSystem::file_id(std::string_view path, FileId& id) {
  // Looks up the exact key, so another letter case answers ENOENT here, unlike open.
  const Node* found = node(path);
  if (found == nullptr) return ENOENT;
  id = {0, identity(key_of(path), found->order)};
  return 0;
}

uint64_t FakeFileSystem::identity(const std::string& key, int order) const {
  int least = order;
  const auto at = nodes_.find(key);
  // An unnamed file, or one whose key now belongs to another file, is known by its own order
  // alone; links go by path and do not apply to it.
  if (at == nodes_.end() || at->second.order != order) return static_cast<uint64_t>(least);
  // The pairs are sorted by first path, so those of `key` stand in a row. With orders 4 and 7
  // linked, both files answer 4; a linked path that is not held is passed over.
  for (auto link = same_.lower_bound({key, ""}); link != same_.end() && link->first == key;
       ++link) {
    if (const auto other = nodes_.find(link->second); other != nodes_.end()) {
      least = std::min(least, other->second.order);
    }
  }
  return static_cast<uint64_t>(least);
}

// Files still open on the erased node answer EBADF from then on. Special entries can be erased,
// though they cannot be opened.
int FakeFileSystem::erase(std::string_view path) {
  const std::string key = key_of(path);
  if (const int code = planted(FakeOp::erase, key)) return code;
  const Node* found = node(key);
  if (found == nullptr) return ENOENT;
  if (found->kind == Node::Kind::directory) return EISDIR;
  if ((found->attributes & kAttrReadOnly) != 0) return EACCES;
  nodes_.erase(key);
  record("erase " + key);
  return 0;
}

// Guards against removing a file that took the name since `id` was read: another identity gives
// kNameTaken and nothing is erased. Linked names share an identity and count as the same.
int FakeFileSystem::erase_if_same(std::string_view path, const FileId& id) {
  FileId named;
  if (const int code = file_id(path, named)) return code;
  return named == id ? erase(path) : kNameTaken;
}

int FakeFileSystem::replace(File& file, std::string_view to) {
  return rename_node(file, to, "replace");
}

}  // namespace korvelin
