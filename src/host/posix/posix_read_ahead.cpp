#include <vector>

#include "host/dos_path.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/warm_directory.h"

namespace korvelin {

// Names are settled on this thread, from the listings that searches read, so the pool's threads
// touch nothing of the file system's own state. Only what a listing showed as a regular file, or
// could not tell, is handed on: never a directory, link or special file. A single file is opened
// ahead for the open of the same path to take (see open_with): the name is looked up once, here.
void PosixFileSystem::read_ahead(std::string_view path) {
  // A file is asked for twice only when its folder was opened ahead whole: that needs no lookup.
  if (folders_opened_ahead_ && opener_ && opener_->holds(path)) return;
  const DosPath dos = full_path(path);
  if (has_wildcard(dos.name)) return read_ahead_matches(dos);
  // In a folder whose names are all their own DOS names the name is the host name: no lookup,
  // and no index of the folder's names is made for it. The opener looks at what is there before
  // it opens anything, and a name that is not there falls to the program's own open.
  if (const std::string* directory = host_directory(dos.directory)) {
    if (const std::optional<std::string> name = cache_.name_by_itself(*directory, dos.name)) {
      return open_ahead_file(std::string(path), join_host_path(*directory, *name));
    }
  }
  const Resolved resolved = resolve_full(dos, false);
  if (resolved.error != 0 || resolved.root) return;
  const Child& child = resolved.child;
  bool regular = child.listed == HostType::regular;
  // Without a listing in hand, the lookup has asked the host already.
  if (child.info) {
    regular = child.info->exists && !child.info->link && child.info->kind == HostType::regular;
  }
  if (!regular && (child.info || child.listed != HostType::unknown)) return;
  open_ahead_file(std::string(path), host_path(resolved));
}

void PosixFileSystem::open_ahead_file(std::string path, std::string host) {
  if (!opener_) opener_ = std::make_unique<ReadAheadOpener>();
  opener_->open(std::move(path), std::move(host));
}

// Every file of the listing that matches, in the listing's order, which is also the order in
// which a search of the pattern looks at them. The listing is the one the search reads: under /S
// the walk has read it already, else the search comes right after. The matches of a small folder
// (as many as the opener has room for) are opened ahead, each for the open of its path, which is
// the folder's path and the DOS name. Those of a larger one are only warmed: it is listed in name
// order, not in the listing's, and the files opened ahead must be the next to be taken. The
// first few go as single files, so that asking for them again one by one warms them once; the
// rest of a large folder goes as one list of names, a few bytes each.
void PosixFileSystem::read_ahead_matches(const DosPath& dos) {
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr) return;
  const DirListing& entries = cache_.listing(*directory);
  const uint32_t room = opener_ ? opener_->room() : ReadAheadOpener::kHeld;
  std::vector<size_t> matches;
  for (size_t i = 0; i < entries.end() && matches.size() <= room; i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    if (entry && entry->type == HostType::regular && wildcard_match(dos.name, entry->dos)) {
      matches.push_back(i);
    }
  }
  if (matches.size() <= room) {
    folders_opened_ahead_ = true;
    const std::string folder = dos.directory + "\\";
    for (const size_t i : matches) {
      const std::optional<ListedEntry> entry = entries.at(i);
      open_ahead_file(folder + std::string(entry->dos), join_host_path(*directory, entry->host));
    }
    return;
  }
  if (!read_ahead_) read_ahead_ = std::make_unique<ReadAheadPool>();
  if (!read_ahead_->wants_next()) return;
  const auto matching = [&](size_t place) {
    const std::optional<ListedEntry> entry = entries.at(place);
    return entry && entry->type == HostType::regular && wildcard_match(dos.name, entry->dos)
               ? entry
               : std::nullopt;
  };
  size_t place = 0;
  for (size_t warmed = 0; place < entries.end() && warmed < ReadAheadPool::kSinglesAhead;
       place = entries.next(place)) {
    if (const std::optional<ListedEntry> entry = matching(place)) {
      read_ahead_->add({join_host_path(*directory, entry->host), true});
      ++warmed;
    }
  }
  // With the cache found warm the pool takes no list: a large folder's names are not copied.
  if (read_ahead_->holding_back()) return;
  std::string names;
  names.reserve(entries.host_bytes());  // grown by doubling, it would copy over a megabyte
  for (; place < entries.end(); place = entries.next(place)) {
    if (const std::optional<ListedEntry> entry = matching(place)) {
      names.append(entry->host);
      names.push_back('\0');
    }
  }
  read_ahead_->add_directory(*directory, std::move(names));
}

// The walk of a tree reads its folders one after another, each a wait for the disk when the
// cache is cold. Its first read, the top's listing, is made here, counting the blocks it asks of
// the disk, so that the pool's threads read the folders below only when reading waits.
void PosixFileSystem::read_ahead_folders(std::string_view directory) {
  const std::string* host = host_directory(full_path(directory).directory);
  if (host == nullptr) return;
  const std::string top = *host;
  const long before = blocks_read_by_this_thread();
  const DirListing& entries = cache_.listing(top);
  const bool cold = blocks_read_by_this_thread() != before;
  std::vector<std::string> subfolders;
  for (size_t i = 0; i < entries.end(); i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    if (entry && entry->type == HostType::directory && entry->host[0] != '.') {
      subfolders.emplace_back(entry->host);
    }
  }
  if (!read_ahead_) read_ahead_ = std::make_unique<ReadAheadPool>();
  read_ahead_->add_tree(top, subfolders, cold);
}

}  // namespace korvelin
