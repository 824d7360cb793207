#pragma once
// The DOS file system over host directories: DOS paths resolved through the drive map and the
// directory cache, searches, and the file operations with the safety rules of the DOS view.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/dos_path.h"
#include "host/file_system.h"
#include "host/posix/directory_cache.h"
#include "host/posix/drive_map.h"
#include "host/posix/new_files.h"
#include "host/posix/open_rules.h"
#include "host/posix/read_ahead.h"
#include "host/posix/unnamed_files.h"

namespace korvelin {

class PosixFileSystem : public FileSystem {
 public:
  /// Maps the drives from KORVELIN_DRIVE_<LETTER> and finds the current directory from the
  /// working directory.
  PosixFileSystem();
  /// The same, with at most `read_ahead_threads` threads reading ahead over a warm cache
  /// whatever the CPUs (the tests' choice).
  explicit PosixFileSystem(int read_ahead_threads);

  int search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) override;
  int find_names(std::string_view pattern, uint8_t mask, FoundNames& found) override;
  uint8_t attributes(std::string_view path) override;
  char current_drive() override { return drives_.current_drive(); }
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
  void read_ahead(std::string_view path, uint8_t attributes) override;
  size_t read_ahead_span(size_t usual) override {
    return read_ahead_ ? read_ahead_->span(usual) : usual;
  }
  void read_ahead_folders(std::string_view directory) override;
  std::vector<RefusedLink> refused_links() override;

 private:
  using Child = DirectoryCache::Child;
  /// A DOS path mapped onto the host.
  struct Resolved {
    int error = 0;       ///< not 0 when the path cannot name anything on the host
    bool root = false;   ///< the path names a directory as a whole: "C:\" or "C:\ARCS\"
    std::string parent;  ///< host path of the directory holding the entry (or of the root)
    Child child;         ///< the entry; at a root, the root itself (without a name)
  };
  /// The regular file that the last search by name found, as an open that follows at once may
  /// take it without another look, as it takes a file that a directory's listing shows.
  struct FoundFile {
    std::string path;    ///< the DOS path as the search was given it
    std::string parent;  ///< host path of its directory
    std::string name;    ///< host name
  };
  /// A full DOS path split at its last backslash.
  struct DosPath {
    std::string directory;  ///< "C:" or "C:\ARCS"
    std::string name;       ///< last component, empty for a root
  };

