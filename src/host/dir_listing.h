#pragma once
// One host directory as the DOS view sees it: every entry's host name and
// DOS name. Read once per run and kept up to date on the program's own
// creations, erasures and renames. A collection can hold tens of thousands of
// entries in one directory, and every directory of a tree is kept, so the
// names live back to back in one buffer and the indexes hold entry numbers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/name_index.h"

namespace korvelin {

/// What a directory read tells of an entry's type without a stat.
enum class HostType : uint8_t { unknown, regular, directory, link, other };

/// One entry as a directory read gives it.
struct HostName {
  std::string name;
  HostType type = HostType::unknown;
};

/// The entries of a directory read: the names back to back, each closed by a NUL.
struct HostNames {
  std::string bytes;
  std::vector<HostType> types;
};

/// One entry of a listing, as views into it that hold until the listing next changes.
struct ListedEntry {
  std::string_view host;  ///< host name; a NUL follows it
  std::string_view dos;   ///< DOS name, code page 437
  HostType type = HostType::unknown;
};

class DirListing {
 public:
  /// The listing of a directory as read from the host ("." and ".." left out).
  explicit DirListing(HostNames names);
  /// The listing of these entries, which must have different names.
  explicit DirListing(const std::vector<HostName>& names = {});
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;
  DirListing(DirListing&&) = default;
  DirListing& operator=(DirListing&&) = default;

  /// The entry whose DOS name is `dos`.
  [[nodiscard]] std::optional<ListedEntry> find(std::string_view dos) const;
  /// The entry with host name `host`.
  [[nodiscard]] std::optional<ListedEntry> entry(std::string_view host);
  /// How many entries there have been, those the program took away among them.
  [[nodiscard]] size_t size() const { return slots_.size(); }
  /// Entry number `index`; nullopt when the program erased or renamed it away.
  [[nodiscard]] std::optional<ListedEntry> at(size_t index) const;
  /// Adds an entry the program made; it gets its DOS form or else the next free alias.
  void add(std::string_view host, HostType type);
  /// Drops the entry with host name `host`, if there is one.
  void remove(std::string_view host);

 private:
  /// Where an entry's names lie in `names_`; the DOS name is the host name's bytes when equal.
  struct Slot {
    uint32_t host = 0;
    uint32_t dos = 0;
    uint32_t host_size : 24 = 0;
    uint32_t dos_size : 4 = 0;  // 0 while an entry still waits for its name
    HostType type : 3 = HostType::unknown;
    bool gone : 1 = false;
  };
  static_assert(sizeof(Slot) == 12, "a listing entry costs 12 bytes besides its names");
  [[nodiscard]] std::string_view host_of(const Slot& slot) const;
  [[nodiscard]] std::string_view dos_of(const Slot& slot) const;
  [[nodiscard]] ListedEntry view(const Slot& slot) const;
  void read_slots(const std::vector<HostType>& types);
  void name_entries();
  void give_aliases(std::vector<uint32_t>& need_alias);
  [[nodiscard]] std::string free_alias(const AliasStem& stem, int& n) const;
  void set_dos(Slot& slot, std::string_view dos);
  [[nodiscard]] std::optional<uint32_t> lookup(const NameIndex& index, std::string_view key,
                                               bool by_dos) const;
  void insert(NameIndex& index, uint32_t entry, bool by_dos);
  void rebuild(NameIndex& index, bool by_dos);
  /// The name entry `entry` is filed under, nullopt when it is left out of the index.
  [[nodiscard]] std::optional<std::string_view> indexed_name(uint32_t entry, bool by_dos) const;
  void index_hosts();

  std::string names_;
  std::vector<Slot> slots_;
  NameIndex by_dos_;   // present entries that have a DOS name
  NameIndex by_host_;  // present entries, made on first need
  std::map<AliasStem, int> next_number_;
};

}  // namespace korvelin
