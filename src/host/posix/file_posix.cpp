#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <utility>

#include "host/dos.h"
#include "host/posix/file_posix.h"
#include "host/posix/open_ahead.h"
#include "host/posix/spare_blocks.h"

namespace korvelin {

namespace {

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

}  // namespace

PosixFile::PosixFile(int fd, int64_t size, std::optional<FileId> id,
                     std::vector<uint8_t> first_block)
    : fd_(fd),
      size_(size),
      size_seen_(size_changes),
      id_(id),
      first_block_(std::move(first_block)) {}

PosixFile::~PosixFile() {
  give_back_block(first_block_);
  if (fd_ >= 0 && !hand_over_close()) ::close(fd_);
}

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

}  // namespace korvelin
