#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/posix/host_files.h"
#include "host/posix/open_regular.h"

namespace korvelin {

namespace {

// A file of this size or more has no DOS size.
constexpr off_t kTooLarge = off_t{1} << 31;

bool is_full_disk(int error) {
  return error == ENOSPC || error == EDQUOT;
}

// Copies move through one buffer of a megabyte, taken at the first copy and kept (the program
// copies on one thread). Measured on ext4, a pread and a pwrite per megabyte beat one
// copy_file_range per member by a fifth: a member's bytes never start on a block boundary, so
// the kernel cannot share blocks and copies them in small pieces. Smaller buffers pay more calls
// per byte; larger ones gained nothing.
constexpr int64_t kCopyBlockBytes = int64_t{1} << 20;

std::span<uint8_t> copy_buffer() {
  static const std::unique_ptr<uint8_t[]> buffer =
      std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kCopyBlockBytes));
  return {buffer.get(), static_cast<size_t>(kCopyBlockBytes)};
}

// Every change of size that the program makes to any file counts here. A file's remembered size
// holds while the count has not moved, or when the change was the file's own: a run that only
// reads never asks the host for a size, and a file written through another descriptor is never
// seen with a stale one. The program runs on one thread.
uint64_t size_changes = 0;

// The blocks that hold files' starts, given back as the files close, for the next opens of this
// thread: a listing opens one archive after another, and each would take a few kilobytes of the
// heap and give them back. Room for the few kept is made before the first is given back, so that
// a file's close never allocates.
constexpr size_t kSpareBlocks = 4;
thread_local std::vector<std::vector<uint8_t>> spare_blocks;

std::vector<uint8_t> take_spare_block() {
  if (spare_blocks.empty()) {
    spare_blocks.reserve(kSpareBlocks);
    std::vector<uint8_t> block;
    block.reserve(kFirstBlockBytes);
    return block;
  }
  std::vector<uint8_t> block = std::move(spare_blocks.back());
  spare_blocks.pop_back();
  return block;
}

void give_back_block(std::vector<uint8_t>& block) {
  if (block.capacity() < kFirstBlockBytes || spare_blocks.size() >= spare_blocks.capacity()) {
    return;
  }
  block.clear();
  spare_blocks.push_back(std::move(block));
}

class PosixFile : public File {
 public:
  PosixFile(int fd, int64_t size, std::optional<FileId> id = std::nullopt,
            std::vector<uint8_t> first_block = {})
      : fd_(fd),
        size_(size),
        size_seen_(size_changes),
        id_(id),
        first_block_(std::move(first_block)) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    give_back_block(first_block_);
    if (fd_ >= 0 && !hand_over_close()) ::close(fd_);
    if (made_) ::close(made_->folder);
  }

  /// Keeps where the new file was made: a descriptor of its folder of its own, and its name.
  void note_made(int folder, std::string parent, std::string name) {
    made_ = NewFilePlace{.folder = folder, .parent = std::move(parent), .name = std::move(name)};
  }
  /// Where the file was made, while it still has that name; nullptr for every other file.
  [[nodiscard]] const NewFilePlace* made() const {
    return made_ && !made_->name.empty() ? &*made_ : nullptr;
  }
  /// The name it was made under is no longer its own.
  void note_placed() {
    if (made_) made_->name.clear();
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
};

// Called from the destructor too: it never allocates, and closes the descriptor itself when the
// room made when the file was taken is gone.
bool PosixFile::hand_over_close() {
  if (!closes_ || !closes_->accepting || closes_->fds.size() == closes_->fds.capacity()) {
    return false;
  }
  closes_->fds.push_back(fd_);
  fd_ = -1;
  return true;
}

void PosixFile::note_written(off_t end) {
  first_block_.clear();
  const bool known = size_seen_ == size_changes;
  ++size_changes;
  if (!known) return;
  size_ = std::max<int64_t>(size_, end);
  size_seen_ = size_changes;
}

