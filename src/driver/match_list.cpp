#include "driver/match_list.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/dos_path.h"

namespace korvelin {

namespace {

constexpr std::string_view kTooLong = "Path too long, not searched: ";

// Entries sorted through a table of their names' first bytes, at most: 16 bytes each, a megabyte
// in all. A larger folder sorts in place, as the list of a hundred thousand archives must stay
// small.
constexpr size_t kKeyedSortMost = 65536;

// Compares the texts x1+x2 and y1+y2 in the DOS order without joining them.
int compare_joined(std::string_view x1, std::string_view x2, std::string_view y1,
                   std::string_view y2) {
  for (;;) {
    if (x1.empty()) std::swap(x1, x2);
    if (y1.empty()) std::swap(y1, y2);
    if (x1.empty() || y1.empty()) return x1.empty() ? (y1.empty() ? 0 : -1) : 1;
    const size_t n = std::min(x1.size(), y1.size());
    const int order = compare_dos_names(x1.substr(0, n), y1.substr(0, n));
    if (order != 0) return order;
    x1.remove_prefix(n);
    y1.remove_prefix(n);
  }
}

int compare_keys(std::string_view path_a, std::string_view name_a, std::string_view path_b,
                 std::string_view name_b) {
  // Entries of one directory share one path text: then only the names differ.
  if (path_a.data() == path_b.data() && path_a.size() == path_b.size()) {
    return compare_dos_names(name_a, name_b);
  }
  return compare_joined(path_a, name_a, path_b, name_b);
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
  std::string text;
  text.reserve(entry.path.size() + entry.name.size());
  text += entry.path;
  text += entry.name.view();
  return text;
}

bool key_not_less(const MatchEntry& a, const MatchEntry& b) {
  return compare_keys(a.path, a.name, b.path, b.name) >= 0;
}

void MatchList::note_path(size_t first, std::string_view path) {
  if (!runs_.empty() && paths_[runs_.back().path] == path) return;
  paths_.emplace_back(path);
  runs_.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(paths_.size() - 1)});
}

void MatchList::take_from(size_t first) {
  size_t count = 0;
  for (size_t at = first; at < names_.end(); at = names_.next(at)) ++count;
  // Room for these entries at once, but still growing by doubling over a whole tree.
  const size_t needed = order_.size() + count;
  if (needed > order_.capacity()) order_.reserve(std::max(needed, 2 * order_.capacity()));
  for (size_t at = first; at < names_.end(); at = names_.next(at)) {
    order_.push_back(static_cast<uint32_t>(at));
  }
}

void MatchList::add(std::string_view path, std::string_view name, uint8_t attributes) {
  const size_t first = names_.end();
  names_.add(cut(name, kNameLimit), attributes);
  note_path(first, path);
  take_from(first);
}

uint32_t MatchList::path_number(uint32_t place) const {
  // Most lists hold the entries of one directory: the last run is the likeliest.
  if (runs_.back().first <= place) return runs_.back().path;
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), place,
                                    [](uint32_t at, const Run& r) { return at < r.first; });
  return std::prev(run)->path;
}

std::string_view MatchList::path_at(uint32_t place) const {
  return paths_[path_number(place)];
}

void MatchList::prefetch(size_t first, size_t end) const {
  end = std::min(end, size());
  // Each entry first, then the name it points to, so that the reads of many overlap.
  for (size_t index = first; index < end; ++index) names_.prefetch_entry(place(index));
  for (size_t index = first; index < end; ++index) names_.prefetch_name(place(index));
}

MatchEntry MatchList::operator[](size_t index) const {
  const uint32_t at = place(index);
  MatchEntry entry;
  entry.path = path_at(at);
  entry.name = names_.name(at);
  entry.attributes = names_.attributes(at);
  return entry;
}

int MatchList::compare(uint32_t a, uint32_t b) const {
  const uint32_t path_a = path_number(a);
  const uint32_t path_b = path_number(b);
  if (path_a == path_b) return compare_dos_names(names_.name(a), names_.name(b));
  return compare_keys(paths_[path_a], names_.name(a), paths_[path_b], names_.name(b));
}

