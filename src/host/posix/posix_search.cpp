#include <algorithm>
#include <memory>
#include <optional>

#include "host/dos_path.h"
#include "host/dos_values.h"
#include "host/posix/host_attributes.h"
#include "host/posix/posix_file_system.h"
#include "host/search_rules.h"

namespace korvelin {

namespace {

// Whether an entry can be left out on what the directory read told, before any stat: hidden
// names, directories and special files each need their bit, and a mask of 16 asks for nothing
// but directories.
bool skip_unseen(uint8_t mask, std::string_view host_name, HostType type) {
  if (host_name[0] == '.' && (mask & kAttrHidden) == 0) return true;
  if (type == HostType::directory) return (mask & kAttrDirectory) == 0;
  if (type == HostType::other) return (mask & kAttrSystem) == 0;
  if (mask == kAttrDirectory) return type != HostType::unknown;
  return false;
}

// The attributes of an entry whose kind the directory read settles, without a look at it;
// nullopt for links, special files and entries of unknown kind, which need a look.
std::optional<uint8_t> listed_attributes(std::string_view host_name, HostType type) {
  uint8_t attributes = 0;
  if (type == HostType::regular) {
    attributes = kAttrArchive;
  } else if (type == HostType::directory) {
    attributes = kAttrDirectory;
  } else {
    return std::nullopt;
  }
  if (host_name[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

}  // namespace

void PosixFileSystem::SearchSink::add(DirEntry&& entry) {
  if (entries != nullptr) {
    entries->push_back(std::move(entry));
  } else {
    names->add(entry.name, static_cast<uint8_t>(entry.attributes & ~kAttrReadOnly));
  }
}

int PosixFileSystem::search(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& found) {
  found.clear();
  return search_into(pattern, mask, {&found, nullptr});
}

int PosixFileSystem::find_names(std::string_view pattern, uint8_t mask, FoundNames& found) {
  return search_into(pattern, mask, {nullptr, &found});
}

int PosixFileSystem::search_into(std::string_view pattern, uint8_t mask, SearchSink found) {
  found_file_.reset();
  const DosPath dos = full_path(pattern);
  const std::string* directory = host_directory(dos.directory);
  if (directory == nullptr || dos.name.empty()) return kOk;
  const SearchParts parts = search_parts(dos.name, mask, dos.directory.size() == 2);
  if (parts.label) add_label(dos, found);
  if (parts.label_only) return kOk;
  if (parts.exact) {
    add_named(*directory, dos, mask, found, pattern);
    return kOk;
  }
  if (parts.dots) add_dots(*directory, dos, found);
  search_directory(*directory, dos, mask, found);
  return kOk;
}

void PosixFileSystem::add_label(const DosPath& dos, SearchSink found) {
  const std::optional<std::string>& name = drives_.label(dos.directory[0]);
  if (name && wildcard_match(dos.name, label_entry_name(*name))) {
    found.add({label_entry_name(*name), kAttrVolumeLabel, 0, 0});
  }
}

// A name without wildcards is looked up like any path, without reading the directory when the
// name as given exists. A regular file found so is kept in mind for an open of it that follows.
void PosixFileSystem::add_named(const std::string& host, const DosPath& dos, uint8_t mask,
                                SearchSink found, std::string_view pattern) {
  const Child child = cache_.find_child(host, dos.name, true);
  if (child.error != 0 || !child.info->exists) return;
  DirEntry entry = dos_entry(*child.info, child.name, child.dos);
  if (!mask_admits(mask, entry.attributes)) return;
  found.add(std::move(entry));
  if (child.info->kind == HostType::regular && !child.info->link) {
    found_file_ = FoundFile{std::string(pattern), host, child.name};
  }
}

void PosixFileSystem::add_dots(const std::string& host, const DosPath& dos, SearchSink found) {
  const WildcardPattern& pattern = wildcard_pattern(dos.name);
  for (const std::string_view dots : {".", ".."}) {
    if (!pattern.matches(dots)) continue;
    // A directory that could be opened has both; only their dates need a look.
    if (found.names != nullptr) {
      if (cache_.directory_handle(host).fd() >= 0) found.names->add(dots, kAttrDirectory);
      continue;
    }
    const HostInfo info = host_info_at(cache_.directory_handle(host), dots.data());
    if (!info.exists) continue;
    found.add({std::string(dots), kAttrDirectory, local_date_time(info.modified), 0});
  }
}

// The entries that match are gathered first, so that the results take no more room than they
// need: a collection can hold tens of thousands of archives in one directory.
void PosixFileSystem::search_directory(const std::string& host, const DosPath& dos, uint8_t mask,
                                       SearchSink sink) {
  if (sink.names != nullptr) return name_directory(host, dos, mask, *sink.names);
  std::vector<DirEntry>& found = *sink.entries;
  const DirListing& entries = cache_.listing(host);
  const WildcardPattern& pattern = wildcard_pattern(dos.name);
  std::vector<uint32_t> matching;
  for (size_t i = 0; i < entries.end(); i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    if (!entry || !pattern.matches(entry->dos)) continue;
    if (!skip_unseen(mask, entry->host, entry->type)) matching.push_back(static_cast<uint32_t>(i));
  }
  found.reserve(found.size() + matching.size());
  const DirectoryHandle& directory = cache_.directory_handle(host);
  for (const uint32_t i : matching) {
    const ListedEntry entry = *entries.at(i);
    const HostInfo info = host_info_at(directory, entry.host.data());
    if (!info.exists) continue;
    DirEntry result = dos_entry(info, entry.host, entry.dos);
    if (mask_admits(mask, result.attributes)) found.push_back(std::move(result));
  }
}

// Names and kinds only: an entry that the directory read shows as a regular file or a directory
// is taken as it is, and only the others are looked at.
void PosixFileSystem::name_directory(const std::string& host, const DosPath& dos, uint8_t mask,
                                     FoundNames& found) {
  const DirListing& entries = cache_.listing(host);
  // The names stay in the listing's buffer, which the entries found share. Room for every entry
  // at once: pages that no entry reaches are never touched.
  const std::shared_ptr<const std::string> names = entries.shared_names();
  found.reserve_shared(entries.entry_count());
  const WildcardPattern& pattern = wildcard_pattern(dos.name);
  for (size_t i = 0; i < entries.end(); i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    // What the kind rules out costs no match: a walk's search for folders passes its archives.
    if (!entry || skip_unseen(mask, entry->host, entry->type)) continue;
    if (!pattern.matches(entry->dos)) continue;
    std::optional<uint8_t> attributes = listed_attributes(entry->host, entry->type);
    if (!attributes) {
      const HostInfo info = host_info_at(cache_.directory_handle(host), entry->host.data());
      if (!info.exists) continue;
      attributes = static_cast<uint8_t>(dos_attributes(info, entry->host) & ~kAttrReadOnly);
    }
    if (!mask_admits(mask, *attributes)) continue;
    const auto place = static_cast<uint32_t>(entry->dos.data() - names->data());
    // The listing keeps each name's length just before it; a name laid out otherwise is copied.
    if (place > 0 && static_cast<uint8_t>((*names)[place - 1]) == entry->dos.size()) {
      found.add_shared(names, place, *attributes);
    } else {
      found.add(entry->dos, *attributes);
    }
  }
}

}  // namespace korvelin
