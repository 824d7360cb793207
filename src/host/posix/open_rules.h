#pragma once
// The rules that every open of an existing host file holds to.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "host/file.h"

namespace korvelin {

/// What an open allows: reading and writing, or reading alone.
enum class FileAccess { read_write, read_only };

/// Bytes of a file's start read with its open, where the open reads: every archive of a few
/// kilobytes in one.
constexpr size_t kFirstBlockBytes = 8192;

/// The flags of an open for reading and writing, and of one for reading alone: neither blocks
/// nor takes a terminal.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kReadOnlyFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

/// The open flags for `access`.
[[nodiscard]] int open_flags(FileAccess access);

/// The regular file the host told of as `st` is one that DOS may open with `access`, of a size
/// DOS can express (with `size_limit`); `size` and `id` are what the check saw.
[[nodiscard]] int check_opened(const struct stat& st, bool size_limit, int64_t& size, FileId& id,
                               FileAccess access = FileAccess::read_write);

}  // namespace korvelin
