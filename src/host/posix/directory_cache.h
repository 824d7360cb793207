#pragma once
// What the program has learnt of host directories during a run: each directory's listing (its
// entries by host and DOS name), the host path of each DOS directory, and the few directories
// it works in lately, kept open. Kept until another diskette is noticed in the drive.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dir_listing.h"
#include "host/posix/drive_map.h"
#include "host/posix/host_calls.h"

namespace korvelin {

class DirectoryCache {
 public:
  /// An entry of a directory, found by its DOS name or taken literally.
  struct Child {
    int error = 0;                        ///< not 0 when the name can stand for nothing
    std::string name;                     ///< host name
    std::string dos;                      ///< DOS name
    HostType listed = HostType::unknown;  ///< its type in the directory's listing
    std::optional<HostInfo> info;         ///< what the host tells of it, when asked
  };

  /// The listing of a host directory, read on first need.
  [[nodiscard]] DirListing& listing(const std::string& host_directory);
  /// The listing of a host directory when it has been read, else nullptr.
  [[nodiscard]] DirListing* cached_listing(const std::string& host_directory);
  /// The host directory opened, for lookups relative to it; fd() < 0 when it cannot be.
  [[nodiscard]] DirectoryHandle& directory_handle(const std::string& host_directory);
  /// What the host tells of entry `name` of directory `parent`.
  [[nodiscard]] HostInfo info_of(const std::string& parent, const std::string& name);
  /// The host name that the DOS name `component` stands for in `parent` when that needs no
  /// lookup: in a folder read whose names are all their own DOS names, the same bytes (whether
  /// the entry is there is then for the host to tell). Counts no lookup (see find_child).
  [[nodiscard]] std::optional<std::string> name_by_itself(const std::string& parent,
                                                          std::string_view component);
  /// The entry of `parent` that the DOS name `component` stands for.
  [[nodiscard]] Child find_child(const std::string& parent, std::string_view component,
                                 bool look_up);
  /// The host path of a DOS directory ("C:" or "C:\ARCS") through the drive map, or nullptr
  /// when it names none. The path holds until the next call.
  [[nodiscard]] const std::string* host_directory(std::string_view dos_directory,
                                                  const DriveMap& drives);
  /// Records that the DOS directory `dos` is the host directory `host`.
  void remember_directory(std::string dos, std::string host);

  /// Closes the directories kept open at or below `host_path`.
  void close_directories_within(const std::string& host_path);
  /// Forgets everything learnt of `drive`, whose host directory is `root`.
  void forget_drive(char drive, const std::string& root);
  /// Keeps a listing read before up to date with a file the program made.
  void note_created(const std::string& parent, const std::string& name);
  /// Keeps a listing read before up to date with an entry the program took away.
  void note_removed(const std::string& parent, const std::string& name);
  /// The links that kept directories from being opened since the last call, each with the host
  /// folder its walk began in.
  [[nodiscard]] std::vector<std::pair<std::string, LinkRefusal>> take_refusals() {
    return std::exchange(refusals_, {});
  }

 private:
  /// A directory that names were looked up in lately, kept open.
  struct OpenDirectory {
    std::string host;  ///< its host path, empty for none
    DirectoryHandle handle;
    uint64_t used = 0;  ///< when it was last worked in: the one used longest ago goes first
  };
  /// A directory's listing with its host path.
  struct CachedListing {
    std::string host;
    DirListing listing;
  };

  /// What the program knows of a DOS directory below a drive's root.
  struct KnownDirectory {
    std::string host;                 ///< its host path
    std::optional<uint32_t> listing;  ///< the place of its listing, once one was read
  };
  /// The host path of `dos_directory`, and (`known`) its entry; none for a drive's root.
  [[nodiscard]] const std::string* known_host_directory(std::string_view dos_directory,
                                                        const std::optional<std::string>& root,
                                                        KnownDirectory*& known);
  /// Notes that the listing at `index` is that of `host_directory`: when that is the DOS
  /// directory looked up last, the next lookup of it finds its listing without the table.
  void note_listing(const std::string& host_directory, uint32_t index);

  /// A few lookups made lately, beside the tables: a walk of a tree turns to the same few folders
  /// again and again (the one searched and those read ahead of it), and a look here touches no
  /// table and hashes no path.
  template <typename Value>
  struct RecentLookups {
    static constexpr size_t kSize = 8;
    std::array<std::string, kSize> keys;
    std::array<Value, kSize> values{};
    std::array<bool, kSize> held{};
    size_t next = 0;

    [[nodiscard]] const Value* find(std::string_view key) const {
      for (size_t i = 0; i < kSize; ++i) {
        if (held[i] && keys[i] == key) return &values[i];
      }
      return nullptr;
    }
    void add(std::string_view key, Value value) {
      keys[next].assign(key);
      values[next] = value;
      held[next] = true;
      next = (next + 1) % kSize;
    }
    void clear() { held = {}; }
  };

  // Each listing stays where it is until its drive is forgotten (its slot is then empty), found
  // by host path; the keys are views of the listings' own paths.
  std::vector<std::unique_ptr<CachedListing>> listings_;
  std::unordered_map<std::string_view, uint32_t> listing_of_;
  std::unordered_map<std::string, KnownDirectory> directories_;  // by DOS directory
  // The last few directories worked in: a walk of a tree goes from a directory to its
  // subdirectories and back, opening each below its parent. They stay in their places.
  std::array<OpenDirectory, 4> open_directories_;
  uint64_t uses_ = 0;
  // The listing and the DOS directory looked up last: a run of opens in one directory finds both
  // without hashing the paths again.
  std::optional<uint32_t> last_listing_;
  std::string last_dos_directory_;
  std::optional<std::string> last_host_directory_;
  RecentLookups<uint32_t> recent_listings_;  // host path to listing
  struct FoundDirectory {
    const std::string* host = nullptr;
    KnownDirectory* known = nullptr;
  };
  RecentLookups<FoundDirectory> recent_directories_;  // by DOS directory
  KnownDirectory* last_known_ = nullptr;              // of the DOS directory looked up last
  std::vector<std::pair<std::string, LinkRefusal>> refusals_;
};

}  // namespace korvelin