int PosixFile::read_at(int64_t position, std::span<uint8_t> buffer, size_t& got) {
  got = 0;
  if (position < 0) return EINVAL;
  if (std::cmp_less(position, first_block_.size())) {
    // What the block holds comes from it; only the rest, if any, from the host.
    const auto start = static_cast<size_t>(position);
    const size_t held = std::min(buffer.size(), first_block_.size() - start);
    std::copy_n(first_block_.begin() + static_cast<ptrdiff_t>(start), held, buffer.begin());
    if (held == buffer.size()) {
      got = held;
      return kOk;
    }
    size_t more = 0;
    if (const int error =
            read_from_host(position + static_cast<int64_t>(held), buffer.subspan(held), more)) {
      return error;
    }
    got = held + more;
    return kOk;
  }
  return read_from_host(position, buffer, got);
}

int PosixFile::read_from_host(int64_t position, std::span<uint8_t> buffer, size_t& got) {
  // One pread: on a regular file it comes back short only at the end of the file.
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    got = static_cast<size_t>(n);
    return kOk;
  }
}

int PosixFile::write(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, write_position_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return is_full_disk(errno) ? kShortWrite : errno;
    if (n == 0) return kShortWrite;
    done += static_cast<size_t>(n);
    write_position_ += n;
    note_written(write_position_);
  }
  return kOk;
}

int PosixFile::copy_from(File& source, int64_t position, int64_t length, int64_t& copied) {
  copied = 0;
  auto* from = dynamic_cast<PosixFile*>(&source);
  if (from == nullptr) return kCopyUnsupported;
  if (position < 0 || length < 0) return EINVAL;
  const std::span<uint8_t> buffer = copy_buffer();
  while (copied < length) {
    const auto block = static_cast<size_t>(std::min<int64_t>(length - copied, kCopyBlockBytes));
    size_t got = 0;
    if (const int error = from->read_at(position + copied, buffer.first(block), got)) return error;
    if (got == 0) break;
    if (const int error = write(buffer.first(got))) return error;
    copied += static_cast<int64_t>(got);
  }
  return kOk;
}