  [[nodiscard]] DosPath full_path(std::string_view path);
  [[nodiscard]] const std::string* host_directory(std::string_view dos_directory);
  [[nodiscard]] Resolved resolve(std::string_view path, bool look_up);
  [[nodiscard]] Resolved resolve_full(const DosPath& dos, bool look_up);
  /// The host path of the directory `directory` ("C:\OUT\") that new files are made in.
  [[nodiscard]] int new_files_folder(std::string_view directory, std::string& folder);
  /// Removes the stale temporary files of the host folder `folder` once a run, and gives its
  /// handle.
  [[nodiscard]] const DirectoryHandle& swept_folder(const std::string& folder);
  /// The read-ahead of `path` (`dos`, its full form) through a lookup of its name.
  void read_ahead_looked_up(std::string_view path, const DosPath& dos);
  /// Asks the read-ahead for the regular files of the host folder `host` that match the DOS
  /// pattern `pattern`, each for the open of its path in the DOS folder `dos_folder`.
  void read_ahead_matches(const std::string& dos_folder, const std::string& host,
                          std::string_view pattern);
  /// Has the read-ahead warm the regular files of the listing `entries` of `folder` that match
  /// `matching`, once reads wait for the disk.
  void warm_matches(const std::shared_ptr<const SharedFolder>& folder, const DirListing& entries,
                    const WildcardPattern& matching);
  /// Drops what was found or opened ahead by name: a change may have made it wrong.
  void forget_found_files();
  /// Erases `path`; with `expected`, only while the name still leads to that file.
  [[nodiscard]] int erase_checked(std::string_view path, const FileId* expected);
  [[nodiscard]] int open_with(std::string_view path, FileAccess access,
                              std::unique_ptr<File>& file);
  /// The file opened ahead for `path`, when there is one, as `file`; `asked` tells what was asked
  /// for ahead of it otherwise.
  [[nodiscard]] bool take_opened_ahead(std::string_view path, FileAccess access, AskedFor& asked,
                                       std::unique_ptr<File>& file);
  /// Opens `path` by its folder's listing, or by a look at its name.
  [[nodiscard]] int open_resolved(std::string_view path, FileAccess access,
                                  std::unique_ptr<File>& file);
  [[nodiscard]] static std::string host_path(const Resolved& resolved);
  /// Where a new file takes its name: the folder it was made in, or (a descriptor) one a link
  /// leads to.
  static constexpr int kOwnFolder = -1;
  /// Renames the new file to `target`, in its own folder, or to `name` of the folder `folder`.
  [[nodiscard]] int place(File& file, const Resolved& target, int folder, const std::string& name);
  /// The new file `file` and the entry `to` whose name it is to take (`look_up` as for resolve):
  /// what move_over and replace look at before either renames.
  [[nodiscard]] int find_new_file_target(File& file, std::string_view to, bool look_up,
                                         const NewFilePlace*& made, Resolved& target);
  /// Renames the new file `made` to `target` in the folder it was made in; EXDEV for another.
  [[nodiscard]] int place_in_own_folder(File& file, const NewFilePlace& made,
                                        const Resolved& target);
  /// Keeps the link that a walk from the host folder `start` did not follow, for the user's note:
  /// once a run for each link.
  void note_refusal(const std::string& start, const LinkRefusal& refusal);
  void find_current_directory();
  /// The drive whose directory holds the host path `path` most deeply; 0 when none does.
  [[nodiscard]] char drive_holding(std::string_view path) const;
  [[nodiscard]] std::string dos_directory(char drive, std::string_view host_rest);
  [[nodiscard]] std::string dos_name_of(const std::string& parent, const std::string& name);
  /// Where a search puts what it finds: whole entries, or names and kinds only.
  struct SearchSink {
    std::vector<DirEntry>* entries;
    FoundNames* names;
    void add(DirEntry&& entry);
  };
  [[nodiscard]] int search_into(std::string_view pattern, uint8_t mask, SearchSink found);
  void search_directory(const std::string& host, const DosPath& dos, uint8_t mask,
                        SearchSink found);
  void name_directory(const std::string& host, const DosPath& dos, uint8_t mask, FoundNames& found);
  void add_label(const DosPath& dos, SearchSink found);
  void add_named(const std::string& host, const DosPath& dos, uint8_t mask, SearchSink found,
                 std::string_view pattern);
  void add_dots(const std::string& host, const DosPath& dos, SearchSink found);
  [[nodiscard]] ReadAhead& ahead();
  /// `text` made a pattern to match names with; the last one is kept, as a walk of a tree
  /// searches every folder for the same.
  [[nodiscard]] const WildcardPattern& wildcard_pattern(std::string_view text);

  DriveMap drives_;
  // The directories of the fixed drives whose free space was asked, kept open for the next ask.
  std::array<DirectoryHandle, 26> volumes_;
  DirectoryCache cache_;
  // Set by a search by name, taken by the next open of that path, dropped by every change.
  std::optional<FoundFile> found_file_;
  // Last, so that its threads stop before anything else goes; made by the first read-ahead.
  std::unique_ptr<ReadAhead> read_ahead_;
  std::optional<int> read_ahead_threads_;
  std::string pattern_text_;  // the text of the pattern made last
  std::optional<WildcardPattern> pattern_;
  std::string read_ahead_key_;   // the key of a folder's match asked for ahead, made in its room
  std::string read_ahead_host_;  // the host folder whose matches are asked for
  std::vector<ListedEntry> read_ahead_matched_;  // its entries that match, in its listing
  // The folders whose stale temporary files this run has removed.
  std::unordered_set<std::string> swept_folders_;
  // The folders whose file system makes no unnamed files, and how this process names them.
  std::unordered_set<std::string> no_unnamed_folders_;
  UnnamedLink unnamed_link_ = UnnamedLink::unknown;
  // The links not followed that the user has not been told of yet, and the host paths of all.
  std::vector<RefusedLink> refused_;
  std::unordered_set<std::string> refused_paths_;
};

}  // namespace korvelin