void insert_sorted(MatchList& list, size_t first) {
  if (list.in_place_) {
    list.names_.sort_shared(0, compare_dos_names);
    return;
  }
  // Places grow in the order entries were added, so ordering equal keys by place puts each
  // entry after its equals that came before it. The entries before `first` are in order.
  const auto middle = list.order_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto sort = [&](auto less) {
    std::sort(middle, list.order_.end(), less);
    std::inplace_merge(list.order_.begin(), middle, list.order_.end(), less);
  };
  if (list.runs_.size() == 1) {
    // The entries of one directory: only the names differ.
    const FoundNames& names = list.names_;
    const auto by_name = [&](uint32_t a, uint32_t b) {
      const int order = compare_dos_names(names.name(a), names.name(b));
      return order < 0 || (order == 0 && a < b);
    };
    const auto count = static_cast<size_t>(list.order_.end() - middle);
    if (count > kKeyedSortMost) return sort(by_name);
    // Sorted with the first bytes of each name beside its place: most comparisons of a large
    // folder end there, without a look at the names.
    struct Keyed {
      uint64_t prefix;
      uint32_t place;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    for (auto at = middle; at != list.order_.end(); ++at) {
      keyed.push_back({dos_order_prefix(names.name(*at)), *at});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      return a.prefix != b.prefix ? a.prefix < b.prefix : by_name(a.place, b.place);
    });
    std::transform(keyed.begin(), keyed.end(), middle, [](const Keyed& k) { return k.place; });
    std::inplace_merge(list.order_.begin(), middle, list.order_.end(), by_name);
    return;
  }
  // Entries of many directories (a tree's folders): each entry's text, its directory's path and
  // its name, is laid out once, back to back, so that a comparison reads two texts in a row.
  struct Joined {
    uint32_t at;
    uint32_t size;
    uint32_t place;
  };
  std::string texts;
  std::vector<Joined> joined;
  joined.reserve(static_cast<size_t>(list.order_.end() - middle));
  for (auto at = middle; at != list.order_.end(); ++at) {
    const std::string_view path = list.path_at(*at);
    const std::string_view name = list.names_.name(*at);
    joined.push_back({static_cast<uint32_t>(texts.size()),
                      static_cast<uint32_t>(path.size() + name.size()), *at});
    texts.append(path).append(name);
  }
  const auto text = [&](const Joined& j) { return std::string_view(texts).substr(j.at, j.size); };
  std::sort(joined.begin(), joined.end(), [&](const Joined& a, const Joined& b) {
    const int order = compare_dos_names(text(a), text(b));
    return order < 0 || (order == 0 && a.place < b.place);
  });
  std::transform(joined.begin(), joined.end(), middle, [](const Joined& j) { return j.place; });
  std::inplace_merge(list.order_.begin(), middle, list.order_.end(), [&](uint32_t a, uint32_t b) {
    const int order = list.compare(a, b);
    return order < 0 || (order == 0 && a < b);
  });
}

void collect_matches(Host& host, std::string_view directory, std::string_view pattern, uint8_t mask,
                     bool recursive, MatchList& list) {
  const std::string full = search_directory(host.fs, directory);
  FoundNames& names = list.names_;
  const size_t first = names.end();
  // A search that fails finds nothing, like one in a directory that does not exist.
  std::string search;
  search.reserve(full.size() + pattern.size());
  search.append(full).append(pattern);
  if (host.fs.find_names(search, mask, names) != 0) {
    names.keep_if(first, [](std::string_view, uint8_t) { return false; });
    return;
  }
  std::vector<std::string> pending;
  names.keep_if(first, [&](std::string_view name, uint8_t attributes) {
    if (name == "." || name == ".." || !taken_by(attributes, mask)) return false;
    if (recursive && (attributes & kAttrDirectory) != 0) {
      std::string subdirectory;
      if (!walkable(attributes) || !subdirectory_path(host, full, name, subdirectory)) {
        return false;
      }
      pending.push_back(std::move(subdirectory));
    }
    return true;
  });
  if (names.end() != first) {
    list.note_path(first, full);
    // The one folder of a search that is not of a tree, too large for the table of first bytes.
    const size_t shared = first == 0 && !recursive ? names.shared_count_from(first) : 0;
    if (shared > kKeyedSortMost) {
      list.in_place_ = true;
      list.in_place_count_ = shared;
    } else {
      list.take_from(first);
    }
  }
  std::stable_sort(pending.begin(), pending.end(), [](const std::string& a, const std::string& b) {
    return compare_dos_names(a, b) < 0;
  });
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
    const std::string_view own_path = std::string_view(full).substr(0, full.size() - 1);
    std::vector<DirEntry> found;
    uint8_t attributes = 0;
    if (own_path.size() > 2 && host.fs.search(own_path, kAttrDirectory, found) == 0 &&
        !found.empty()) {
      attributes = found.front().attributes;
    }
    list.add(own_path, "", attributes);
  }
  collect_matches(host, full, pattern, mask, recursive, list);
  insert_sorted(list, 0);
  return list;
}

}  // namespace korvelin