// Measured on ext4 (bench/README.md): with each output's blocks taken in one call before its
// writes, instead of page by page at write-back, /I and /P of 1 GB took a tenth to a sixth less
// time. The size stays, so a cut-short output looks as it would without; a failure leaves the
// writes to find what room there is.
void PosixFile::reserve(int64_t bytes) {
  if (bytes > 0) (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

// Only a hint: a host that ignores it reads as it would have.
void PosixFile::will_read_through() {
  (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int PosixFile::size(int64_t& bytes) {
  // A new file's size is asked of the host each time: another process that may write in its
  // folder could have changed it through its name.
  if (made_ || size_seen_ != size_changes) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    size_ = st.st_size;
    size_seen_ = size_changes;
  }
  bytes = size_;
  return kOk;
}

int PosixFile::truncate(int64_t bytes) {
  if (bytes < 0) return EINVAL;
  ++size_changes;
  first_block_.clear();
  if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return errno;
  size_ = bytes;
  size_seen_ = size_changes;
  return kOk;
}

int PosixFile::sync() {
  return ::fdatasync(fd_) == 0 ? kOk : errno;
}

int PosixFile::lock(LockKind kind) {
  // A lock lasts until the descriptor's close: a file opened ahead whose close the read-ahead's
  // threads would make later closes it itself once locked.
  closes_.reset();
  const int operation = (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (::flock(fd_, operation) == 0) return kOk;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? kBusy : errno;
  }
}

int PosixFile::id(FileId& file_id) {
  if (fd_ < 0) return EBADF;
  if (!id_) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    id_ = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  file_id = *id_;
  return kOk;
}

int PosixFile::mode(FileMode& file_mode) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  file_mode = {.permissions = static_cast<uint32_t>(st.st_mode & 07777),
               .has_owner = true,
               .owner = st.st_uid,
               .group = st.st_gid};
  return kOk;
}

int PosixFile::set_mode(const FileMode& file_mode) {
  // The owner first: a change of owner clears the set-user and set-group bits, which the mode
  // then puts back. Only a privileged process may give a file away, and others may only choose
  // a group of their own: a refusal leaves the file this process's own, which is no failure.
  auto permissions = static_cast<mode_t>(file_mode.permissions & 07777);
  if (file_mode.has_owner && ::fchown(fd_, file_mode.owner, file_mode.group) != 0) {
    if (errno != EPERM) return errno;
    // Bits meant for one group or owner must not open the file to another: where the file kept
    // this process's group, that group gets none of them, nor the set-id bits.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    if (st.st_gid != file_mode.group) permissions &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    if (st.st_uid != file_mode.owner) permissions &= ~static_cast<mode_t>(S_ISUID);
  }
  return ::fchmod(fd_, permissions) == 0 ? kOk : errno;
}

int PosixFile::close() {
  if (fd_ < 0) return EBADF;
  // A descriptor that was only read has no data of its own to lose at its close.
  if (hand_over_close()) return kOk;
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close reports a failure; EINTR is no failure of the data.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return kOk;
}

// Closes a descriptor unless it is handed on.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The regular file the host told of as `st` is one that DOS may open with `access`, of a size
// DOS can express; `size` and `id` are what the check saw.
int check_opened(const struct stat& st, bool size_limit, int64_t& size, FileId& id,
                 FileAccess access = FileAccess::read_write) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (access == FileAccess::read_write && (st.st_mode & S_IWUSR) == 0) return EACCES;
  if (size_limit && st.st_size >= kTooLarge) return EFBIG;
  size = st.st_size;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return kOk;
}

FileId id_of(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Whether the entry that `st` tells of (not followed if a link) is one that may be emptied.
int replaceable_entry(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if ((st.st_mode & S_IWUSR) == 0) return EACCES;
  return kOk;
}

// The entry `name` of the directory `at` is one that may be emptied.
int check_before_create(int at, const std::string& name) {
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return replaceable_entry(st);
}

constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kReadOnlyFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int open_flags(FileAccess access) {
  return access == FileAccess::read_only ? kReadOnlyFlags : kOpenFlags;
}

// Opens `name` in the folder `at`, nothing but a regular file, and checks what was opened.
int open_checked(int at, const std::string& name, FileAccess access, bool follow, OpenCheck check,
                 std::unique_ptr<File>& file, std::optional<LinkRefusal>* refused = nullptr) {
  FdGuard guard{-1};
  struct stat st {};
  if (check == OpenCheck::after_open) {
    // The open and the read of the file's start are all the calls a small archive needs.
    std::vector<uint8_t> block = take_spare_block();
    bool looked = false;
    if (const int error = open_listed_and_read(at, name.c_str(), open_flags(access),
                                               kFirstBlockBytes, block, guard.fd, st, looked)) {
      return error;
    }
    int64_t size = static_cast<int64_t>(block.size());
    std::optional<FileId> id;
    if (looked) {
      FileId seen;
      if (const int refused = check_opened(st, true, size, seen, access)) return refused;
      id = seen;
    }
    file = std::make_unique<PosixFile>(guard.release(), size, id, std::move(block));
    return kOk;
  }
  if (const int error = open_regular(at, name.c_str(), open_flags(access), follow, check, guard.fd,
                                     st, refused)) {
    return error;
  }
  int64_t size = 0;
  FileId id;
  if (const int refused = check_opened(st, true, size, id, access)) return refused;
  file = std::make_unique<PosixFile>(guard.release(), size, id);
  return kOk;
}

// The new file `fd`, made as `name` in the folder `at`: it keeps a descriptor of that folder, so
// that it takes its final name, or goes, through the folder it was made in.
int made_new_file(int fd, int at, const std::string& parent, const std::string& name,
                  std::unique_ptr<File>& file) {
  auto made = std::make_unique<PosixFile>(fd, 0);
  const int folder = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) {
    const int error = errno;
    (void)::unlinkat(at, name.c_str(), 0);
    return error;
  }
  made->note_made(folder, parent, name);
  file = std::move(made);
  return kOk;
}

// Whether the entry `name` of `folder` is the open file `fd`.
int still_named(int fd, int folder, const std::string& name) {
  struct stat own {};
  struct stat named {};
  if (::fstat(fd, &own) != 0) return errno;
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kNameTaken : errno;
  }
  return id_of(own) == id_of(named) ? kOk : kNameTaken;
}

}  // namespace

OpenedAhead& OpenedAhead::operator=(OpenedAhead&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) ::close(fd);
  fd = std::exchange(other.fd, -1);
  size = other.size;
  id = other.id;
  first_block = std::move(other.first_block);
  return *this;
}

