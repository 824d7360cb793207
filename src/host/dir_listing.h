#pragma once
// One host directory as the DOS view sees it: every entry's host name and
// DOS name. Read once per run and kept up to date on the program's own
// creations, erasures and renames.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dos_names.h"

namespace korvelin {

/// What a directory read tells of an entry's type without a stat.
enum class HostType : uint8_t { unknown, regular, directory, link, other };

/// One entry as a directory read gives it.
struct HostName {
  std::string name;
  HostType type = HostType::unknown;
};

/// One entry of a listing.
struct ListedEntry {
  std::string dos;  ///< DOS name, code page 437
  HostType type = HostType::unknown;
};

class DirListing {
 public:
  /// The listing of a directory read from the host ("." and ".." left out).
  explicit DirListing(std::vector<HostName> names = {});

  /// The host name of the entry whose DOS name is `dos`, or nullptr.
  [[nodiscard]] const std::string* find(std::string_view dos) const;
  /// The DOS name of the entry with host name `host`, or nullptr.
  [[nodiscard]] const ListedEntry* entry(std::string_view host) const;
  /// Every entry by host name, in byte order.
  [[nodiscard]] const std::map<std::string, ListedEntry, std::less<>>& entries() const {
    return entries_;
  }
  /// Adds an entry the program made; it gets its DOS form or else the next free alias.
  void add(const std::string& host, HostType type);
  /// Drops the entry with host name `host`, if there is one.
  void remove(std::string_view host);

 private:
  std::map<std::string, ListedEntry, std::less<>> entries_;
  std::unordered_map<std::string, std::string> by_dos_;
  std::map<AliasStem, int> next_number_;
};

}  // namespace korvelin
