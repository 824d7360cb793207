#include "host/dos_path.h"
#include "host/posix_file_system.h"

namespace korvelin {

// Names are settled on this thread, from the listings that searches have read already, so the
// pool's threads touch nothing of the file system's own state, and no directory is read sooner
// than the run would read it. Only what a listing showed as a regular file, or could not tell,
// is handed on: never a directory, link or special file.
void PosixFileSystem::read_ahead(std::string_view path) {
  if (!read_ahead_) read_ahead_ = std::make_unique<ReadAheadPool>();
  if (!read_ahead_->wants_next()) return;
  const DosPath dos = full_path(path);
  if (has_wildcard(dos.name)) return read_ahead_matches(dos);
  const Resolved resolved = resolve(path, false);
  if (resolved.error != 0 || resolved.root) return;
  const Child& child = resolved.child;
  bool regular = child.listed == HostType::regular;
  // Without a listing in hand, the lookup has asked the host already.
  if (child.info) {
    regular = child.info->exists && !child.info->link && child.info->kind == HostType::regular;
  }
  if (!regular && (child.info || child.listed != HostType::unknown)) return;
  read_ahead_->add({host_path(resolved), regular});
}

// The first few files of the listing that match, in the listing's order: a search of the
// pattern would sort them, but the hint needs no order.
void PosixFileSystem::read_ahead_matches(const DosPath& dos) {
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr) return;
  const DirListing* entries = cached_listing(*directory);
  if (entries == nullptr) return;
  size_t asked = 0;
  for (size_t i = 0; i < entries->size() && asked < ReadAheadPool::kMatchesAhead; ++i) {
    const std::optional<ListedEntry> entry = entries->at(i);
    if (!entry || entry->type != HostType::regular || !wildcard_match(dos.name, entry->dos)) {
      continue;
    }
    read_ahead_->add({join_host_path(*directory, entry->host), true});
    ++asked;
  }
}

}  // namespace korvelin
