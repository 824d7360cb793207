#include "host/posix/trusted_links.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "host/posix/fd_guard.h"
#include "host/posix/system_file_text.h"

namespace korvelin {

namespace {

// As many links as the host follows in one path.
constexpr int kLinkLimit = 40;

// The text of the link that `link` (an O_PATH descriptor of it) is.
int link_text(int link, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<size_t>(n));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The names of `path`, "." and empty ones left out.
std::vector<std::string> names_of(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (!name.empty() && name != ".") names.emplace_back(name);
  }
  return names;
}

int walk(int at, std::string_view path, bool follow_last, int& links, FdGuard& out,
         struct stat& seen, std::optional<LinkRefusal>& refused);

// Follows the link `link` (what the host tells of it: `link_seen`), the entry `name` of the folder
// `folder`, to what it leads to, when its owner is trusted. `walked` names it for a refusal.
// `link_seen` is a copy: the caller's `seen` may be the same record.
int follow(int folder, const std::string& name, int link, const struct stat link_seen,
           const std::string& walked, int& links, FdGuard& out, struct stat& seen,
           std::optional<LinkRefusal>& refused) {
  if (++links > kLinkLimit) return ELOOP;
  std::string text;
  if (const int error = link_text(link, text)) return error;
  std::optional<LinkRefusal> inner;
  const int error = walk(folder, text, true, links, out, seen, inner);
  if (error == 0 && link_is_trusted(link_seen, seen)) return 0;
  if (error != 0 && !inner) return error;
  // A link refused inside what this one leads to is named by this one, the link the user met:
  // what it leads to is told as the host finds it (a look only, nothing opened).
  LinkRefusal refusal{.path = walked, .link_owner = link_seen.st_uid};
  struct stat target {};
  if (error == 0) {
    target = seen;
  } else if (::fstatat(folder, name.c_str(), &target, 0) != 0) {
    refusal.target_owner = inner->target_owner;
    refusal.target_folder = inner->target_folder;
    refused = refusal;
    return ELOOP;
  }
  refusal.target_owner = target.st_uid;
  refusal.target_folder = S_ISDIR(target.st_mode);
  refused = refusal;
  out = FdGuard();
  return ELOOP;
}

// Where a walk of `path` from the folder `at` starts: there, or at the root (held in `held`) for
// an absolute path.
int walk_start(int at, std::string_view path, FdGuard& held, int& current, std::string& walked) {
  current = at;
  if (!path.starts_with('/')) return 0;
  held = FdGuard(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (held.fd < 0) return errno;
  current = held.fd;
  walked = "/";
  return 0;
}

// The folder `current` itself, the end of a walk of a path without names.
int hold_itself(int current, FdGuard& out, struct stat& seen) {
  FdGuard same(::openat(current, ".", O_PATH | O_CLOEXEC));
  if (same.fd < 0) return errno;
  if (::fstat(same.fd, &seen) != 0) return errno;
  out = std::move(same);
  return 0;
}

// One step of a walk: the entry `name` of the folder `current`, held as `next` and told of as
// `st`, a link followed to what it leads to when `follow_link`. `walked` gains the name.
int walk_step(int current, const std::string& name, bool follow_link, std::string& walked,
              int& links, FdGuard& next, struct stat& st, std::optional<LinkRefusal>& refused) {
  next = FdGuard(::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (next.fd < 0) return errno;
  if (::fstat(next.fd, &st) != 0) return errno;
  if (!walked.empty() && walked.back() != '/') walked += '/';
  walked += name;
  if (S_ISLNK(st.st_mode) && follow_link) {
    FdGuard target;
    if (const int error = follow(current, name, next.fd, st, walked, links, target, st, refused)) {
      return error;
    }
    next = std::move(target);
  }
  return 0;
}

int walk(int at, std::string_view path, bool follow_last, int& links, FdGuard& out,
         struct stat& seen, std::optional<LinkRefusal>& refused) {
  FdGuard held;
  int current = at;
  std::string walked;
  if (const int error = walk_start(at, path, held, current, walked)) return error;
  const std::vector<std::string> names = names_of(path);
  if (names.empty()) return hold_itself(current, out, seen);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    FdGuard next;
    struct stat st {};
    if (const int error =
            walk_step(current, names[i], !last || follow_last, walked, links, next, st, refused)) {
      return error;
    }
    if (!last && !S_ISDIR(st.st_mode)) return ENOTDIR;
    held = std::move(next);
    current = held.fd;
    if (last) seen = st;
  }
  out = std::move(held);
  return 0;
}

// One call for a path without links: the host refuses any link on the way, and the walk by hand
// is left for a path that holds one (or a host without openat2).
int open_without_links(int at, const std::string& path, uint64_t flags) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
  return fd < 0 ? -errno : static_cast<int>(fd);
}

}  // namespace

