#pragma once
// One host directory as the DOS view sees it: every entry's host name and
// DOS name. Read once per run and kept up to date on the program's own
// creations, erasures and renames. A collection can hold tens of thousands of
// entries in one directory, and every directory of a tree is kept, so the
// entries live back to back in one buffer and the indexes hold their places.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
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

/// Appends an entry to `bytes` laid out as in HostNames.
inline void append_host_entry(std::string& bytes, std::string_view name, HostType type) {
  bytes += static_cast<char>(type);
  bytes += static_cast<char>(std::min<size_t>(name.size(), 255));
  bytes += name;
  bytes += '\0';
}

/// The entries of a directory read, back to back: per entry its type byte, a byte of its length
/// (255 for 255 or more), its name and a NUL. A listing takes this buffer over as it is when
/// every name is its own DOS name in its bytes (is_own_dos_name_bytes).
struct HostNames {
  std::string bytes;
  void add(std::string_view name, HostType type) { append_host_entry(bytes, name, type); }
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
  /// True when every entry's DOS name is its host name in the same bytes (no alias, no case to
  /// fold, nothing above ASCII), so that a DOS name names the host entry of its own host name
  /// (own_host_name), listed or not.
  [[nodiscard]] bool names_are_own_dos_names() const { return own_names_; }
  /// Whether the index of DOS names has been made: a listing of names that are their own DOS
  /// names makes it on its first find or addition only, as a large folder that is listed needs
  /// none.
  [[nodiscard]] bool dos_indexed() const { return !by_dos_.empty(); }
  /// Counts a lookup of a DOS name and tells whether it may take the name as the host name
  /// without find(): in a listing of names that are their own DOS names with no index yet, until
  /// lookups come often (an eighth of its entries, at least kLookupsBeforeIndex: a job over every
  /// file of the folder), when the index is made after all.
  [[nodiscard]] bool settles_by_name() const;
  static constexpr size_t kLookupsBeforeIndex = 64;
  /// The entry with host name `host`.
  [[nodiscard]] std::optional<ListedEntry> entry(std::string_view host);
  /// How many entries there have been, those the program took away among them. (Not a bound
  /// for at(): entries are walked by place, see next().)
  [[nodiscard]] size_t entry_count() const { return count_; }
  /// Entries are known by their places: the first lies at 0, the one after `place` at
  /// next(place), and end() lies past the last.
  [[nodiscard]] size_t end() const { return names_->size(); }
  [[nodiscard]] size_t next(size_t place) const;
  /// At least the bytes of every host name with its NUL: room enough for a list of them.
  [[nodiscard]] size_t host_bytes() const { return names_->size(); }
  /// The buffer that entries' views point into, to hold their names without a copy. The bytes at
  /// each place stay as they are for as long as it lives; the program's own additions go after
  /// them and may move the whole buffer, so a holder keeps places in it, not pointers.
  [[nodiscard]] std::shared_ptr<const std::string> shared_names() const { return names_; }
  /// The entry at `place` (0 or a place next() gave); nullopt when the program erased or
  /// renamed it away.
  [[nodiscard]] std::optional<ListedEntry> at(size_t place) const;
  /// next() and at() over a buffer that shared_names() gave, as it stood then: what another
  /// thread that holds the buffer may walk without the listing, while the program changes none.
  [[nodiscard]] static size_t next_in(const std::string& names, size_t place);
  [[nodiscard]] static std::optional<ListedEntry> at_in(const std::string& names, size_t place);
  /// Adds an entry the program made; it gets its DOS form or else the next free alias.
  void add(std::string_view host, HostType type);
  /// Drops the entry with host name `host`, if there is one.
  void remove(std::string_view host);

 private:
  // An entry lies in `names_` as in HostNames, its type byte being a mark of more bits; when its
  // DOS name is not the host name's bytes, a length byte and room for 12 bytes of DOS name
  // follow. An entry is known by the place of its mark.
  static constexpr uint8_t kTypeBits = 0x07;
  static constexpr uint8_t kGone = 0x08;
  static constexpr uint8_t kDosAfter = 0x10;  // the DOS name follows the host name
  static constexpr size_t kDosRoom = 12;

  [[nodiscard]] uint8_t mark(uint32_t entry) const;
  [[nodiscard]] std::string_view host_of(uint32_t entry) const;
  [[nodiscard]] std::string_view dos_of(uint32_t entry) const;
  [[nodiscard]] ListedEntry view(uint32_t entry) const;
  [[nodiscard]] static ListedEntry view_in(const std::string& names, size_t entry);
  /// Takes the entries read; false when every one of them is its own DOS name.
  [[nodiscard]] bool read_entries(HostNames names);
  void append(std::string_view host, HostType type, bool dos_after);
  void name_entries(bool some_not_own);
  void give_aliases(std::vector<uint32_t>& need_alias);
  [[nodiscard]] std::string free_alias(const AliasStem& stem, int& n) const;
  void set_dos(uint32_t entry, std::string_view dos);
  [[nodiscard]] std::optional<uint32_t> lookup(const NameIndex& index, std::string_view key,
                                               bool by_dos) const;
  void insert(NameIndex& index, uint32_t entry, bool by_dos);
  void rebuild(NameIndex& index, bool by_dos) const;
  void index_dos() const;
  /// The name entry `entry` is filed under, nullopt when it is left out of the index.
  [[nodiscard]] std::optional<std::string_view> indexed_name(uint32_t entry, bool by_dos) const;
  void index_hosts();

  std::shared_ptr<std::string> names_ = std::make_shared<std::string>();
  size_t count_ = 0;
  bool own_names_ = false;              // every entry is its own DOS name in its bytes
  mutable NameIndex by_dos_;            // present entries that have a DOS name, made on first need
  mutable size_t lookups_by_name_ = 0;  // see settles_by_name
  NameIndex by_host_;                   // present entries, made on first need
  std::map<AliasStem, int> next_number_;
};

}  // namespace korvelin
