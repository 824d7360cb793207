// Hands arbitrary bytes to the DOS name mapping as the host names of one directory and checks
// what the DOS view makes of them: every entry gets a valid DOS name, no two the same, the same
// names whatever order the directory is read in, a host name that is its own DOS name keeps it
// (and a listing of such names in their bytes takes them as they are), and each name
// resolves back to its own entry, also after the program adds and removes entries.
//
// Input: host names separated by "/" or NUL (the two bytes no host name holds); the last one
// is added to the directory after it was read, as a file the program creates.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/dir_listing.h"
#include "host/dos_names.h"

namespace {

using namespace korvelin;

constexpr size_t kMaxNames = 64;

// Aborts, naming the line of the check that failed, so that a finding says what broke.
void check_at(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(condition) check_at((condition), __LINE__)

// The distinct host names of the input, in input order; "." and ".." are no entries.
std::vector<std::string> host_names(std::string_view bytes) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  while (!bytes.empty() && names.size() < kMaxNames) {
    const size_t end = std::min(bytes.find('/'), bytes.find('\0'));
    const std::string name(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (name.empty() || name == "." || name == ".." || !seen.insert(name).second) continue;
    names.push_back(name);
  }
  return names;
}

void check_names(const std::vector<std::string>& hosts, const std::vector<std::string>& dos) {
  CHECK(dos.size() == hosts.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < hosts.size(); ++i) {
    CHECK(is_valid_dos_name(dos[i]));
    CHECK(seen.insert(dos[i]).second);
    if (is_own_dos_name(hosts[i])) {
      CHECK(dos[i] == *dos_form(hosts[i]));
      CHECK(own_host_name(dos[i]) == hosts[i]);
    }
    if (is_own_dos_name_bytes(hosts[i])) CHECK(is_own_dos_name(hosts[i]) && dos[i] == hosts[i]);
    CHECK(dos_order_key(hosts[i]).find('\0') == std::string::npos);
  }
}

// Whatever order the directory gives its entries in, each keeps its name.
void check_order_free(const std::vector<std::string>& hosts, const std::vector<std::string>& dos) {
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  const std::vector<std::string> again = assign_dos_names(reversed);
  for (size_t i = 0; i < hosts.size(); ++i) CHECK(again[hosts.size() - 1 - i] == dos[i]);
}

std::vector<HostName> listed(const std::vector<std::string>& hosts) {
  std::vector<HostName> names;
  names.reserve(hosts.size());
  for (const std::string& host : hosts) names.push_back({host, HostType::regular});
  return names;
}

// Every live entry's DOS name is valid, its own, and leads back to it.
void check_listing(const DirListing& listing) {
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < listing.end(); i = listing.next(i)) {
    const std::optional<ListedEntry> entry = listing.at(i);
    if (!entry) continue;
    CHECK(is_valid_dos_name(entry->dos));
    CHECK(seen.emplace(entry->dos).second);
    const std::optional<ListedEntry> found = listing.find(entry->dos);
    CHECK(found && found->host == entry->host);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> hosts = host_names({reinterpret_cast<const char*>(data), size});
  if (hosts.empty()) return 0;
  const std::string created = hosts.back();
  hosts.pop_back();

  const std::vector<std::string> dos = assign_dos_names(hosts);
  check_names(hosts, dos);
  CHECK(assign_dos_names(hosts) == dos);
  check_order_free(hosts, dos);

  DirListing listing(listed(hosts));
  CHECK(listing.names_are_own_dos_names() ==
        std::all_of(hosts.begin(), hosts.end(),
                    [](const std::string& host) { return is_own_dos_name_bytes(host); }));
  for (size_t i = 0; i < hosts.size(); ++i) CHECK(listing.find(dos[i]).has_value());
  check_listing(listing);
  // The program creates a file, removes the first entry, and creates the first one again.
  listing.add(created, HostType::regular);
  CHECK(listing.entry(created).has_value());
  check_listing(listing);
  if (!hosts.empty()) {
    listing.remove(hosts.front());
    CHECK(!listing.entry(hosts.front()));
    // Names match as DOS matched them, so the removed name may still find another entry whose
    // DOS name differs from it only in the case of a letter above 127 (Ü and ü), never itself.
    const std::optional<ListedEntry> left = listing.find(dos.front());
    CHECK(!left || (left->host != hosts.front() && left->dos != dos.front() &&
                    same_dos_name(left->dos, dos.front())));
    listing.add(hosts.front(), HostType::regular);
    check_listing(listing);
  }
  return 0;
}
