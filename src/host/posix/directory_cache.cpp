#include "host/posix/directory_cache.h"

#include <algorithm>
#include <cerrno>

#include "host/dos_names.h"

namespace korvelin {

namespace {

// Entries of a listing at most, whose index is made for the lookups of its subfolders.
constexpr size_t kIndexedForFolders = 64;

// A literal name that would reach another directory on the host is refused.
bool is_safe_host_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

DirListing* DirectoryCache::cached_listing(const std::string& host_directory) {
  if (!last_listing_ || listings_[*last_listing_]->host != host_directory) {
    if (const uint32_t* recent = recent_listings_.find(host_directory)) {
      last_listing_ = *recent;
    } else {
      const auto it = listing_of_.find(host_directory);
      if (it == listing_of_.end()) return nullptr;
      last_listing_ = it->second;
      recent_listings_.add(host_directory, it->second);
    }
    note_listing(host_directory, *last_listing_);
  }
  return &listings_[*last_listing_]->listing;
}

DirListing& DirectoryCache::listing(const std::string& host_directory) {
  if (DirListing* cached = cached_listing(host_directory)) return *cached;
  HostNames names;
  // A directory that cannot be read lists nothing; what exists is still found by its name.
  if (read_directory(directory_handle(host_directory), names) != 0) names = {};
  const auto index = static_cast<uint32_t>(listings_.size());
  const CachedListing& cached = *listings_.emplace_back(
      std::make_unique<CachedListing>(CachedListing{host_directory, DirListing(std::move(names))}));
  listing_of_.emplace(cached.host, index);
  last_listing_ = index;
  recent_listings_.add(host_directory, index);
  note_listing(host_directory, index);
  return listings_[index]->listing;
}

// Names are looked up relative to the directory, which stays open while the program works in
// it, so that the host does not walk the whole path again for every entry.
DirectoryHandle& DirectoryCache::directory_handle(const std::string& host_directory) {
  auto& open = open_directories_;
  const auto kept = std::find_if(open.begin(), open.end(),
                                 [&](const OpenDirectory& d) { return d.host == host_directory; });
  if (kept != open.end()) {
    kept->used = ++uses_;
    return kept->handle;
  }
  // Below the nearest open directory that holds it, else from its full path; the one above
  // stays open next to it, as the walk comes back to it.
  auto above = open.end();
  for (auto d = open.begin(); d != open.end(); ++d) {
    if (d->handle.fd() < 0 || !is_within(host_directory, d->host) || host_directory == d->host) {
      continue;
    }
    if (above == open.end() || d->host.size() > above->host.size()) above = d;
  }
  DirectoryHandle handle;
  std::string start = "/";
  if (above == open.end()) {
    handle = open_host_directory(host_directory);
  } else {
    above->used = ++uses_;
    start = above->host;
    handle = open_host_directory_at(above->handle,
                                    host_directory.substr(start.size() + (start == "/" ? 0 : 1)));
  }
  if (handle.refused_link()) refusals_.emplace_back(start, *handle.refused_link());
  // In the place of the one used longest ago.
  OpenDirectory& oldest = *std::min_element(
      open.begin(), open.end(),
      [](const OpenDirectory& a, const OpenDirectory& b) { return a.used < b.used; });
  oldest.host = host_directory;
  oldest.handle = std::move(handle);
  oldest.used = ++uses_;
  return oldest.handle;
}

void DirectoryCache::close_directories_within(const std::string& host_path) {
  for (OpenDirectory& open : open_directories_) {
    if (is_within(open.host, host_path)) open = {};
  }
}

HostInfo DirectoryCache::info_of(const std::string& parent, const std::string& name) {
  return host_info_at(directory_handle(parent), name.c_str());
}

// With `look_up` the entry's host information is always filled; without it, only when finding
// the entry needed it.
std::optional<std::string> DirectoryCache::name_by_itself(const std::string& parent,
                                                          std::string_view component) {
  const DirListing* cached = cached_listing(parent);
  if (cached == nullptr || !cached->names_are_own_dos_names()) return std::nullopt;
  std::string name = own_host_name(component);
  if (!is_safe_host_name(name)) return std::nullopt;
  return name;
}

namespace {

// The child as the listing's entry shows it.
void take_entry(DirectoryCache::Child& child, const ListedEntry& entry) {
  child.name = entry.host;
  child.dos = entry.dos;
  child.listed = entry.type;
}

}  // namespace

DirectoryCache::Child DirectoryCache::find_child(const std::string& parent,
                                                 std::string_view component, bool look_up) {
  Child child{0, own_host_name(component), std::string(component), HostType::unknown, {}};
  if (!is_safe_host_name(child.name)) {
    child.error = EINVAL;
    return child;
  }
  // A listing in hand settles the name; else the name as given does whenever it exists (such
  // an entry is its own DOS name), and only then is the directory read.
  if (const DirListing* cached = cached_listing(parent)) {
    // In a folder whose names are all their own DOS names the name as given is the host name,
    // listed or not, so a listing of a large folder, whose archives are opened ahead by host
    // name, needs no index (see settles_by_name). Without the listed type, the open looks at the
    // file first.
    if (!cached->settles_by_name()) {
      if (const std::optional<ListedEntry> entry = cached->find(component))
        take_entry(child, *entry);
    }
    if (look_up) child.info = info_of(parent, child.name);
    return child;
  }
  child.info = info_of(parent, child.name);
  if (child.info->exists || child.info->error != ENOENT) return child;
  if (const std::optional<ListedEntry> entry = listing(parent).find(component)) {
    take_entry(child,
               *entry);  // the entry's DOS name is its own, where the component differs in case
    child.info = info_of(parent, child.name);
  }
  return child;
}

void DirectoryCache::note_listing(const std::string& host_directory, uint32_t index) {
  if (last_known_ != nullptr && !last_known_->listing && last_known_->host == host_directory) {
    last_known_->listing = index;
  }
}

const std::string* DirectoryCache::host_directory(std::string_view dos_directory,
                                                  const DriveMap& drives) {
  if (!last_host_directory_ || dos_directory != last_dos_directory_) {
    const FoundDirectory* recent = recent_directories_.find(dos_directory);
    FoundDirectory found = recent != nullptr ? *recent : FoundDirectory{};
    if (found.host == nullptr) {
      found.host =
          known_host_directory(dos_directory, drives.root_of(dos_directory[0]), found.known);
      if (found.host == nullptr) {
        last_host_directory_.reset();
        last_known_ = nullptr;
        return nullptr;
      }
      // The paths found stay where they are until the drive is forgotten.
      recent_directories_.add(dos_directory, found);
    }
    last_host_directory_ = *found.host;
    last_dos_directory_ = dos_directory;
    last_known_ = found.known;
    // Its listing, when one was read, is the one asked for next: found without the table of
    // listings (a walk of a tree meets each folder's entries there long after it read them).
    if (last_known_ != nullptr && last_known_->listing &&
        *last_known_->listing < listings_.size() && listings_[*last_known_->listing]) {
      last_listing_ = *last_known_->listing;
    }
  }
  return &*last_host_directory_;
}

// The paths found stay known until another diskette is noticed.
const std::string* DirectoryCache::known_host_directory(std::string_view dos_directory,
                                                        const std::optional<std::string>& root,
                                                        KnownDirectory*& known) {
  known = nullptr;
  if (dos_directory.size() == 2) return root ? &*root : nullptr;
  const std::string key(dos_directory);
  if (const auto it = directories_.find(key); it != directories_.end()) {
    known = &it->second;
    return &known->host;
  }
  const size_t last = dos_directory.rfind('\\');
  KnownDirectory* parent_known = nullptr;
  const std::string* parent =
      known_host_directory(dos_directory.substr(0, last), root, parent_known);
  if (parent == nullptr) return nullptr;
  const std::string_view component = dos_directory.substr(last + 1);
  Child child = find_child(*parent, component, false);
  if (child.error != 0) return nullptr;
  // A walk looks up the subfolders of a folder one after another: in a small listing, the index
  // that tells each one's kind costs less than a look at each on the host.
  if (child.listed == HostType::unknown && !child.info) {
    const DirListing* cached = cached_listing(*parent);
    if (cached != nullptr && cached->entry_count() <= kIndexedForFolders) {
      if (const std::optional<ListedEntry> entry = cached->find(component)) {
        take_entry(child, *entry);
      }
    }
  }
  // The listing tells a directory from a link to one; only a link needs a look. A link whose
  // owner is not trusted leads to no directory: the walk that opens it says so.
  const std::string path = join_host_path(*parent, child.name);
  if (child.listed != HostType::directory) {
    const HostInfo info = child.info ? *child.info : info_of(*parent, child.name);
    if (!info.exists || info.kind != HostType::directory) return nullptr;
    if (info.link && directory_handle(path).fd() < 0) return nullptr;
  }
  known = &directories_.emplace(key, KnownDirectory{path, std::nullopt}).first->second;
  return &known->host;
}

void DirectoryCache::remember_directory(std::string dos, std::string host) {
  directories_.emplace(std::move(dos), KnownDirectory{std::move(host), std::nullopt});
}

void DirectoryCache::forget_drive(char drive, const std::string& root) {
  for (auto it = listing_of_.begin(); it != listing_of_.end();) {
    if (!is_within(it->first, root)) {
      ++it;
      continue;
    }
    const uint32_t index = it->second;
    it = listing_of_.erase(it);
    listings_[index].reset();
  }
  last_listing_.reset();
  last_host_directory_.reset();
  recent_listings_.clear();
  recent_directories_.clear();
  last_known_ = nullptr;
  const std::string prefix = std::string(1, drive) + ":";
  std::erase_if(directories_, [&](const auto& item) { return item.first.starts_with(prefix); });
  close_directories_within(root);
}

void DirectoryCache::note_created(const std::string& parent, const std::string& name) {
  if (DirListing* cached = cached_listing(parent)) cached->add(name, HostType::regular);
}

void DirectoryCache::note_removed(const std::string& parent, const std::string& name) {
  if (DirListing* cached = cached_listing(parent)) cached->remove(name);
}

}  // namespace korvelin
