#pragma once
// One host directory as the DOS view sees it: every entry's host name and
// DOS name. Read once per run and kept up to date on the program's own
// creations, erasures and renames.

#include <cstdint>
#include <deque>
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
  std::string host;  ///< host name
  std::string dos;   ///< DOS name, code page 437
  HostType type = HostType::unknown;
  bool gone = false;  ///< erased or renamed away by the program
};

class DirListing {
 public:
  /// The listing of a directory as read from the host ("." and ".." left out).
  explicit DirListing(std::vector<HostName> names = {});
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;
  DirListing(DirListing&&) = default;

  /// The host name of the entry whose DOS name is `dos`, or nullptr.
  [[nodiscard]] const std::string* find(std::string_view dos) const;
  /// The entry with host name `host`, or nullptr.
  [[nodiscard]] const ListedEntry* entry(std::string_view host);
  /// Every entry, in no particular order; skip those that are `gone`.
  [[nodiscard]] const std::deque<ListedEntry>& entries() const { return entries_; }
  /// Adds an entry the program made; it gets its DOS form or else the next free alias.
  void add(const std::string& host, HostType type);
  /// Drops the entry with host name `host`, if there is one.
  void remove(std::string_view host);

 private:
  void index_hosts();

  // A deque keeps its elements in place, so the views in the indexes stay good.
  std::deque<ListedEntry> entries_;
  std::unordered_map<std::string_view, uint32_t> by_dos_;
  std::unordered_map<std::string_view, uint32_t> by_host_;  // made on first need
  bool hosts_indexed_ = false;
  std::map<AliasStem, int> next_number_;
};

}  // namespace korvelin
