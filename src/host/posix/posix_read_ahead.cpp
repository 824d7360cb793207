#include "host/dos_path.h"
#include "host/posix/posix_file_system.h"

namespace korvelin {

// Names are settled on this thread, from the listings that searches read, so the pool's threads
// touch nothing of the file system's own state. Only what a listing showed as a regular file, or
// could not tell, is handed on: never a directory, link or special file.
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

// Every file of the listing that matches, in the listing's order, which is also the order in
// which a search of the pattern looks at them. The listing is the one the search reads: under /S
// the walk has read it already, else the search comes right after. The first few go as single
// files, so that asking for them again one by one warms them once; the rest of a large folder
// goes as one list of names, a few bytes each.
void PosixFileSystem::read_ahead_matches(const DosPath& dos) {
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr) return;
  const DirListing& entries = cache_.listing(*directory);
  size_t matches = 0;
  std::string names;
  names.reserve(entries.host_bytes());  // grown by doubling, it would copy over a megabyte
  for (size_t i = 0; i < entries.end(); i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    if (!entry || entry->type != HostType::regular || !wildcard_match(dos.name, entry->dos)) {
      continue;
    }
    if (++matches <= ReadAheadPool::kSinglesAhead) {
      read_ahead_->add({join_host_path(*directory, entry->host), true});
      continue;
    }
    names.append(entry->host);
    names.push_back('\0');
  }
  read_ahead_->add_directory(*directory, std::move(names));
}

}  // namespace korvelin