OpenedAhead::~OpenedAhead() {
  if (fd >= 0) ::close(fd);
}

namespace {

// Opening a FIFO or a device may act on it: only a regular file, not a link, is opened ahead,
// for reading, as the program's own open of a run that writes nothing opens it.
int open_regular_ahead(const SharedFolder& folder, const char* name, OpenCheck check,
                       FdGuard& guard, int64_t& size, FileId& id) {
  struct stat st {};
  if (const int error = open_regular(folder.fd, name, kReadOnlyFlags, false, check, guard.fd, st)) {
    return error == ELOOP ? EACCES : error;
  }
  return check_opened(st, true, size, id, FileAccess::read_only);
}

}  // namespace

bool warm_start(const SharedFolder& folder, const char* name, size_t block_bytes) {
  FdGuard guard{-1};
  int64_t size = 0;
  FileId id;
  // Only names that the listing showed as regular files are warmed.
  const OpenCheck check = open_check(folder.writers, true);
  if (open_regular_ahead(folder, name, check, guard, size, id) != 0) return false;
  // A read that must not wait tells whether the block is there; only when it is not is the disk
  // asked, without waiting for it, so that one thread keeps many reads in flight.
  char byte = 0;
  iovec one{&byte, 1};
  if (::preadv2(guard.fd, &one, 1, 0, RWF_NOWAIT) >= 0) return true;
  ::readahead(guard.fd, 0, block_bytes);
  return false;
}

int open_ahead(const SharedFolder& folder, const char* name, bool listed_regular,
               size_t block_bytes, OpenedAhead& opened, bool& waited) {
  FdGuard guard{-1};
  const OpenCheck check = open_check(folder.writers, listed_regular);
  if (const int refused = open_regular_ahead(folder, name, check, guard, opened.size, opened.id)) {
    return refused;
  }
  opened.first_block.resize(
      static_cast<size_t>(std::min<int64_t>(opened.size, static_cast<int64_t>(block_bytes))));
  // A read that must not wait tells whether the block is in the cache; only when it is not does
  // the read wait, and then it counts as waiting for the disk if blocks were read for it (a read
  // that may not wait also gives up on a page that is merely busy).
  iovec block{opened.first_block.data(), opened.first_block.size()};
  ssize_t n = ::preadv2(guard.fd, &block, 1, 0, RWF_NOWAIT);
  waited = false;
  if (n < 0) {
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    do {
      n = ::pread(guard.fd, opened.first_block.data(), opened.first_block.size(), 0);
    } while (n < 0 && errno == EINTR);
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    waited = after.ru_inblock != before.ru_inblock;
  }
  if (n < 0) return errno;
  opened.first_block.resize(static_cast<size_t>(n));
  opened.fd = guard.release();
  return kOk;
}

PendingCloses::~PendingCloses() {
  for (const int fd : fds) ::close(fd);
}

std::unique_ptr<File> file_opened_ahead(OpenedAhead&& opened,
                                        std::shared_ptr<PendingCloses> closes) {
  auto file = std::make_unique<PosixFile>(std::exchange(opened.fd, -1), opened.size, opened.id,
                                          std::move(opened.first_block));
  file->close_through(std::move(closes));
  return file;
}

int open_host_file(const DirectoryHandle& directory, const std::string& name, const HostInfo& info,
                   FileAccess access, std::unique_ptr<File>& file,
                   std::optional<LinkRefusal>* refused) {
  // The type is checked before the open, so that no device or FIFO is ever opened.
  if (!info.exists) return info.error != 0 ? info.error : ENOENT;
  if (info.kind == HostType::directory) return EISDIR;
  if (info.kind != HostType::regular) return EACCES;
  if (access == FileAccess::read_write && !info.owner_writable) return EACCES;
  if (directory.fd() < 0) return directory.error();
  return open_checked(directory.fd(), name, access, true, OpenCheck::look_first, file, refused);
}

int open_listed_file(const DirectoryHandle& directory, const std::string& name, FileAccess access,
                     bool listed_regular, std::unique_ptr<File>& file) {
  if (directory.fd() < 0) return directory.error();
  // A link that has taken the place of what the listing showed is not followed but reported, and
  // anything else is refused by the check after the open. The folder is looked at only for an
  // open that may skip the look at the name.
  const OpenCheck check = listed_regular && access == FileAccess::read_only
                              ? open_check(directory.writers(), true)
                              : OpenCheck::look_first;
  return open_checked(directory.fd(), name, access, false, check, file);
}

