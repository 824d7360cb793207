#pragma once
// The few host queries the DOS view is built from, in host terms (host
// paths are UTF-8 bytes). Implemented over POSIX in host_calls_posix.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dir_listing.h"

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

/// Looks `path` up without following a final link, then through it.
[[nodiscard]] HostInfo host_info(const std::string& path);
/// The packed DOS date and time of `seconds` since 1970 in the local time zone.
[[nodiscard]] uint32_t local_date_time(int64_t seconds);
/// Reads the names in a directory, "." and ".." left out. Returns 0 or the host's error number.
[[nodiscard]] int read_directory(const std::string& path, std::vector<HostName>& names);
/// The canonical absolute path, links resolved; nullopt when it cannot be had.
[[nodiscard]] std::optional<std::string> real_path(const std::string& path);
/// The process's working directory.
[[nodiscard]] std::optional<std::string> working_directory();
/// Bytes available to the user on the file system holding `path`; -1 when it cannot be asked.
[[nodiscard]] int64_t available_bytes(const std::string& path);
/// The label of the file system holding `path`; empty when it has none or cannot be asked.
[[nodiscard]] std::string file_system_label(const std::string& path);
/// The value of an environment variable, nullopt when unset.
[[nodiscard]] std::optional<std::string> environment_value(const std::string& name);

}  // namespace korvelin
