#pragma once
// The read-ahead's own opens, made as the program's open of a run that writes nothing would make
// them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/file.h"
#include "host/posix/host_calls.h"
#include "host/posix/open_rules.h"

namespace korvelin {

/// A file opened ahead as the program's own open would open it: its descriptor, what the check
/// after the open saw, and its first bytes. Closes the descriptor unless it is handed on.
struct OpenedAhead {
  int fd = -1;
  int64_t size = 0;
  FileId id;
  std::vector<uint8_t> first_block;  ///< the file's first bytes, as many as were read

  OpenedAhead() = default;
  OpenedAhead(OpenedAhead&& other) noexcept { *this = std::move(other); }
  OpenedAhead& operator=(OpenedAhead&& other) noexcept;
  OpenedAhead(const OpenedAhead&) = delete;
  OpenedAhead& operator=(const OpenedAhead&) = delete;
  ~OpenedAhead();
};

/// Opens the file `name` of `folder` for reading only, as open_listed_file does for a run that
/// writes nothing (`listed_regular` as there), nothing but a regular file and never through a
/// link, and reads up to `block_bytes` of its start; `waited` tells whether that read waited for
/// the disk. 0, or the reason it was not opened.
[[nodiscard]] int open_ahead(const SharedFolder& folder, const char* name, bool listed_regular,
                             size_t block_bytes, OpenedAhead& opened, bool& waited);

/// Starts reading the first `block_bytes` of the file `name` of `folder` into the host's cache
/// without waiting for the disk, after the same open as open_ahead. True when the block was in
/// the cache already; false also when the file could not be opened.
[[nodiscard]] bool warm_start(const SharedFolder& folder, const char* name, size_t block_bytes);

/// Descriptors of files opened ahead that the program has closed, for the threads that open
/// ahead to close: a close would cost the program's thread a call of its own. Only the program's
/// thread touches it; once it accepts no more, a file closes its descriptor itself. Closes what it
/// still holds when destroyed.
struct PendingCloses {
  std::vector<int> fds;
  bool accepting = true;

  PendingCloses() = default;
  PendingCloses(const PendingCloses&) = delete;
  PendingCloses& operator=(const PendingCloses&) = delete;
  ~PendingCloses();
};

/// The file opened ahead as an open file, its first block read from memory; its descriptor goes
/// to `closes` when it is closed.
[[nodiscard]] std::unique_ptr<File> file_opened_ahead(OpenedAhead&& opened,
                                                      std::shared_ptr<PendingCloses> closes);

}  // namespace korvelin
