#pragma once
// The few host queries the DOS view is built from, in host terms (host
// paths are UTF-8 bytes). Implemented over POSIX in host_calls_posix.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dir_listing.h"
#include "host/posix/open_regular.h"
#include "host/posix/trusted_links.h"

namespace korvelin {

/// What the host tells of one path: the entry itself, and what a symbolic link points to.
struct HostInfo {
  bool exists = false;              ///< there is an entry (a dangling link counts)
  int error = 0;                    ///< the host's error number when there is none
  bool link = false;                ///< the entry is a symbolic link
  HostType kind = HostType::other;  ///< regular, directory or other, through a link
  bool owner_writable = true;       ///< the owner's write bit
  uint64_t size = 0;
  int64_t modified = 0;  ///< last write, seconds since 1970
  uint64_t device = 0;
  uint64_t inode = 0;
};

/// `name` in the host directory `directory`.
[[nodiscard]] inline std::string join_host_path(const std::string& directory,
                                                std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

/// A folder's own descriptor that threads share, and who may change the folder's entries.
/// Closed with the last holder.
struct SharedFolder {
  int fd = -1;
  FolderWriters writers = FolderWriters::others;

  SharedFolder(int folder, FolderWriters who) : fd(folder), writers(who) {}
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;
  ~SharedFolder();
};

/// An open host directory that names are looked up in, without walking its path again each time.
/// Closed when destroyed.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  DirectoryHandle(int fd, int error) : fd_(fd), error_(error) {}
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  DirectoryHandle(DirectoryHandle&& other) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  ~DirectoryHandle();

  /// The descriptor, -1 when the directory could not be opened.
  [[nodiscard]] int fd() const { return fd_; }
  /// Why it could not be opened.
  [[nodiscard]] int error() const { return error_; }
  /// True once its entries have been read (a fresh handle reads from the start).
  [[nodiscard]] bool read() const { return read_; }
  /// Notes that its entries have been read.
  void note_read() { read_ = true; }
  /// Who may change its entries, looked at once.
  [[nodiscard]] FolderWriters writers() const;
  /// The directory for other threads to hold: its descriptor, which then closes with the last
  /// of its holders; nothing when it is not open.
  [[nodiscard]] std::shared_ptr<const SharedFolder> share() const;
  /// The link on the way to it that was not followed, when that is why it is not open.
  [[nodiscard]] const std::optional<LinkRefusal>& refused_link() const { return refused_; }
  /// Notes the link that kept it from being opened.
  void note_refused(std::optional<LinkRefusal> refused) { refused_ = std::move(refused); }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::optional<LinkRefusal> refused_;
  bool read_ = false;
  mutable std::optional<FolderWriters> writers_;
  mutable std::shared_ptr<const SharedFolder> shared_;
};

/// Where the host can reach a path of any length in one call: from the working directory (or
/// `at`) by the path itself when it is short enough, else by its last name from its directory,
/// which is opened piece by piece below the one before (a host path may be longer than the
/// host takes in one call, PATH_MAX). Holds that directory open while it lives.
class PathReach {
 public:
  explicit PathReach(const std::string& path, int at = kWorkingDirectory);
  PathReach(const PathReach&) = delete;
  PathReach& operator=(const PathReach&) = delete;
  ~PathReach();

  /// The descriptor to give the host call with name(); kWorkingDirectory, or the open directory.
  [[nodiscard]] int at() const { return at_; }
  /// The path or name to give the host call.
  [[nodiscard]] const char* name() const { return name_.c_str(); }
  /// Not 0 when the directory could not be opened: the host's error number.
  [[nodiscard]] int error() const { return error_; }

  /// The host's value for "the working directory" in calls relative to a directory.
  static const int kWorkingDirectory;

 private:
  int at_;
  int owned_ = -1;
  int error_ = 0;
  std::string name_;
};

/// Opens the directory at `path` for reading its entries, or, when it may not be read, only for
/// looking names up in it. A link on the way is followed only when its owner is trusted
/// (open_trusted_folder); one that is not leaves the handle closed, with the refusal noted.
[[nodiscard]] DirectoryHandle open_host_directory(const std::string& path);
/// Opens the directory at `path` below the open directory `at` the same way.
[[nodiscard]] DirectoryHandle open_host_directory_at(const DirectoryHandle& at,
                                                     const std::string& path);
/// Looks `path` up without following a final link, then through it.
[[nodiscard]] HostInfo host_info(const std::string& path);
/// Looks `name` up in `directory` the same way.
[[nodiscard]] HostInfo host_info_at(const DirectoryHandle& directory, const char* name);
/// The packed DOS date and time of `seconds` since 1970 in the local time zone.
[[nodiscard]] uint32_t local_date_time(int64_t seconds);
/// Reads the names in a directory, "." and ".." left out. Returns 0 or the host's error number.
[[nodiscard]] int read_directory(DirectoryHandle& directory, HostNames& names);
/// The canonical absolute path, links resolved; nullopt when it cannot be had.
[[nodiscard]] std::optional<std::string> real_path(const std::string& path);
/// The process's working directory.
[[nodiscard]] std::optional<std::string> working_directory();
/// Bytes available to the user on the file system holding `path`; -1 when it cannot be asked.
[[nodiscard]] int64_t available_bytes(const std::string& path);
/// Opens `path` only to ask about the file system that holds it, with available_bytes_in.
[[nodiscard]] DirectoryHandle open_host_volume(const std::string& path);
/// Bytes available to the user on the file system that `volume` lies on; -1 when it cannot be
/// asked.
[[nodiscard]] int64_t available_bytes_in(const DirectoryHandle& volume);
/// The label of the file system holding `path`; empty when it has none or cannot be asked.
[[nodiscard]] std::string file_system_label(const std::string& path);
/// The value of an environment variable, nullopt when unset.
[[nodiscard]] std::optional<std::string> environment_value(const std::string& name);

}  // namespace korvelin