int open_listed_file(const SharedFolder& folder, const std::string& name, FileAccess access,
                     bool listed_regular, std::unique_ptr<File>& file) {
  const OpenCheck check = access == FileAccess::read_only
                              ? open_check(folder.writers, listed_regular)
                              : OpenCheck::look_first;
  return open_checked(folder.fd, name, access, false, check, file);
}

int create_new_host_file(const DirectoryHandle& directory, const std::string& parent,
                         const std::string& name, unsigned mode, std::unique_ptr<File>& file) {
  const int at = directory.fd();
  if (at < 0) return directory.error();
  // A few rounds at most: each one removes a file that stood at the name, and only a process
  // that ignores the directory's lock could keep putting new ones there.
  for (int round = 0; round < 4; ++round) {
    const int fd = ::openat(at, name.c_str(), kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) return made_new_file(fd, at, parent, name, file);
    if (errno != EEXIST) return errno;
    if (const int refused = check_before_create(at, name)) return refused;
    // Removing the name never touches the file's bytes: another name of it keeps them.
    if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  }
  return EEXIST;
}

NameTarget look_at_host_name(const DirectoryHandle& directory, const std::string& name) {
  if (directory.fd() < 0) return {.replaceable = directory.error(), .file = {}};
  // One look tells both for everything but a link, which is followed only to say where it leads.
  struct stat st {};
  if (::fstatat(directory.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {.replaceable = errno == ENOENT ? kOk : errno, .file = {}};
  }
  NameTarget target{.replaceable = replaceable_entry(st), .file = id_of(st)};
  if (S_ISLNK(st.st_mode)) {
    target.file.reset();
    if (::fstatat(directory.fd(), name.c_str(), &st, 0) == 0) target.file = id_of(st);
  }
  return target;
}

namespace {

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  PosixDirectoryLock(const PosixDirectoryLock&) = delete;
  PosixDirectoryLock& operator=(const PosixDirectoryLock&) = delete;
  ~PosixDirectoryLock() override { ::close(fd_); }
  int sync() override { return ::fsync(fd_) == 0 ? kOk : errno; }

 private:
  int fd_;
};

}  // namespace

