#include "host/dir_listing.h"

#include <algorithm>
#include <cassert>

namespace korvelin {

namespace {

// The host name of the entry that starts at `at`. A length byte of 255 tells only that the name
// is that long or longer: it is then measured to its NUL.
std::string_view host_at(const std::string& buffer, size_t at) {
  const auto size = static_cast<uint8_t>(buffer[at + 1]);
  const char* name = buffer.data() + at + 2;
  return size < 255 ? std::string_view(name, size) : std::string_view(name);
}

// Where the entry that starts at `at`, with host name `host`, goes on.
size_t after_host(size_t at, std::string_view host) {
  return at + 2 + host.size() + 1;
}

HostNames host_names_of(const std::vector<HostName>& names) {
  HostNames read;
  for (const HostName& name : names) read.add(name.name, name.type);
  return read;
}

}  // namespace

DirListing::DirListing(HostNames names) {
  const bool some_not_own = read_entries(std::move(names));
  own_names_ = !some_not_own;
  name_entries(some_not_own);
}

DirListing::DirListing(const std::vector<HostName>& names) : DirListing(host_names_of(names)) {}

inline uint8_t DirListing::mark(uint32_t entry) const {
  return static_cast<uint8_t>((*names_)[entry]);
}

inline std::string_view DirListing::host_of(uint32_t entry) const {
  return host_at(*names_, entry);
}

inline std::string_view DirListing::dos_of(uint32_t entry) const {
  return view_in(*names_, entry).dos;
}

ListedEntry DirListing::view_in(const std::string& names, size_t entry) {
  const auto mark = static_cast<uint8_t>(names[entry]);
  const std::string_view host = host_at(names, entry);
  std::string_view dos = host;
  if ((mark & kDosAfter) != 0) {
    const size_t room = after_host(entry, host);
    dos = std::string_view(names).substr(room + 1, static_cast<uint8_t>(names[room]));
  }
  return {host, dos, static_cast<HostType>(mark & kTypeBits)};
}

ListedEntry DirListing::view(uint32_t entry) const {
  return view_in(*names_, entry);
}

// Most folders hold only names that are their own DOS names in their bytes: the buffer read is
// then kept as it is, its type bytes as the marks. Otherwise the entries are laid out again, with
// room for the DOS names of those that need it, and each gets its valid DOS form there when it has
// one.
bool DirListing::read_entries(HostNames names) {
  const std::string& read = names.bytes;
  size_t count = 0;
  size_t rooms = 0;
  for (size_t at = 0; at < read.size(); ++count) {
    const std::string_view host = host_at(read, at);
    if (!is_own_dos_name_bytes(host)) ++rooms;
    at = after_host(at, host);
  }
  if (rooms == 0) {
    *names_ = std::move(names.bytes);
    count_ = count;
    return false;
  }
  names_->reserve(read.size() + rooms * (1 + kDosRoom));
  for (size_t at = 0; at < read.size();) {
    const std::string_view host = host_at(read, at);
    const auto entry = static_cast<uint32_t>(names_->size());
    // An entry that is its own DOS name in its bytes holds its DOS name in them already.
    const bool own = is_own_dos_name_bytes(host);
    append(host, static_cast<HostType>(read[at]), !own);
    const std::optional<std::string> form = own ? std::nullopt : valid_dos_form(host);
    if (form) set_dos(entry, *form);
    at = after_host(at, host);
  }
  return true;
}

void DirListing::append(std::string_view host, HostType type, bool dos_after) {
  ++count_;
  const size_t at = names_->size();
  append_host_entry(*names_, host, type);
  if (!dos_after) return;
  (*names_)[at] = static_cast<char>((*names_)[at] | kDosAfter);
  names_->append(1 + kDosRoom, '\0');
}

// Every entry keeps its valid DOS form when no other entry has it, or when it is its own DOS name;
// the others get aliases. Entries that are all their own DOS names share none. Of forms that
// collide, the one kept is the name's own also beyond ASCII: "PROG.α01", as the program makes
// it, keeps PROG.α01 beside a "prog.α01".
void DirListing::name_entries(bool some_not_own) {
  if (!some_not_own) return;
  rebuild(by_dos_, true);
  std::vector<uint32_t> need_alias;
  for (uint32_t index = 0; index < end(); index = next(index)) {
    const std::string_view dos = dos_of(index);
    const bool shared = !dos.empty() && by_dos_.find(dos, [&](uint32_t other) {
      return other != index && dos_of(other) == dos;
    });
    if (dos.empty() || (shared && !is_own_dos_name(host_of(index)))) {
      need_alias.push_back(index);
    }
  }
  if (need_alias.empty()) return;
  // An entry that is not its own DOS name has room for one, so each of these has.
  for (const uint32_t index : need_alias) set_dos(index, "");
  rebuild(by_dos_, true);
  give_aliases(need_alias);
}

// The alias with the smallest number that no entry has yet, in byte order of the host names,
// so that the names are the same on every run.
void DirListing::give_aliases(std::vector<uint32_t>& need_alias) {
  std::sort(need_alias.begin(), need_alias.end(),
            [&](uint32_t a, uint32_t b) { return host_of(a) < host_of(b); });
  // Numbers only grow per stem, so each stem's search starts where its last one ended.
  std::map<AliasStem, int> next_number;
  for (const uint32_t index : need_alias) {
    const AliasStem stem = alias_stem(host_of(index));
    set_dos(index, free_alias(stem, next_number.try_emplace(stem, 1).first->second));
    insert(by_dos_, index, true);
  }
}

// The alias of `stem` with the smallest number from `n` on that no entry has; `n` is left at it.
std::string DirListing::free_alias(const AliasStem& stem, int& n) const {
  while (lookup(by_dos_, alias_name(stem, n), true)) ++n;
  return alias_name(stem, n);
}

void DirListing::set_dos(uint32_t entry, std::string_view dos) {
  if ((mark(entry) & kDosAfter) == 0) {
    assert(dos == host_of(entry));
    return;
  }
  assert(dos.size() <= kDosRoom);
  const size_t room = after_host(entry, host_of(entry));
  (*names_)[room] = static_cast<char>(dos.size());
  names_->replace(room + 1, dos.size(), dos);
}

std::optional<uint32_t> DirListing::lookup(const NameIndex& index, std::string_view key,
                                           bool by_dos) const {
  return index.find(key, [&](uint32_t entry) {
    return (mark(entry) & kGone) == 0 && (by_dos ? dos_of(entry) : host_of(entry)) == key;
  });
}

void DirListing::insert(NameIndex& index, uint32_t entry, bool by_dos) {
  if (index.full_for(static_cast<uint32_t>(count_))) {
    rebuild(index, by_dos);
  } else {
    index.add(entry, by_dos ? dos_of(entry) : host_of(entry));
  }
}

// An index of every present entry (with its name, when by DOS name), the gone ones left out.
void DirListing::rebuild(NameIndex& index, bool by_dos) const {
  index.refill(static_cast<uint32_t>(count_), [&](const auto& file) {
    for (uint32_t entry = 0; entry < end(); entry = next(entry)) {
      if (const std::optional<std::string_view> name = indexed_name(entry, by_dos)) {
        file(entry, *name);
      }
    }
  });
}

std::optional<std::string_view> DirListing::indexed_name(uint32_t entry, bool by_dos) const {
  if ((mark(entry) & kGone) != 0) return std::nullopt;
  if (!by_dos) return host_of(entry);
  const std::string_view dos = dos_of(entry);
  if (dos.empty()) return std::nullopt;
  return dos;
}

void DirListing::index_dos() const {
  if (by_dos_.empty()) rebuild(by_dos_, true);
}

void DirListing::index_hosts() {
  if (by_host_.empty()) rebuild(by_host_, false);
}

bool DirListing::settles_by_name() const {
  if (!own_names_ || dos_indexed()) return false;
  return ++lookups_by_name_ <= std::max(kLookupsBeforeIndex, count_ / 8);
}

std::optional<ListedEntry> DirListing::find(std::string_view dos) const {
  index_dos();
  std::optional<uint32_t> index = lookup(by_dos_, dos, true);
  // DOS found ü as Ü: a name that differs only in the case of such letters names the entry too,
  // and one of the very bytes asked for comes first.
  if (!index && has_cased_letter(dos)) {
    index = by_dos_.find(dos, [&](uint32_t entry) {
      return (mark(entry) & kGone) == 0 && same_dos_name(dos_of(entry), dos);
    });
  }
  if (!index) return std::nullopt;
  return view(*index);
}

std::optional<ListedEntry> DirListing::entry(std::string_view host) {
  index_hosts();
  const std::optional<uint32_t> index = lookup(by_host_, host, false);
  if (!index) return std::nullopt;
  return view(*index);
}

size_t DirListing::next_in(const std::string& names, size_t place) {
  const std::string_view host = host_at(names, place);
  return after_host(place, host) +
         ((static_cast<uint8_t>(names[place]) & kDosAfter) != 0 ? 1 + kDosRoom : 0);
}

size_t DirListing::next(size_t place) const {
  return next_in(*names_, place);
}

std::optional<ListedEntry> DirListing::at_in(const std::string& names, size_t place) {
  if ((static_cast<uint8_t>(names[place]) & kGone) != 0) return std::nullopt;
  return view_in(names, place);
}

std::optional<ListedEntry> DirListing::at(size_t place) const {
  return at_in(*names_, place);
}

void DirListing::add(std::string_view host, HostType type) {
  if (entry(host)) return;
  index_dos();
  std::optional<std::string> dos = valid_dos_form(host);
  if (!dos || lookup(by_dos_, *dos, true)) {
    const AliasStem stem = alias_stem(host);
    dos = free_alias(stem, next_number_.try_emplace(stem, 1).first->second);
  }
  own_names_ = own_names_ && *dos == host;
  const auto index = static_cast<uint32_t>(names_->size());
  append(host, type, *dos != host);
  set_dos(index, *dos);
  insert(by_dos_, index, true);
  insert(by_host_, index, false);
}

void DirListing::remove(std::string_view host) {
  index_hosts();
  if (const std::optional<uint32_t> index = lookup(by_host_, host, false)) {
    (*names_)[*index] = static_cast<char>(mark(*index) | kGone);
  }
}

}  // namespace korvelin
