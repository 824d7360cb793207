#include "host/dir_listing.h"

#include <optional>

namespace korvelin {

DirListing::DirListing(std::vector<HostName> names) {
  std::vector<std::string> hosts;
  hosts.reserve(names.size());
  for (const HostName& name : names) hosts.push_back(name.name);
  std::vector<std::string> dos = assign_dos_names(hosts);
  by_dos_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    entries_.push_back({std::move(names[i].name), std::move(dos[i]), names[i].type});
    by_dos_.emplace(entries_.back().dos, static_cast<uint32_t>(i));
  }
}

const std::string* DirListing::find(std::string_view dos) const {
  const auto it = by_dos_.find(dos);
  return it == by_dos_.end() ? nullptr : &entries_[it->second].host;
}

void DirListing::index_hosts() {
  if (hosts_indexed_) return;
  by_host_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].gone) by_host_.emplace(entries_[i].host, static_cast<uint32_t>(i));
  }
  hosts_indexed_ = true;
}

const ListedEntry* DirListing::entry(std::string_view host) {
  index_hosts();
  const auto it = by_host_.find(host);
  return it == by_host_.end() ? nullptr : &entries_[it->second];
}

void DirListing::add(const std::string& host, HostType type) {
  if (entry(host) != nullptr) return;
  std::optional<std::string> dos = dos_form(host);
  if (!dos || !is_valid_dos_name(*dos) || by_dos_.count(*dos) != 0) {
    const AliasStem stem = alias_stem(host);
    int& n = next_number_.try_emplace(stem, 1).first->second;
    while (by_dos_.count(alias_name(stem, n)) != 0) ++n;
    dos = alias_name(stem, n);
  }
  const auto index = static_cast<uint32_t>(entries_.size());
  entries_.push_back({host, std::move(*dos), type});
  by_dos_.emplace(entries_.back().dos, index);
  by_host_.emplace(entries_.back().host, index);
}

void DirListing::remove(std::string_view host) {
  index_hosts();
  const auto it = by_host_.find(host);
  if (it == by_host_.end()) return;
  ListedEntry& gone = entries_[it->second];
  by_dos_.erase(gone.dos);
  by_host_.erase(it);
  gone.gone = true;
}

}  // namespace korvelin
