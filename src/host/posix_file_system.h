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
#include "host/host_calls.h"

namespace korvelin {

class PosixFileSystem : public FileSystem {
 public:
  /// Maps the drives from KORVELIN_DRIVE_<LETTER> and finds the current directory from the
  /// working directory.
  PosixFileSystem();

  int search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) override;
  uint8_t attributes(std::string_view path) override;
  char current_drive() override { return current_drive_; }
  std::string current_directory(char drive) override;
  int32_t free_space(int drive) override;
  int open(std::string_view path, std::unique_ptr<File>& file) override;
  int create(std::string_view path, std::unique_ptr<File>& file) override;
  int erase(std::string_view path) override;
  int replace(std::string_view from, std::string_view to) override;
  bool same_file(std::string_view a, std::string_view b) override;

 private:
  /// An entry of a directory, found by its DOS name or taken literally.
  struct Child {
    std::string host;  ///< host path
    std::string name;  ///< host name
    std::string dos;   ///< DOS name
    HostInfo info;
  };
  /// A DOS path mapped onto the host.
  struct Resolved {
    int error = 0;       ///< not 0 when the path cannot name anything on the host
    bool root = false;   ///< the path names a directory as a whole: "C:\" or "C:\ARCS\"
    std::string parent;  ///< host path of the directory holding the entry
    Child child;         ///< the entry (at a root: the root itself)
  };
  /// A full DOS path split at its last backslash.
  struct DosPath {
    std::string directory;  ///< "C:" or "C:\ARCS"
    std::string name;       ///< last component, empty for a root
  };

  [[nodiscard]] DosPath full_path(std::string_view path);
  [[nodiscard]] const std::optional<std::string>& root_of(char drive) const;
  [[nodiscard]] std::optional<std::string> host_directory(std::string_view dos_directory);
  [[nodiscard]] Child find_child(const std::string& parent, std::string_view component);
  [[nodiscard]] Resolved resolve(std::string_view path);
  [[nodiscard]] DirListing& listing(const std::string& host_directory);
  [[nodiscard]] std::string dos_name_of(const std::string& parent, const std::string& name);
  [[nodiscard]] const std::optional<std::string>& label(char drive);
  void find_current_directory();
  [[nodiscard]] std::string dos_directory(char drive, std::string_view host_rest);
  [[nodiscard]] uint64_t medium_of(char drive) const;
  void notice_medium(char drive, bool present);
  void search_directory(const std::string& host, const DosPath& dos, uint8_t mask,
                        std::vector<DirEntry>& found);
  void add_label(const DosPath& dos, std::vector<DirEntry>& found);
  void add_named(const std::string& host, const DosPath& dos, uint8_t mask,
                 std::vector<DirEntry>& found);
  void add_dots(const std::string& host, const DosPath& dos, std::vector<DirEntry>& found);
  void note_created(const std::string& parent, const std::string& name);
  void note_removed(const std::string& parent, const std::string& name);

  std::array<std::optional<std::string>, 26> roots_;
  std::array<std::optional<std::optional<std::string>>, 26> labels_;
  std::array<uint64_t, 26> media_{};  // device of each drive's directory, 0 when absent
  char current_drive_ = 'C';
  std::string current_directory_ = "C:\\";
  std::unordered_map<std::string, DirListing> listings_;      // by host directory
  std::unordered_map<std::string, std::string> directories_;  // DOS directory to host path
};

}  // namespace korvelin
