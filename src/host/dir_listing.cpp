#include "host/dir_listing.h"

#include <algorithm>
#include <optional>

namespace korvelin {

DirListing::DirListing(std::vector<HostName> names) {
  std::vector<std::string> hosts;
  hosts.reserve(names.size());
  for (const HostName& name : names) hosts.push_back(name.name);
  const std::vector<std::string> dos = assign_dos_names(hosts);
  for (size_t i = 0; i < names.size(); ++i) {
    by_dos_.emplace(dos[i], names[i].name);
    entries_.emplace(std::move(names[i].name), ListedEntry{dos[i], names[i].type});
  }
}

const std::string* DirListing::find(std::string_view dos) const {
  const auto it = by_dos_.find(std::string(dos));
  return it == by_dos_.end() ? nullptr : &it->second;
}

const ListedEntry* DirListing::entry(std::string_view host) const {
  const auto it = entries_.find(host);
  return it == entries_.end() ? nullptr : &it->second;
}

void DirListing::add(const std::string& host, HostType type) {
  if (entries_.count(host) != 0) return;
  std::optional<std::string> dos = dos_form(host);
  if (!dos || !is_valid_dos_name(*dos) || by_dos_.count(*dos) != 0) {
    const AliasStem stem = alias_stem(host);
    int& n = next_number_.try_emplace(stem, 1).first->second;
    while (by_dos_.count(alias_name(stem, n)) != 0) ++n;
    dos = alias_name(stem, n);
  }
  by_dos_.emplace(*dos, host);
  entries_.emplace(host, ListedEntry{*dos, type});
}

void DirListing::remove(std::string_view host) {
  const auto it = entries_.find(host);
  if (it == entries_.end()) return;
  by_dos_.erase(it->second.dos);
  entries_.erase(it);
}

}  // namespace korvelin
