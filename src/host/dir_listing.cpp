#include "host/dir_listing.h"

#include <algorithm>

namespace korvelin {

namespace {

constexpr size_t kLongestDosName = 12;

HostNames host_names_of(const std::vector<HostName>& names) {
  HostNames read;
  for (const HostName& name : names) {
    read.bytes += name.name;
    read.bytes += '\0';
    read.types.push_back(name.type);
  }
  return read;
}

// The valid DOS form of a host name into `form`; false when it has none. Plain ASCII names,
// nearly all of them, need no decoding: code page 437 holds ASCII as it is.
bool valid_form(std::string_view host, std::string& form) {
  const bool ascii = std::all_of(host.begin(), host.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    if (host.size() > kLongestDosName) return false;
    form.assign(host);
    for (char& c : form) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  } else {
    std::optional<std::string> decoded = dos_form(host);
    if (!decoded) return false;
    form = std::move(*decoded);
  }
  return is_valid_dos_name(form);
}

}  // namespace

DirListing::DirListing(HostNames names) : names_(std::move(names.bytes)) {
  read_slots(names.types);
  name_entries();
}

DirListing::DirListing(const std::vector<HostName>& names) : DirListing(host_names_of(names)) {}

std::string_view DirListing::host_of(const Slot& slot) const {
  return std::string_view(names_).substr(slot.host, slot.host_size);
}

std::string_view DirListing::dos_of(const Slot& slot) const {
  return std::string_view(names_).substr(slot.dos, slot.dos_size);
}

ListedEntry DirListing::view(const Slot& slot) const {
  return {host_of(slot), dos_of(slot), slot.type};
}

void DirListing::read_slots(const std::vector<HostType>& types) {
  slots_.reserve(types.size());
  size_t at = 0;
  for (const HostType type : types) {
    const size_t end = names_.find('\0', at);
    Slot& slot = slots_.emplace_back();
    slot.host = static_cast<uint32_t>(at);
    slot.host_size = static_cast<uint32_t>(end - at);
    slot.type = type;
    at = end + 1;
  }
}

// Every entry keeps its valid DOS form when no other entry has it, or when its host name is
// exactly that form; the others get aliases.
void DirListing::name_entries() {
  std::string form;
  for (Slot& slot : slots_) {
    if (valid_form(host_of(slot), form)) set_dos(slot, form);
  }
  rebuild(by_dos_, true);
  std::vector<uint32_t> need_alias;
  for (uint32_t index = 0; index < slots_.size(); ++index) {
    const std::string_view dos = dos_of(slots_[index]);
    const bool shared = !dos.empty() && by_dos_.find(dos, [&](uint32_t other) {
      return other != index && dos_of(slots_[other]) == dos;
    });
    if (dos.empty() || (shared && !is_exact_dos_name(host_of(slots_[index])))) {
      need_alias.push_back(index);
    }
  }
  if (need_alias.empty()) return;
  for (const uint32_t index : need_alias) slots_[index].dos_size = 0;
  rebuild(by_dos_, true);
  give_aliases(need_alias);
}

// The alias with the smallest number that no entry has yet, in byte order of the host names,
// so that the names are the same on every run.
void DirListing::give_aliases(std::vector<uint32_t>& need_alias) {
  std::sort(need_alias.begin(), need_alias.end(),
            [&](uint32_t a, uint32_t b) { return host_of(slots_[a]) < host_of(slots_[b]); });
  // Numbers only grow per stem, so each stem's search starts where its last one ended.
  std::map<AliasStem, int> next_number;
  for (const uint32_t index : need_alias) {
    const AliasStem stem = alias_stem(host_of(slots_[index]));
    set_dos(slots_[index], free_alias(stem, next_number.try_emplace(stem, 1).first->second));
    insert(by_dos_, index, true);
  }
}

// The alias of `stem` with the smallest number from `n` on that no entry has; `n` is left at it.
std::string DirListing::free_alias(const AliasStem& stem, int& n) const {
  while (lookup(by_dos_, alias_name(stem, n), true)) ++n;
  return alias_name(stem, n);
}

void DirListing::set_dos(Slot& slot, std::string_view dos) {
  slot.dos_size = static_cast<uint32_t>(dos.size());
  if (dos == host_of(slot)) {
    slot.dos = slot.host;
    return;
  }
  slot.dos = static_cast<uint32_t>(names_.size());
  names_ += dos;
}

std::optional<uint32_t> DirListing::lookup(const NameIndex& index, std::string_view key,
                                           bool by_dos) const {
  return index.find(key, [&](uint32_t entry) {
    const Slot& slot = slots_[entry];
    return !slot.gone && (by_dos ? dos_of(slot) : host_of(slot)) == key;
  });
}

void DirListing::insert(NameIndex& index, uint32_t entry, bool by_dos) {
  const Slot& slot = slots_[entry];
  const auto count = static_cast<uint32_t>(slots_.size());
  index.insert(entry, by_dos ? dos_of(slot) : host_of(slot), count,
               [&](uint32_t other) { return indexed_name(other, by_dos); });
}

// An index of every present entry (with its name, when by DOS name), the gone ones left out.
void DirListing::rebuild(NameIndex& index, bool by_dos) {
  index.rebuild(static_cast<uint32_t>(slots_.size()),
                [&](uint32_t entry) { return indexed_name(entry, by_dos); });
}

std::optional<std::string_view> DirListing::indexed_name(uint32_t entry, bool by_dos) const {
  const Slot& slot = slots_[entry];
  if (slot.gone || (by_dos && slot.dos_size == 0)) return std::nullopt;
  return by_dos ? dos_of(slot) : host_of(slot);
}

void DirListing::index_hosts() {
  if (by_host_.empty()) rebuild(by_host_, false);
}

std::optional<ListedEntry> DirListing::find(std::string_view dos) const {
  const std::optional<uint32_t> index = lookup(by_dos_, dos, true);
  if (!index) return std::nullopt;
  return view(slots_[*index]);
}

std::optional<ListedEntry> DirListing::entry(std::string_view host) {
  index_hosts();
  const std::optional<uint32_t> index = lookup(by_host_, host, false);
  if (!index) return std::nullopt;
  return view(slots_[*index]);
}

std::optional<ListedEntry> DirListing::at(size_t index) const {
  if (slots_[index].gone) return std::nullopt;
  return view(slots_[index]);
}

void DirListing::add(std::string_view host, HostType type) {
  if (entry(host)) return;
  std::string dos;
  if (!valid_form(host, dos) || lookup(by_dos_, dos, true)) {
    const AliasStem stem = alias_stem(host);
    dos = free_alias(stem, next_number_.try_emplace(stem, 1).first->second);
  }
  const auto index = static_cast<uint32_t>(slots_.size());
  Slot& slot = slots_.emplace_back();
  slot.host = static_cast<uint32_t>(names_.size());
  slot.host_size = static_cast<uint32_t>(host.size());
  slot.type = type;
  names_ += host;
  names_ += '\0';
  set_dos(slot, dos);
  insert(by_dos_, index, true);
  insert(by_host_, index, false);
}

void DirListing::remove(std::string_view host) {
  index_hosts();
  if (const std::optional<uint32_t> index = lookup(by_host_, host, false)) {
    slots_[*index].gone = true;
  }
}

}  // namespace korvelin
