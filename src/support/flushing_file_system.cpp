#include "support/flushing_file_system.h"

#include <exception>
#include <utility>

namespace korvelin {

namespace {

// An open file whose cut empties the stream first.
class FlushingFile : public File {
 public:
  FlushingFile(std::unique_ptr<File> inner, TextStream& out)
      : inner_(std::move(inner)), out_(out) {}

  int read_at(int64_t position, std::span<uint8_t> buffer, size_t& got) override {
    return inner_->read_at(position, buffer, got);
  }
  // Bytes written into an output are not a change of their own: the output's creation was, and
  // it emptied the stream.
  int write(std::span<const uint8_t> bytes) override { return inner_->write(bytes); }
  // The host copies fast only between its own files, so the source goes as it was opened.
  int copy_from(File& source, int64_t position, int64_t length, int64_t& copied) override {
    auto* wrapped = dynamic_cast<FlushingFile*>(&source);
    File& from = wrapped != nullptr ? *wrapped->inner_ : source;
    return inner_->copy_from(from, position, length, copied);
  }
  // Room set aside changes nothing that can be seen.
  void reserve(int64_t bytes) override { inner_->reserve(bytes); }
  void will_read_through() override { inner_->will_read_through(); }
  int size(int64_t& bytes) override { return inner_->size(bytes); }
  int truncate(int64_t bytes) override {
    before_change(out_);
    return inner_->truncate(bytes);
  }
  int sync() override { return inner_->sync(); }
  // The lock never waits: a run that finds the archive held ends at once.
  int lock(LockKind kind) override { return inner_->lock(kind); }
  int id(FileId& file_id) override { return inner_->id(file_id); }
  int mode(FileMode& file_mode) override { return inner_->mode(file_mode); }
  int set_mode(const FileMode& file_mode) override {
    before_change(out_);
    return inner_->set_mode(file_mode);
  }
  int close() override { return inner_->close(); }
  /// The file of the file system below.
  [[nodiscard]] File& inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
  TextStream& out_;
};

// The file as the file system below made it.
File& unwrapped(File& file) {
  auto* flushing = dynamic_cast<FlushingFile*>(&file);
  return flushing != nullptr ? flushing->inner() : file;
}

int wrapped(int result, std::unique_ptr<File>& file, TextStream& out) {
  if (result == 0 && file) file = std::make_unique<FlushingFile>(std::move(file), out);
  return result;
}

}  // namespace

void before_change(TextStream& out) {
  if (std::uncaught_exceptions() == 0) out.flush();
}

int FlushingFileSystem::open(std::string_view path, std::unique_ptr<File>& file) {
  return wrapped(inner_.open(path, file), file, out_);
}

int FlushingFileSystem::open_read_only(std::string_view path, std::unique_ptr<File>& file) {
  return wrapped(inner_.open_read_only(path, file), file, out_);
}

int FlushingFileSystem::create_new(std::string_view path, std::unique_ptr<File>& file,
                                   NewFile access) {
  before_change(out_);
  return wrapped(inner_.create_new(path, file, access), file, out_);
}

int FlushingFileSystem::create_temporary(std::string_view directory, std::unique_ptr<File>& file,
                                         NewFile access) {
  before_change(out_);
  return wrapped(inner_.create_temporary(directory, file, access), file, out_);
}

int FlushingFileSystem::create_unnamed(std::string_view directory, std::unique_ptr<File>& file,
                                       NewFile access) {
  before_change(out_);
  return wrapped(inner_.create_unnamed(directory, file, access), file, out_);
}

int FlushingFileSystem::take_free_name(File& file, std::string_view to) {
  before_change(out_);
  return inner_.take_free_name(unwrapped(file), to);
}

int FlushingFileSystem::move_over(File& file, std::string_view to) {
  before_change(out_);
  return inner_.move_over(unwrapped(file), to);
}

// Taking a directory may wait for another run: what this one wrote is out before it waits.
int FlushingFileSystem::lock_directory(std::string_view directory,
                                       std::unique_ptr<DirectoryLock>& lock) {
  before_change(out_);
  return inner_.lock_directory(directory, lock);
}

int FlushingFileSystem::try_lock_directory(std::string_view directory,
                                           std::unique_ptr<DirectoryLock>& lock) {
  before_change(out_);
  return inner_.try_lock_directory(directory, lock);
}

int FlushingFileSystem::erase(std::string_view path) {
  before_change(out_);
  return inner_.erase(path);
}

int FlushingFileSystem::erase_if_same(std::string_view path, const FileId& id) {
  before_change(out_);
  return inner_.erase_if_same(path, id);
}

int FlushingFileSystem::replace(File& file, std::string_view to) {
  before_change(out_);
  return inner_.replace(unwrapped(file), to);
}

int FlushingFileSystem::discard(File& file) {
  before_change(out_);
  return inner_.discard(unwrapped(file));
}

}  // namespace korvelin
