#pragma once
// The file system and files that every job is given: each call that changes a file (creates,
// erases, renames, cuts) first empties the text stream, so that what the run has written up to
// then is out before the change can be seen. Calls that only look or read, and writes into an
// output that its creation announced, pass straight through.
//
// A call the FileSystem or File interface gains must be forwarded here too (the build fails
// until it is): one that changes a file, or that may wait (a lock), calls before_change() first.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "support/text_stream.h"

namespace korvelin {

class FlushingFileSystem : public FileSystem {
 public:
  FlushingFileSystem(FileSystem& inner, TextStream& out) : inner_(inner), out_(out) {}

  int search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) override {
    return inner_.search(pattern, mask, found);
  }
  int find_names(std::string_view pattern, uint8_t mask, FoundNames& found) override {
    return inner_.find_names(pattern, mask, found);
  }
  std::optional<std::string> host_path_of(std::string_view path) override {
    return inner_.host_path_of(path);
  }
  int list_names(std::string_view directory, std::vector<NamedEntry>& entries) override {
    return inner_.list_names(directory, entries);
  }
  void read_ahead(std::string_view path, uint8_t attributes) override {
    inner_.read_ahead(path, attributes);
  }
  size_t read_ahead_span(size_t usual) override { return inner_.read_ahead_span(usual); }
  void read_ahead_folders(std::string_view directory) override {
    inner_.read_ahead_folders(directory);
  }
  std::vector<RefusedLink> refused_links() override { return inner_.refused_links(); }
  uint8_t attributes(std::string_view path) override { return inner_.attributes(path); }
  char current_drive() override { return inner_.current_drive(); }
  std::string current_directory(char drive) override { return inner_.current_directory(drive); }
  HostPathLook look_at_host_path(std::string_view host_path) override {
    return inner_.look_at_host_path(host_path);
  }
  int32_t free_space(int drive) override { return inner_.free_space(drive); }
  int open(std::string_view path, std::unique_ptr<File>& file) override;
  int open_read_only(std::string_view path, std::unique_ptr<File>& file) override;
  int create_new(std::string_view path, std::unique_ptr<File>& file, NewFile access) override;
  int create_temporary(std::string_view directory, std::unique_ptr<File>& file,
                       NewFile access) override;
  int create_unnamed(std::string_view directory, std::unique_ptr<File>& file,
                     NewFile access) override;
  int take_free_name(File& file, std::string_view to) override;
  NameTarget look_at_name(std::string_view path) override { return inner_.look_at_name(path); }
  int move_over(File& file, std::string_view to) override;
  int lock_directory(std::string_view directory, std::unique_ptr<DirectoryLock>& lock) override;
  int try_lock_directory(std::string_view directory, std::unique_ptr<DirectoryLock>& lock) override;
  int file_id(std::string_view path, FileId& id) override { return inner_.file_id(path, id); }
  int erase(std::string_view path) override;
  int erase_if_same(std::string_view path, const FileId& id) override;
  int replace(File& file, std::string_view to) override;
  int discard(File& file) override;

 private:
  FileSystem& inner_;
  TextStream& out_;
};

/// Sends what the stream holds before a change to a file. While the run is already ending (an
/// unfinished output erased on the way out) nothing is sent: the report that follows sends it,
/// and a second failure must not escape from the clean-up.
void before_change(TextStream& out);

}  // namespace korvelin
