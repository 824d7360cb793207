#include "host/posix/warm_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace korvelin {

namespace {

size_t depth_of(std::string_view folder) {
  return 1 + static_cast<size_t>(std::count(folder.begin(), folder.end(), '/'));
}

}  // namespace

// Per component its DOS order key and its name, each followed by a NUL, which sorts before every
// byte of a name or key: a folder's subtree thus comes before a sibling whose name merely begins
// with the folder's, as the walk, which goes into the folders of one directory one after
// another, reads them; and two names of one key keep their own places, each with its subtree.
std::string walk_key(std::string_view folder) {
  std::string key;
  key.reserve(2 * folder.size() + 2);
  for (;;) {
    const size_t slash = folder.find('/');
    const std::string_view name = folder.substr(0, slash);
    key += dos_order_key(name);
    key += '\0';
    key += name;
    if (slash == std::string_view::npos) return key;
    key += '\0';
    folder.remove_prefix(slash + 1);
  }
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
    waiting.insert({walk_key(folder), folder});
    if (waiting.size() > kLimit) waiting.erase(std::prev(waiting.end()));
  }
}

std::string FolderQueue::take() {
  return std::move(waiting.extract(waiting.begin()).value().path);
}

// As the program's own walk opens it: a link on the way only when its owner is trusted.
DirectoryHandle open_tree_top(const std::string& root) {
  int fd = -1;
  std::optional<LinkRefusal> refused;
  const int error = open_trusted_folder(AT_FDCWD, root, fd, refused);
  return DirectoryHandle(fd, error);
}

}  // namespace korvelin
