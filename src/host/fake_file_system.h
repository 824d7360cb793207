#pragma once
// An in-memory file system for unit tests: drives with chosen free space
// and labels, files and directories by full DOS path, planted failures,
// and a record of every effect.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace korvelin {

/// Operations on which a failure can be planted.
enum class FakeOp { search, open, create, erase, replace, read, write, size, truncate, sync, close };

class FakeFileSystem : public FileSystem {
 public:
  /// Starts with drive C: mapped (free space 2,147,483,647, no label), current directory C:\.
  FakeFileSystem();

  // Set-up.
  /// Maps a drive; `free_space` -1 means no diskette. An empty label means none.
  void add_drive(char letter, int32_t free_space = kMaxDosSize, std::string label = "");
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
  /// Makes `same_file` answer true for these two paths (a link between them).
  void link_same(std::string_view a, std::string_view b);

  // Inspection.
  [[nodiscard]] bool exists(std::string_view path) const;
  [[nodiscard]] bool is_directory(std::string_view path) const;
  /// A file's bytes; empty when it does not exist.
  [[nodiscard]] std::string contents(std::string_view path) const;
  /// Every path held, directories included, in byte order.
  [[nodiscard]] std::vector<std::string> paths() const;
  /// Effects in the order they happened, e.g. "create C:\OUT\X.ARC", "erase C:\A.TXT",
  /// "replace C:\~!~.ARC C:\A.ARC", "truncate C:\A.ARC 120".
  std::vector<std::string> effects;
  /// Files open at the moment.
  int open_files = 0;
  /// The paths asked to be read ahead, in the order asked.
  std::vector<std::string> read_aheads;
  /// Number of search calls so far.
  int searches = 0;
  /// Whether open files can copy between each other in one step (the in-kernel copy).
  bool copy_supported = true;
  /// The packed date and time that new and rewritten files get.
  uint32_t now_date_time = 0;

  // FileSystem.
  int search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) override;
  uint8_t attributes(std::string_view path) override;
  char current_drive() override;
  std::string current_directory(char drive) override;
  int32_t free_space(int drive) override;
  int open(std::string_view path, std::unique_ptr<File>& file) override;
  int create(std::string_view path, std::unique_ptr<File>& file) override;
  int erase(std::string_view path) override;
  int replace(std::string_view from, std::string_view to) override;
  bool same_file(std::string_view a, std::string_view b) override;
  void read_ahead(std::string_view path) override { read_aheads.emplace_back(path); }

  // Used by the fake's open files.
  struct Node {
    enum class Kind { file, directory, special } kind = Kind::file;
    std::string data;
    uint8_t attributes = kAttrArchive;
    uint32_t date_time = 0;
    int order = 0;  // creation order: searches report entries in it, as a directory would
  };
  struct Drive {
    int32_t free_space = kMaxDosSize;
    std::string label;
    std::string current = "\\";
  };
  [[nodiscard]] int planted(FakeOp op, std::string_view path) const;
  [[nodiscard]] int64_t read_limit(std::string_view path) const;
  Node* node(std::string_view path);
  Drive* drive_of(std::string_view path);

 private:
  std::map<std::string, Node, std::less<>> nodes_;  // key: full path, no final backslash
  std::map<char, Drive> drives_;
  char current_drive_ = 'C';
  int next_order_ = 0;
  std::map<std::pair<FakeOp, std::string>, int> failures_;
  std::map<std::string, int64_t, std::less<>> read_limits_;
  std::set<std::pair<std::string, std::string>> same_;
};

}  // namespace korvelin
