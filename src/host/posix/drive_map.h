#pragma once
// Which host directory each DOS drive stands for, from KORVELIN_DRIVE_<LETTER>, with each
// drive's volume label and the medium in it, and the current drive and directory.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin {

/// True when `path` is `root` or lies below it, by whole components.
[[nodiscard]] bool is_within(std::string_view path, std::string_view root);

class DriveMap {
 public:
  /// Maps the drives from the environment (C: is / when its variable is not set).
  DriveMap();

  /// The host directory of a drive letter, without a final slash; nullopt when it is not mapped.
  [[nodiscard]] const std::optional<std::string>& root_of(char drive) const;
  /// The drive's volume label, from KORVELIN_LABEL_<LETTER> or else the host; looked up once.
  [[nodiscard]] const std::optional<std::string>& label(char drive);
  /// Records whether the drive's directory can be reached now; true when the medium in it
  /// changed since it was last seen, and its label is then looked up again.
  [[nodiscard]] bool notice_medium(char drive, bool present);

  [[nodiscard]] char current_drive() const { return current_drive_; }
  /// The current directory of the current drive; the root of any other.
  [[nodiscard]] std::string current_directory(char drive) const;
  /// Makes `directory` ("C:\" or "C:\ARCS") on `drive` the current one.
  void set_current(char drive, std::string directory);

 private:
  [[nodiscard]] uint64_t medium_of(char drive) const;

  std::array<std::optional<std::string>, 26> roots_;
  std::array<std::optional<std::optional<std::string>>, 26> labels_;  // looked up on first need
  std::array<uint64_t, 26> media_{};  // device of each drive's directory, 0 when absent
  char current_drive_ = 'C';
  std::string current_directory_ = "C:\\";
};

}  // namespace korvelin
