#pragma once
// An in-memory file system for unit tests: drives with chosen free space
// and labels, files and directories by full DOS path, planted failures,
// and a record of every effect.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"

namespace korvelin {

/// Operations on which a failure can be planted; `open` covers both kinds of open.
enum class FakeOp {
  search,
  open,
  create,
  erase,
  replace,
  read,
  write,
  size,
  truncate,
  sync,
  close,
  lock
};

/// How the names of temporary files start ("C:\OUT\*1"): no DOS name holds a '*'.
inline constexpr std::string_view kFakeTemporaryMark = "*";

/// How the keys of files made unnamed start after their folder ("C:\OUT\|1"): no DOS name holds
/// a '|', and no path shows them until they take a name.
inline constexpr std::string_view kFakeUnnamedMark = "|";

class FakeFileSystem : public FileSystem {
 public:
  /// Starts with drive C: mapped (free space 2,147,483,647, no label), current directory C:\.
  FakeFileSystem();

  // Set-up.
  /// Maps a drive; `free_space` -1 means no diskette. The label is host text, read as the host's
  /// labels are; an empty one means none.
  void add_drive(char letter, int32_t free_space = kMaxDosSize, std::string_view label = "");
  /// Sets the free space that a drive reports; writes on the drive use it up.
  void set_free_space(char letter, int32_t bytes);
  /// Makes `directory` ("C:\ARCS" or "C:\") the current directory of its drive, and its drive
  /// the current one.
  void set_current_directory(std::string_view directory);
  /// Adds a directory (and any missing parents).
  void add_directory(std::string_view path, uint8_t attributes = kAttrDirectory);
  /// Adds or replaces a file (and any missing parent directories).
  void add_file(std::string_view path, std::string_view bytes, uint32_t date_time = 0,
                uint8_t attributes = kAttrArchive);
  /// Adds an entry that is neither file nor directory (a FIFO, device, socket or link): it is
  /// found by searches as system (4) and can be neither opened nor created over.
  void add_special(std::string_view path);
  /// Plants a failure: `op` on `path` answers `code` (for read and write, on the open file).
  void plant_failure(FakeOp op, std::string_view path, int code);
  /// Makes reads of `path` stop after `limit` bytes from its start (a short read).
  void plant_short_read(std::string_view path, int64_t limit);
  /// Has another run hold a lock of `kind` on the file at `path` (as long as the file lives).
  void hold_lock(std::string_view path, LockKind kind);
  /// Has another run hold the directory `directory` until `let_go_of_directory`; a lock that
  /// waits for it takes it at once, recording "wait" and the directory.
  void hold_directory(std::string_view directory);
  void let_go_of_directory(std::string_view directory);
  /// Gives the file at `path` these permission bits.
  void set_permissions(std::string_view path, uint32_t permissions);
  /// Makes the two paths one file, as a link between them: `file_id`, `look_at_name` and the open
  /// files' `id` give both the same identity.
  void link_same(std::string_view a, std::string_view b);
  /// Has the host hold an entry at the host path `host_path`, which the drive mapping shows as
  /// `dos_path` (empty: under none).
  void add_host_path(std::string_view host_path, std::string_view dos_path = "");

  /// Gives the entry at `path` the host name `host_name`, as list_names and host_path_of tell it
  /// (by default an entry's host name is its DOS name).
  void set_host_name(std::string_view path, std::string_view host_name);

  // Inspection.
  [[nodiscard]] bool exists(std::string_view path) const;
  [[nodiscard]] bool is_directory(std::string_view path) const;
  /// A file's bytes; empty when it does not exist.
  [[nodiscard]] std::string contents(std::string_view path) const;
  /// Every path held, directories included, in byte order.
  [[nodiscard]] std::vector<std::string> paths() const;
  /// Effects in the order they happened, e.g. "create C:\OUT\X.ARC", "erase C:\A.TXT",
  /// "replace C:\~!~.ARC C:\A.ARC", "move C:\OUT\~!~.ARC C:\OUT\T~01~001.ARC",
  /// "truncate C:\A.ARC 120", "sync C:\OUT" (a directory's entries flushed).
  std::vector<std::string> effects;
  /// A file's permission bits; 0 when it does not exist.
  [[nodiscard]] uint32_t permissions(std::string_view path) const;
  /// Directories held by lock_directory at the moment, and the most held while free_space was
  /// asked.
  int held_directories = 0;
  int held_at_free_space = 0;
  /// The standard output to watch (the fake console's), and how much of it had been written at
  /// each of `effects`: what the user could see when the effect happened.
  const std::string* shown_out = nullptr;
  std::vector<size_t> out_at_effect;
  /// The room that open files asked to set aside (reserve), in the order asked.
  std::vector<int64_t> reservations;
  /// Files open at the moment.
  int open_files = 0;
  /// The paths asked to be read ahead, in the order asked.
  std::vector<std::string> read_aheads;
  /// The span the file system tells read_ahead serves (0: the asker's own).
  size_t read_ahead_span_told = 0;
  /// The directories whose folders were asked to be read ahead, in the order asked.
  std::vector<std::string> folders_read_ahead;
  /// Number of search calls so far.
  int searches = 0;
  /// Number of files opened so far, by either kind of open.
  int opens = 0;
  /// Whether open files can copy between each other in one step (the in-kernel copy).
  bool copy_supported = true;
  /// Whether create_unnamed makes files (a host whose file system cannot answers EOPNOTSUPP).
  bool unnamed_supported = true;
  /// Files made unnamed that are open and have no name yet.
  [[nodiscard]] size_t unnamed_files() const { return unnamed_.size(); }
  /// Runs just before a new file takes its name (move_over, replace, take_free_name): another
  /// process's moment.
  std::function<void()> before_placing;
  /// Runs in a wait for a directory that another run holds (hold_directory), just before that
  /// run lets go: what the other run writes there meanwhile.
  std::function<void()> before_letting_go;
  /// The packed date and time that new and rewritten files get.
  uint32_t now_date_time = 0;

