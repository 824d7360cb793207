#pragma once
// The DOS file system over host directories: drives mapped from the
// environment, DOS names and aliases per directory, searches, and the file
// operations with the safety rules of the DOS view.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dir_listing.h"
#include "host/file_system.h"
#include "host/posix/host_calls.h"
#include "host/posix/host_files.h"

namespace korvelin {

class PosixFileSystem : public FileSystem {
 public:
  /// Maps the drives from KORVELIN_DRIVE_<LETTER> and finds the current directory from the
  /// working directory.
  PosixFileSystem();

  int search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) override;
  int find_names(std::string_view pattern, uint8_t mask, FoundNames& found) override;
  uint8_t attributes(std::string_view path) override;
  char current_drive() override { return current_drive_; }
  std::string current_directory(char drive) override;
  int32_t free_space(int drive) override;
  int open(std::string_view path, std::unique_ptr<File>& file) override;
  int open_read_only(std::string_view path, std::unique_ptr<File>& file) override;
  int create_new(std::string_view path, std::unique_ptr<File>& file, NewFile access) override;
  int check_replaceable(std::string_view path) override;
  int move_over(std::string_view from, std::string_view to) override;
  int lock_directory(std::string_view directory, std::unique_ptr<DirectoryLock>& lock) override;
  int file_id(std::string_view path, FileId& id) override;
  int erase(std::string_view path) override;
  int replace(std::string_view from, std::string_view to) override;
  bool same_file(std::string_view a, std::string_view b) override;

 private:
  /// An entry of a directory, found by its DOS name or taken literally.
  struct Child {
    int error = 0;                        ///< not 0 when the name can stand for nothing
    std::string name;                     ///< host name
    std::string dos;                      ///< DOS name
    HostType listed = HostType::unknown;  ///< its type in the directory's listing
    std::optional<HostInfo> info;         ///< what the host tells of it, when asked
  };
  /// A DOS path mapped onto the host.
  struct Resolved {
    int error = 0;       ///< not 0 when the path cannot name anything on the host
    bool root = false;   ///< the path names a directory as a whole: "C:\" or "C:\ARCS\"
    std::string parent;  ///< host path of the directory holding the entry (or of the root)
    Child child;         ///< the entry; at a root, the root itself (without a name)
  };
  /// A directory that names were looked up in lately, kept open.
  struct OpenDirectory {
    std::string host;  ///< its host path, empty for none
    DirectoryHandle handle;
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
  [[nodiscard]] const std::optional<std::string>& root_of(char drive) const;
  [[nodiscard]] const std::string* host_directory(std::string_view dos_directory);
  [[nodiscard]] const std::string* known_host_directory(std::string_view dos_directory);
  [[nodiscard]] DirListing* cached_listing(const std::string& host_directory);
  [[nodiscard]] Child find_child(const std::string& parent, std::string_view component,
                                 bool look_up);
  [[nodiscard]] Resolved resolve(std::string_view path, bool look_up);
  [[nodiscard]] int open_with(std::string_view path, FileAccess access,
                              std::unique_ptr<File>& file);
  [[nodiscard]] DirectoryHandle& directory_handle(const std::string& host_directory);
  [[nodiscard]] HostInfo info_of(const std::string& parent, const std::string& name);
  void close_directories_within(const std::string& host_path);
  [[nodiscard]] static std::string host_path(const Resolved& resolved);
  [[nodiscard]] DirListing& listing(const std::string& host_directory);
  [[nodiscard]] std::string dos_name_of(const std::string& parent, const std::string& name);
  [[nodiscard]] const std::optional<std::string>& label(char drive);
  void find_current_directory();
  [[nodiscard]] std::string dos_directory(char drive, std::string_view host_rest);
  [[nodiscard]] uint64_t medium_of(char drive) const;
  void notice_medium(char drive, bool present);
  /// Where a search puts what it finds: whole entries, or names and kinds only.
  struct SearchSink {
    std::vector<DirEntry>* entries;
    FoundNames* names;
    void add(DirEntry&& entry);
  };
  [[nodiscard]] int search_into(std::string_view pattern, uint8_t mask, SearchSink found);
  void search_directory(const std::string& host, const DosPath& dos, uint8_t mask,
                        SearchSink found);
  void name_directory(const std::string& host, const DosPath& dos, uint8_t mask,
                      FoundNames& found);
  void add_label(const DosPath& dos, SearchSink found);
  void add_named(const std::string& host, const DosPath& dos, uint8_t mask, SearchSink found,
                 std::string_view pattern);
  void add_dots(const std::string& host, const DosPath& dos, SearchSink found);
  void note_created(const std::string& parent, const std::string& name);
  void note_removed(const std::string& parent, const std::string& name);

  // Set by a search by name, taken by the next open of that path, dropped by every change.
  std::optional<FoundFile> found_file_;
  std::array<std::optional<std::string>, 26> roots_;
  std::array<std::optional<std::optional<std::string>>, 26> labels_;
  std::array<uint64_t, 26> media_{};  // device of each drive's directory, 0 when absent
  char current_drive_ = 'C';
  std::string current_directory_ = "C:\\";
  std::unordered_map<std::string, DirListing> listings_;      // by host directory
  std::unordered_map<std::string, std::string> directories_;  // DOS directory to host path
  // The last few directories worked in, the latest first: a walk of a tree goes from a
  // directory to its subdirectories and back, opening each below its parent.
  std::array<OpenDirectory, 4> open_directories_;
  // The DOS directory and the listing looked up last: a run of opens in one directory finds both
  // without hashing the paths again.
  std::string last_dos_directory_;
  const std::string* last_host_directory_ = nullptr;
  std::pair<const std::string, DirListing>* last_listing_ = nullptr;
};

}  // namespace korvelin
