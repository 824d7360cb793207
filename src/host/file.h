#pragma once
// A byte-addressed open file. Every call returns 0 or a failure number
// (see dos.h); a File closes itself when destroyed.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvelin {

/// Which file on the host an open file or a path is: equal for two names of one file.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

/// Who may do what with a file: permission bits, and the owner where it is known.
struct FileMode {
  uint32_t permissions = 0600;  ///< the host's read, write and execute bits (and the special ones)
  bool has_owner = false;       ///< owner and group below are meant
  uint32_t owner = 0;
  uint32_t group = 0;
};

/// How a run holds an archive: shared by runs that only read it, alone by one that changes it.
enum class LockKind { shared, exclusive };

class File {
 public:
  virtual ~File() = default;

  /// Reads up to buffer.size() bytes at `position`; `got` is how many arrived (fewer at the end).
  [[nodiscard]] virtual int read_at(int64_t position, std::span<uint8_t> buffer, size_t& got) = 0;
  /// Writes all of `bytes` at the current write position, which starts at 0 and advances.
  [[nodiscard]] virtual int write(std::span<const uint8_t> bytes) = 0;
  /// Appends `length` bytes of `source` from `position` at the write position, the host's fastest
  /// way (a large buffer of its own). `copied` is how many were moved; fewer means the source
  /// ended. Answers kCopyUnsupported when the host cannot copy between these files (nothing was
  /// moved).
  [[nodiscard]] virtual int copy_from(File& source, int64_t position, int64_t length,
                                      int64_t& copied) = 0;
  /// A hint before writing a file of known size: sets aside room on the disk for it to grow to
  /// `bytes` in one step, its size unchanged. A host that cannot, or a disk without the room,
  /// ignores it: the writes then find what room there is, as without it.
  virtual void reserve(int64_t bytes) = 0;
  /// A hint before reading the file from its start to its end in large pieces: the host may read
  /// further ahead of each. Changes nothing that is read.
  virtual void will_read_through() = 0;
  /// The file's size in bytes.
  [[nodiscard]] virtual int size(int64_t& bytes) = 0;
  /// Cuts (or extends) the file to `bytes`.
  [[nodiscard]] virtual int truncate(int64_t bytes) = 0;
  /// Flushes the file's data to the disk.
  [[nodiscard]] virtual int sync() = 0;
  /// Takes a lock on the file for as long as it stays open, without waiting: kBusy when another
  /// run holds one that excludes it.
  [[nodiscard]] virtual int lock(LockKind kind) = 0;
  /// Which file on the host this is.
  [[nodiscard]] virtual int id(FileId& file_id) = 0;
  /// The file's permission bits, owner and group.
  [[nodiscard]] virtual int mode(FileMode& file_mode) = 0;
  /// Gives the file `file_mode`'s permission bits, and its owner and group when it has them and
  /// the process may set them. A refusal of those is no failure; the group's bits and the set-id
  /// bits are then left out where they would reach others than they were meant for.
  [[nodiscard]] virtual int set_mode(const FileMode& file_mode) = 0;
  /// Closes the file; later calls fail.
  [[nodiscard]] virtual int close() = 0;
};

}  // namespace korvelin
