#pragma once
// The open file of the DOS view over a POSIX descriptor.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/posix/new_files.h"

namespace korvelin {

struct PendingCloses;

/// An open host file, its descriptor its own.
class PosixFile : public File {
 public:
  PosixFile(int fd, int64_t size, std::optional<FileId> id = std::nullopt,
            std::vector<uint8_t> first_block = {});
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override;

  /// Keeps where the new file was made: its folder's descriptor, and its name (empty: none).
  void note_made(std::shared_ptr<const SharedFolder> folder, std::string parent, std::string name) {
    made_ = NewFilePlace{
        .folder = std::move(folder), .parent = std::move(parent), .name = std::move(name)};
  }
  /// Where the file was made, while it has not taken another name nor gone; nullptr for every
  /// other file.
  [[nodiscard]] const NewFilePlace* made() const { return made_ && !placed_ ? &*made_ : nullptr; }
  /// The file has taken its final name, or gone: the folder it was made in is let go.
  void note_placed() {
    placed_ = true;
    if (made_) made_->folder.reset();
  }
  [[nodiscard]] int fd() const { return fd_; }

  /// Makes the close of the descriptor the business of the threads that opened it ahead.
  void close_through(std::shared_ptr<PendingCloses> closes) { closes_ = std::move(closes); }

  int read_at(int64_t position, std::span<uint8_t> buffer, size_t& got) override;
  int write(std::span<const uint8_t> bytes) override;
  int copy_from(File& source, int64_t position, int64_t length, int64_t& copied) override;
  void reserve(int64_t bytes) override;
  void will_read_through() override;
  int size(int64_t& bytes) override;
  int truncate(int64_t bytes) override;
  int sync() override;
  int lock(LockKind kind) override;
  int id(FileId& file_id) override;
  int mode(FileMode& file_mode) override;
  int set_mode(const FileMode& file_mode) override;
  int close() override;

 private:
  void note_written(off_t end);
  [[nodiscard]] int read_from_host(int64_t position, std::span<uint8_t> buffer, size_t& got);
  [[nodiscard]] bool hand_over_close();

  int fd_;
  off_t write_position_ = 0;
  int64_t size_;
  uint64_t size_seen_;  // the count of changes when `size_` was last right
  // An open descriptor stays with its file: the identity seen by the open's check holds.
  std::optional<FileId> id_;
  // The start of the file as it was read with an open ahead; dropped at the first change.
  std::vector<uint8_t> first_block_;
  std::shared_ptr<PendingCloses> closes_;  // where a descriptor opened ahead goes to be closed
  std::optional<NewFilePlace> made_;       // the folder and name of a new file
  bool placed_ = false;                    // it has taken its final name, or gone
};

}  // namespace korvelin
