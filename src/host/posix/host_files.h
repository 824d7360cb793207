#pragma once
// Opening, creating, erasing and renaming host files by host path, with the
// safety rules of the DOS view. Names are looked up in an open directory.
// Implemented over POSIX in file_posix.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/file_system.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// What an open allows: reading and writing, or reading alone.
enum class FileAccess { read_write, read_only };

/// Bytes of a file's start read with its open, where the open reads: every archive of a few
/// kilobytes in one.
constexpr size_t kFirstBlockBytes = 8192;

/// Opens the regular file `name` of `directory` (through a link whose owner is trusted, see
/// walk_trusted; `refused` says why another was not followed) with `access`, without blocking
/// and without opening anything else: `info` is what the host told of it just before. Refuses
/// every other kind of entry and a file of 2 GiB or more, and for reading and writing a file
/// whose owner write bit is clear (also for root).
[[nodiscard]] int open_host_file(const DirectoryHandle& directory, const std::string& name,
                                 const HostInfo& info, FileAccess access,
                                 std::unique_ptr<File>& file,
                                 std::optional<LinkRefusal>* refused = nullptr);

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

/// Opens `name` of `directory` as open_host_file does, when the directory's listing shows an
/// entry there: `listed_regular` when it showed a regular file (then, in a folder that only its
/// owner may change, the open looks only at what it opened). Answers ELOOP, having opened
/// nothing, when it is a symbolic link now.
[[nodiscard]] int open_listed_file(const DirectoryHandle& directory, const std::string& name,
                                   FileAccess access, bool listed_regular,
                                   std::unique_ptr<File>& file);
/// The same, in a folder held by the read-ahead.
[[nodiscard]] int open_listed_file(const SharedFolder& folder, const std::string& name,
                                   FileAccess access, bool listed_regular,
                                   std::unique_ptr<File>& file);

/// Where a new file was made: a descriptor of its folder that the file holds, the folder's host
/// path, and the file's name there.
struct NewFilePlace {
  int folder = -1;
  std::string parent;
  std::string name;
};

/// Creates the new regular file `name` in `directory` (host path `parent`) with `mode` (less the
/// umask), for reading and writing. A regular file at the name is unlinked first; a symbolic
/// link, anything that is not a regular file and a file whose owner write bit is clear are
/// refused. The file keeps a descriptor of the directory (see NewFilePlace).
[[nodiscard]] int create_new_host_file(const DirectoryHandle& directory, const std::string& parent,
                                       const std::string& name, unsigned mode,
                                       std::unique_ptr<File>& file);
/// Creates a new regular file in `directory` (host path `parent`) with `mode` (less the umask),
/// under a fresh name of the temporary form, without touching anything that stands there. The
/// file is locked for as long as it is open.
[[nodiscard]] int create_temporary_host_file(const DirectoryHandle& directory,
                                             const std::string& parent, unsigned mode,
                                             std::unique_ptr<File>& file);
/// Removes the files of the temporary form in `directory` that no run holds.
void remove_stale_host_temporaries(const DirectoryHandle& directory);
/// Where the new file `file` was made, while it has that name still; nullptr for other files.
[[nodiscard]] const NewFilePlace* new_file_place(File& file);
/// Renames the new file `file` to `name` in the directory `folder` (-1 for the one it was made
/// in), after a check that the name it was made under holds it still (kNameTaken otherwise).
[[nodiscard]] int place_new_host_file(File& file, int folder, const std::string& name);
/// Unlinks the name the new file `file` was made under, when that name still holds it.
[[nodiscard]] int discard_new_host_file(File& file);

/// What stands at `name` of `directory`: replaceable when nothing is there or a regular file that
/// its owner may write, no link; and the file it leads to, through a link.
[[nodiscard]] NameTarget look_at_host_name(const DirectoryHandle& directory,
                                           const std::string& name);

/// Takes the exclusive lock of the open directory `directory`, waiting for it, or with `wait`
/// off, kBusy at once when another holds it.
[[nodiscard]] int lock_host_directory(const DirectoryHandle& directory,
                                      std::unique_ptr<DirectoryLock>& lock, bool wait);

/// Which file `path` names, through links.
[[nodiscard]] int host_file_id(const std::string& path, FileId& id);

/// Which file the entry `name` of `directory` is, through a link.
[[nodiscard]] int host_file_id_at(const DirectoryHandle& directory, const std::string& name,
                                  FileId& id);

/// Removes the entry `name` of `directory`; when `expected` is given, only while the name leads
/// (through a link) to that file, and kNameTaken otherwise.
[[nodiscard]] int erase_host_file(const DirectoryHandle& directory, const std::string& name,
                                  const FileId* expected = nullptr);

/// Renames the new file `file` as place_new_host_file does, to `name` of the folder `place` (a
/// descriptor, O_PATH will do), and flushes that folder's entries to the disk.
[[nodiscard]] int place_new_host_file_into(File& file, int place, const std::string& name);

}  // namespace korvelin
