/*
 * Translates DOS paths to the host's: one path through the last search's find or a fresh lookup,
 * and a whole directory into pairs of host and DOS names from the cached listing.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "host/posix/posix_file_system.h"

namespace korvelin {

std::optional<std::string> PosixFileSystem::host_path_of(std::string_view path) {
  // The file that a search just found by its name needs no second look.
  if (found_file_ && found_file_->path == path) {
    // The match is on the exact text given to the search, so another spelling of the same path is
    // resolved afresh.
    return join_host_path(found_file_->parent, found_file_->name);
  }
  const Resolved resolved = resolve(path, false);
  if (resolved.parent.empty()) return std::nullopt;
  return host_path(resolved);
}

int PosixFileSystem::list_names(std::string_view directory, std::vector<NamedEntry>& entries) {
  // The pattern is appended as is, so the directory must end in its separator: "C:\A" would become
  // "C:\A*.*" and list the folder above.
  const DosPath dos = full_path(std::string(directory) + "*.*");
  const std::string* host = host_directory(dos.directory);
  if (host == nullptr) return kOk;
  const DirListing& listing = cache_.listing(*host);
  const size_t first = entries.size();
  for (size_t place = 0; place < listing.end(); place = listing.next(place)) {
    if (const std::optional<ListedEntry> entry = listing.at(place)) {
      entries.push_back({std::string(entry->host), std::string(entry->dos)});
    }
  }
  // Only the names added here are sorted, by host name; entries the caller already had keep their
  // places.
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.host < b.host; });
  return kOk;
}

}  // namespace korvelin
