#include "driver/match_list.h"

#include <algorithm>

#include "host/dos_path.h"

namespace korvelin {

namespace {

constexpr std::string_view kTooLong = "Path too long, not searched: ";

// Compares the texts x1+x2 and y1+y2 as unsigned bytes (std::char_traits<char> compares chars
// as unsigned), the shorter first when one begins the other, without joining them.
int compare_joined(std::string_view x1, std::string_view x2, std::string_view y1,
                   std::string_view y2) {
  for (;;) {
    if (x1.empty()) std::swap(x1, x2);
    if (y1.empty()) std::swap(y1, y2);
    if (x1.empty() || y1.empty()) return x1.empty() ? (y1.empty() ? 0 : -1) : 1;
    const size_t n = std::min(x1.size(), y1.size());
    const int order = x1.substr(0, n).compare(y1.substr(0, n));
    if (order != 0) return order;
    x1.remove_prefix(n);
    y1.remove_prefix(n);
  }
}

int compare_keys(const MatchEntry& a, const MatchEntry& b) {
  // Entries of one directory share one path text: then only the names differ.
  if (a.path.data() == b.path.data() && a.path.size() == b.path.size()) {
    return a.name.view().compare(b.name.view());
  }
  return compare_joined(a.path, a.name, b.path, b.name);
}

bool key_less(const MatchEntry& a, const MatchEntry& b) {
  return compare_keys(a, b) < 0;
}

// An entry is taken when it shares a bit with the mask, or when it has no attribute at all and
// the mask is not the directory mask alone: so mask 16 keeps only directories.
bool taken_by(uint8_t attributes, uint8_t mask) {
  return (attributes & mask) != 0 || (attributes == 0 && mask != kAttrDirectory);
}

// A directory path ending in a backslash; paths that already start at a drive's root are kept.
std::string search_directory(FileSystem& fs, std::string_view directory) {
  std::string full(directory);
  if (full.empty() || full.back() != '\\') full += '\\';
  const bool rooted = full.size() >= 3 && full[1] == ':' && full[2] == '\\';
  return rooted ? full : expand_path(fs, full);
}

// The subdirectory `name` of `directory`, or nothing when its path would not fit the limit of a
// directory: it is then left out, and one line says so, since a cut path names another place.
bool subdirectory_path(Host& host, std::string_view directory, std::string_view name,
                       std::string& path) {
  path = std::string(directory) + std::string(name);
  if (path.size() + 1 <= kDirectoryLimit) return true;
  host.out.write(kTooLong);
  host.out.line(cut(path + "\\", kDirectoryLimit));
  return false;
}

// Hidden and system directories are never walked into; the host reports a symbolic link to a
// directory as system, so the walk never follows a link.
bool walkable(uint8_t attributes) {
  return (attributes & kAttrDirectory) != 0 && (attributes & (kAttrHidden | kAttrSystem)) == 0;
}

}  // namespace

std::string full_name(const MatchEntry& entry) {
  std::string text(entry.path);
  text += entry.name.view();
  return text;
}

bool key_not_less(const MatchEntry& a, const MatchEntry& b) {
  return compare_keys(a, b) >= 0;
}

void fill_match_entry(MatchEntry& entry, const DirEntry& found) {
  entry.name.assign(cut(found.name, kNameLimit));
  entry.attributes = found.attributes;
  entry.date_time = found.date_time;
  entry.size = found.size;
}

void insert_sorted(MatchList& list, size_t first) {
  // A stable sort of the newcomers and a stable merge after the entries already there give the
  // order of inserting them one by one, each after its equals, in n log n.
  const auto middle = list.entries.begin() + static_cast<std::ptrdiff_t>(first);
  std::stable_sort(middle, list.entries.end(), key_less);
  std::inplace_merge(list.entries.begin(), middle, list.entries.end(), key_less);
}

void collect_matches(Host& host, std::string_view directory, std::string_view pattern, uint8_t mask,
                     bool recursive, MatchList& list) {
  const std::string full = search_directory(host.fs, directory);
  std::vector<DirEntry> found;
  // A search that fails finds nothing, like one in a directory that does not exist.
  if (host.fs.search(full + std::string(pattern), mask, found) != 0) return;
  std::string_view path;
  std::vector<std::string> pending;
  // Room for this directory's entries at once, but still growing by doubling over a whole tree.
  const size_t needed = list.entries.size() + found.size();
  if (needed > list.entries.capacity()) {
    list.entries.reserve(std::max(needed, 2 * list.entries.capacity()));
  }
  for (const DirEntry& item : found) {
    if (item.name == "." || item.name == ".." || !taken_by(item.attributes, mask)) continue;
    if (recursive && (item.attributes & kAttrDirectory) != 0) {
      std::string subdirectory;
      if (!walkable(item.attributes) || !subdirectory_path(host, full, item.name, subdirectory)) {
        continue;
      }
      pending.push_back(std::move(subdirectory));
    }
    if (path.empty()) path = list.keep_path(full);
    MatchEntry& entry = list.entries.emplace_back();
    entry.path = path;
    fill_match_entry(entry, item);
  }
  std::vector<DirEntry>().swap(found);  // one directory's results at a time
  std::stable_sort(pending.begin(), pending.end());
  for (const std::string& subdirectory : pending) {
    collect_matches(host, subdirectory, pattern, mask, recursive, list);
  }
}

MatchList build_match_list(Host& host, std::string_view directory, std::string_view pattern,
                           uint8_t mask, bool recursive) {
  MatchList list;
  const std::string full = search_directory(host.fs, directory);
  if (recursive) {
    // The directory's own entry: its path without the final backslash ("C:" for a root) and an
    // empty name, so that path, name and a backslash give the directory back.
    MatchEntry& own = list.entries.emplace_back();
    own.path = list.keep_path(std::string_view(full).substr(0, full.size() - 1));
    std::vector<DirEntry> found;
    if (own.path.size() > 2 && host.fs.search(own.path, kAttrDirectory, found) == 0 &&
        !found.empty()) {
      fill_match_entry(own, found.front());
      own.name.assign("");
    }
  }
  collect_matches(host, full, pattern, mask, recursive, list);
  insert_sorted(list, 0);
  return list;
}

}  // namespace korvelin