bool link_is_trusted(const struct stat& link, const struct stat& target) {
  static const uid_t user = ::geteuid();  // the program never changes its user
  return link.st_uid == user || link.st_uid == 0 || link.st_uid == target.st_uid;
}

int walk_trusted(int at, std::string_view path, bool follow_last, int& fd, struct stat& seen,
                 std::optional<LinkRefusal>& refused) {
  int links = 0;
  FdGuard out;
  refused.reset();
  if (const int error = walk(at, path, follow_last, links, out, seen, refused)) return error;
  fd = out.release();
  return 0;
}

int open_trusted_folder(int at, const std::string& path, int& fd,
                        std::optional<LinkRefusal>& refused) {
  refused.reset();
  fd = open_without_links(at, path, O_RDONLY | O_DIRECTORY);
  if (fd == -EACCES) fd = open_without_links(at, path, O_PATH | O_DIRECTORY);
  if (fd >= 0) return 0;
  const int error = -fd;
  fd = -1;
  // ELOOP: a link on the way; the others: the host cannot take the path in one call.
  if (error != ELOOP && error != ENOSYS && error != ENAMETOOLONG && error != E2BIG &&
      error != EPERM && error != EINVAL) {
    return error;
  }
  FdGuard place;
  struct stat seen {};
  int walked = -1;
  if (const int failed = walk_trusted(at, path, true, walked, seen, refused)) return failed;
  place = FdGuard(walked);
  if (!S_ISDIR(seen.st_mode)) return ENOTDIR;
  FdGuard readable(::openat(place.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.fd < 0 && errno != EACCES) return errno;
  fd = readable.fd >= 0 ? readable.release() : place.release();
  return 0;
}

namespace {

// Where the link `entry` of the folder `current` leads, one link on: `current` becomes the folder
// of its text, walked by the rule, and `entry` the last name of it.
int step_through_link(FdGuard& current, std::string& entry, std::optional<LinkRefusal>& refused) {
  FdGuard link(::openat(current.fd, entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (link.fd < 0) return errno;
  std::string text;
  if (const int error = link_text(link.fd, text)) return error;
  const size_t slash = text.rfind('/');
  std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return ENOTDIR;
  int next = -1;
  struct stat seen {};
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
  if (const int error = walk_trusted(current.fd, directory, true, next, seen, refused)) {
    return error;
  }
  current = FdGuard(next);
  entry = std::move(base);
  return 0;
}

}  // namespace

int find_link_target_place(int at, const std::string& name, int& folder, std::string& final_name,
                           std::optional<LinkRefusal>& refused) {
  // First the whole way with the rule: which file the link leads to.
  int target_fd = -1;
  struct stat target {};
  if (const int error = walk_trusted(at, name, true, target_fd, target, refused)) return error;
  const FdGuard target_held(target_fd);
  // Then the folder of each link's text in turn, to the name that is no link; it must be that
  // file still.
  FdGuard current(::openat(at, ".", O_PATH | O_CLOEXEC));
  if (current.fd < 0) return errno;
  std::string entry = name;
  for (int links = 0; links <= kLinkLimit; ++links) {
    struct stat st {};
    if (::fstatat(current.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) {
      if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) return ESTALE;
      folder = current.release();
      final_name = entry;
      return 0;
    }
    if (const int error = step_through_link(current, entry, refused)) return error;
  }
  return ELOOP;
}

std::string user_name(uint32_t uid) {
  // The host's list of users, read as the static program's own C library would read it.
  const std::string users = system_file_text("/etc/passwd", size_t{1} << 24);
  std::string uid_text = std::to_string(uid);
  for (size_t start = 0; start < users.size();) {
    const size_t end = std::min(users.find('\n', start), users.size());
    const std::string_view line = std::string_view(users).substr(start, end - start);
    start = end + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    const size_t third = second == std::string::npos ? second : line.find(':', second + 1);
    if (third == std::string::npos) continue;
    if (line.substr(second + 1, third - second - 1) == uid_text) {
      return std::string(line.substr(0, first));
    }
  }
  return uid_text;
}

}  // namespace korvelin
