#include "host/posix/warm_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace korvelin {

namespace {

// A separator sorts before every other byte, so that a folder's subtree comes before a sibling
// whose name merely begins with the folder's; letters compare as the DOS names do.
unsigned char walk_key(char c) {
  if (c == '/') return 0;
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  return static_cast<unsigned char>(c);
}

size_t depth_of(std::string_view folder) {
  return 1 + static_cast<size_t>(std::count(folder.begin(), folder.end(), '/'));
}

}  // namespace

bool WalkOrder::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return walk_key(x) < walk_key(y); });
}

std::vector<std::string> warm_directory(int root, const std::string& folder) {
  // Every component below the top is taken as it is now, not as the listing showed it: a folder
  // replaced by a link since is refused, wherever it lies on the way.
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const DirectoryHandle opened(
      static_cast<int>(::syscall(SYS_openat2, root, folder.c_str(), &how, sizeof how)), 0);
  std::vector<std::string> below;
  if (opened.fd() < 0) return below;
  alignas(dirent64) char buffer[32768];
  for (ssize_t got; (got = ::getdents64(opened.fd(), buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      // Hidden folders (and "." and "..") are never walked into, nor links; a folder whose kind
      // the read does not tell is left to the walk.
      if (entry->d_type != DT_DIR || entry->d_name[0] == '.') continue;
      below.push_back(folder + "/" + entry->d_name);
    }
  }
  return below;
}

long blocks_read_by_this_thread() {
  rusage usage{};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_inblock;
}

void FolderQueue::add(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (depth_of(folder) > kDepth) continue;
    waiting.insert(folder);
    if (waiting.size() > kLimit) waiting.erase(std::prev(waiting.end()));
  }
}

std::string FolderQueue::take() {
  return std::move(waiting.extract(waiting.begin()).value());
}

DirectoryHandle open_tree_top(const std::string& root) {
  return DirectoryHandle(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
}

}  // namespace korvelin