  // FileSystem.
  int search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) override;
  int find_names(std::string_view pattern, uint8_t mask, FoundNames& found) override;
  uint8_t attributes(std::string_view path) override;
  char current_drive() override;
  std::string current_directory(char drive) override;
  HostPathLook look_at_host_path(std::string_view host_path) override;
  int32_t free_space(int drive) override;
  int open(std::string_view path, std::unique_ptr<File>& file) override;
  int open_read_only(std::string_view path, std::unique_ptr<File>& file) override;
  int create_new(std::string_view path, std::unique_ptr<File>& file, NewFile access) override;
  int create_temporary(std::string_view directory, std::unique_ptr<File>& file,
                       NewFile access) override;
  int create_unnamed(std::string_view directory, std::unique_ptr<File>& file,
                     NewFile access) override;
  int take_free_name(File& file, std::string_view to) override;
  NameTarget look_at_name(std::string_view path) override;
  int move_over(File& file, std::string_view to) override;
  int lock_directory(std::string_view directory, std::unique_ptr<DirectoryLock>& lock) override;
  int try_lock_directory(std::string_view directory, std::unique_ptr<DirectoryLock>& lock) override;
  int file_id(std::string_view path, FileId& id) override;
  int erase(std::string_view path) override;
  int erase_if_same(std::string_view path, const FileId& id) override;
  int replace(File& file, std::string_view to) override;
  int discard(File& file) override;
  std::optional<std::string> host_path_of(std::string_view path) override;
  int list_names(std::string_view directory, std::vector<NamedEntry>& entries) override;
  void read_ahead(std::string_view path, uint8_t /*attributes*/) override {
    read_aheads.emplace_back(path);
  }
  size_t read_ahead_span(size_t usual) override {
    return read_ahead_span_told != 0 ? read_ahead_span_told : usual;
  }
  void read_ahead_folders(std::string_view directory) override {
    folders_read_ahead.emplace_back(directory);
  }
  /// Gives the links planted in `links_to_refuse` once, as a host would the links it did not
  /// follow.
  std::vector<RefusedLink> refused_links() override { return std::exchange(links_to_refuse, {}); }
  /// The links that the next refused_links reports.
  std::vector<RefusedLink> links_to_refuse;

  // Used by the fake's open files.
  /// Adds `effect` to `effects`, with the size of the watched output.
  void record(std::string effect);
  struct Node {
    enum class Kind { file, directory, special } kind = Kind::file;
    std::string data;
    uint8_t attributes = kAttrArchive;
    uint32_t date_time = 0;
    int order = 0;  // creation order: searches report entries in it, as a directory would
    uint32_t permissions = 0644;
  };
  /// The locks held on one file (by its creation order, which a rename keeps).
  struct Locks {
    int shared = 0;
    bool exclusive = false;
  };
  std::map<int, Locks> locks;
  struct Drive {
    int32_t free_space = kMaxDosSize;
    std::optional<std::string> label;
    std::string current = "\\";
  };
  [[nodiscard]] int planted(FakeOp op, std::string_view path) const;
  /// The identity of the file at `key` (creation order `order`): the least order of it and the
  /// files linked with it.
  [[nodiscard]] uint64_t identity(const std::string& key, int order) const;
  [[nodiscard]] int64_t read_limit(std::string_view path) const;
  Node* node(std::string_view path);
  /// The unnamed file at `key` goes, when it is one: its last open file has closed.
  void release_unnamed(const std::string& key) { unnamed_.erase(key); }
  Drive* drive_of(std::string_view path);

 private:
  [[nodiscard]] std::string held_key(std::string_view path) const;
  [[nodiscard]] std::string host_name_of(const std::string& key) const;
  int open_with(std::string_view path, bool writable, std::unique_ptr<File>& file);
  int check_replaceable(const std::string& key);
  int rename_node(File& file, std::string_view to, std::string_view word);
  /// The key of the folder `directory` that new files go into, with its start of their names.
  [[nodiscard]] int new_file_start(std::string_view directory, std::string_view mark,
                                   std::string& start) const;
  /// Removes what runs left unfinished at keys that start with `start` and no run holds.
  void remove_stale_temporaries(const std::string& start);
  std::map<std::string, Node, std::less<>> nodes_;  // key: full path, no final backslash
  std::map<char, Drive> drives_;
  char current_drive_ = 'C';
  int next_order_ = 1;
  int next_temporary_ = 1;
  int next_unnamed_ = 1;
  std::map<std::string, Node, std::less<>> unnamed_;  // the unnamed files, by their keys
  std::map<std::pair<FakeOp, std::string>, int> failures_;
  std::map<std::string, int64_t, std::less<>> read_limits_;
  std::set<std::pair<std::string, std::string>> same_;
  std::map<std::string, std::string, std::less<>> host_names_;  // key: full path
  std::map<std::string, std::string, std::less<>> host_paths_;  // host path: its DOS path
  std::set<std::string, std::less<>> held_by_others_;           // directories, by key
};

}  // namespace korvelin
