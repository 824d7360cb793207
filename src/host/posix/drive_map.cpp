/*
 * Reads each drive's host directory from the environment once, at construction, and notes the
 * device it lies on to recognise its medium. Labels are looked up on first need and kept until
 * notice_medium sees that device change. The current drive and directory are replaced together by
 * set_current.
 */
#include "host/posix/drive_map.h"

#include "host/dos_values.h"
#include "host/posix/host_calls.h"

namespace korvelin {

namespace {

// A drive's host directory from its variable: without a final slash, its real path when it has
// one, so that the working directory can be compared with it.
std::optional<std::string> drive_root(char letter) {
  std::optional<std::string> value = environment_value(std::string("KORVELIN_DRIVE_") + letter);
  if (!value && letter == 'C') value = "/";
  if (!value || value->empty()) return std::nullopt;
  if (std::optional<std::string> real = real_path(*value)) return real;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

}  // namespace

bool is_within(std::string_view path, std::string_view root) {
  // The test below wants a slash right after the root: for / and /home it would find h at index 1
  // and fail.
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

DriveMap::DriveMap() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    roots_[letter - 'A'] = drive_root(letter);
    if (roots_[letter - 'A']) media_[letter - 'A'] = medium_of(letter);
  }
}

const std::optional<std::string>& DriveMap::root_of(char drive) const {
  static const std::optional<std::string> kNone;
  if (drive < 'A' || drive > 'Z') return kNone;
  return roots_[drive - 'A'];
}

const std::optional<std::string>& DriveMap::label(char drive) {
  // The outer optional tells whether the label was looked up, the inner whether there is one, so a
  // drive without a label is not looked up again.
  std::optional<std::optional<std::string>>& cached = labels_[drive - 'A'];
  if (cached) return *cached;
  const std::optional<std::string> given =
      environment_value(std::string("KORVELIN_LABEL_") + drive);
  const std::optional<std::string>& root = root_of(drive);
  if (given) {
    cached = volume_label(*given);
  } else if (root) {
    cached = volume_label(file_system_label(*root));
  } else {
    cached = std::optional<std::string>();
  }
  return *cached;
}

// The drive must be mapped, since its root is dereferenced.
uint64_t DriveMap::medium_of(char drive) const {
  const HostInfo info = host_info(*root_of(drive));
  return info.exists ? info.device : 0;
}

bool DriveMap::notice_medium(char drive, bool present) {
  // An absent medium counts as 0: device 5 taken out and put back, with a call after each, gives
  // two changes, 5 to 0 and 0 to 5.
  const uint64_t medium = present ? medium_of(drive) : 0;
  uint64_t& seen = media_[drive - 'A'];
  if (medium == seen) return false;
  seen = medium;
  labels_[drive - 'A'].reset();
  return true;
}

std::string DriveMap::current_directory(char drive) const {
  if (drive == current_drive_) return current_directory_;
  return std::string(1, drive) + ":\\";
}

void DriveMap::set_current(char drive, std::string directory) {
  current_drive_ = drive;
  current_directory_ = std::move(directory);
}

}  // namespace korvelin
