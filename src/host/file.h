#pragma once
// A byte-addressed open file. Every call returns 0 or a failure number
// (see dos.h); a File closes itself when destroyed.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvelin {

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
  /// The file's size in bytes.
  [[nodiscard]] virtual int size(int64_t& bytes) = 0;
  /// Cuts (or extends) the file to `bytes`.
  [[nodiscard]] virtual int truncate(int64_t bytes) = 0;
  /// Flushes the file's data to the disk.
  [[nodiscard]] virtual int sync() = 0;
  /// Closes the file; later calls fail.
  [[nodiscard]] virtual int close() = 0;
};

}  // namespace korvelin