int lock_host_directory(const DirectoryHandle& directory, std::unique_ptr<DirectoryLock>& lock,
                        bool wait) {
  if (directory.fd() < 0) return directory.error();
  // The folder as the program holds it open, not its path again: the lock and the flush of its
  // entries are of the folder the new files are made and renamed in.
  FdGuard guard{::openat(directory.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (guard.fd < 0) return errno;
  // Held only while a run writes and renames its new files, so waiting here ends.
  while (::flock(guard.fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return kBusy;
    if (errno != EINTR) return errno;
  }
  lock = std::make_unique<PosixDirectoryLock>(guard.release());
  return kOk;
}

int host_file_id(const std::string& path, FileId& id) {
  const PathReach reach(path);
  if (reach.error() != 0) return reach.error();
  struct stat st {};
  if (::fstatat(reach.at(), reach.name(), &st, 0) != 0) return errno;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return kOk;
}

int host_file_id_at(const DirectoryHandle& directory, const std::string& name, FileId& id) {
  if (directory.fd() < 0) return directory.error();
  struct stat st {};
  if (::fstatat(directory.fd(), name.c_str(), &st, 0) != 0) return errno;
  id = id_of(st);
  return kOk;
}

int erase_host_file(const DirectoryHandle& directory, const std::string& name,
                    const FileId* expected) {
  if (directory.fd() < 0) return directory.error();
  if (expected != nullptr) {
    FileId named;
    if (const int error = host_file_id_at(directory, name, named)) return error;
    if (named != *expected) return kNameTaken;
  }
  return ::unlinkat(directory.fd(), name.c_str(), 0) == 0 ? kOk : errno;
}

const NewFilePlace* new_file_place(File& file) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  return posix != nullptr ? posix->made() : nullptr;
}

int place_new_host_file(File& file, int folder, const std::string& name) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  const NewFilePlace* made = posix != nullptr ? posix->made() : nullptr;
  if (made == nullptr) return EINVAL;
  // Another process that may write in the folder could have put another file at the name since
  // the file was made: that one is never moved over the old file.
  if (const int taken = still_named(posix->fd(), made->folder, made->name)) return taken;
  if (::renameat(made->folder, made->name.c_str(), folder < 0 ? made->folder : folder,
                 name.c_str()) != 0) {
    return errno;
  }
  posix->note_placed();
  return kOk;
}

int discard_new_host_file(File& file) {
  auto* posix = dynamic_cast<PosixFile*>(&file);
  const NewFilePlace* made = posix != nullptr ? posix->made() : nullptr;
  if (made == nullptr) return kOk;
  // Only the file that was made: another that has taken the name since is left alone.
  const int named = still_named(posix->fd(), made->folder, made->name);
  const int result = named != 0                                             ? named
                     : ::unlinkat(made->folder, made->name.c_str(), 0) == 0 ? kOk
                                                                            : errno;
  posix->note_placed();
  return result == kNameTaken ? kOk : result;
}

namespace {

// The names of temporary files: a dot, the program's name, 16 hexadecimal digits and ".tmp".
// No DOS name has this form, and a user's file has it only by design.
constexpr std::string_view kTemporaryStart = ".korvelin-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr size_t kTemporaryDigits = 16;

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryStart.size() + kTemporaryDigits + kTemporaryEnd.size()) return false;
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return false;
  const std::string_view digits = name.substr(kTemporaryStart.size(), kTemporaryDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string temporary_name(uint64_t value) {
  std::array<char, kTemporaryDigits + 1> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%016llx",
                      static_cast<unsigned long long>(value));
  return std::string(kTemporaryStart) + digits.data() + std::string(kTemporaryEnd);
}

// A value that differs from run to run and from call to call: the process, the time and a count.
uint64_t fresh_value() {
  static uint64_t count = 0;
  // The process is asked once: the program never forks.
  static const auto process = static_cast<uint64_t>(::getpid());
  timespec now{};
  (void)::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t value = (process << 40) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                   static_cast<uint64_t>(now.tv_nsec) ^ (++count << 52);
  // A mix of the bits, so that names made close together differ in more than their last digits.
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return value;
}

// Removes the temporary file `name` of `folder` when no run holds it: a run holds its own
// temporary file locked for as long as it is open.
void remove_if_stale(int folder, const std::string& name) {
  FdGuard guard{-1};
  struct stat st {};
  if (open_regular(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, false,
                   OpenCheck::look_first, guard.fd, st) != 0) {
    return;
  }
  if (::flock(guard.fd, LOCK_EX | LOCK_NB) != 0) return;
  if (still_named(guard.fd, folder, name) == kOk) (void)::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

void remove_stale_host_temporaries(const DirectoryHandle& directory) {
  if (directory.fd() < 0) return;
  const int listed = ::openat(directory.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream)) {
    if (is_temporary_name(entry->d_name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  for (const std::string& name : stale) remove_if_stale(directory.fd(), name);
}

int create_temporary_host_file(const DirectoryHandle& directory, const std::string& parent,
                               unsigned mode, std::unique_ptr<File>& file) {
  const int at = directory.fd();
  if (at < 0) return directory.error();
  // A fresh name is taken with O_EXCL: nothing that stands in the folder is ever touched, and a
  // name that another file has taken meanwhile only costs another round.
  for (int round = 0; round < 16; ++round) {
    const std::string name = temporary_name(fresh_value());
    const int fd = ::openat(at, name.c_str(), kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // Held while the run lives, so that no other run takes it for one that a run left behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      (void)::unlinkat(at, name.c_str(), 0);
      return error;
    }
    return made_new_file(fd, at, parent, name, file);
  }
  return EEXIST;
}

int place_new_host_file_into(File& file, int place, const std::string& name) {
  FdGuard folder{::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return errno;
  if (const int error = place_new_host_file(file, folder.fd, name)) return error;
  // The caller flushes the directory it holds; this one is flushed here, so that the new file's
  // name in it is on the disk too.
  return ::fsync(folder.fd) == 0 ? kOk : errno;
}

}  // namespace korvelin
