// Hands arbitrary bytes to the scan, as an archive, and lists what it catalogued in both forms;
// then trims under /T and for real, and checks that trimming never changes the catalogue.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "arc/list_catalogue.h"
#include "arc/scan_archive.h"
#include "fakes/fake_host.h"
#include "support/run_end.h"

namespace {

using namespace korvelin;

constexpr std::string_view kName = "C:\\FUZZ.ARC";

Catalogue& the_catalogue() {
  static Catalogue catalogue;  // as in the program: one table, refilled by every scan
  return catalogue;
}

// Scans; false when the scan ended the run (a file that is no archive, too many members).
bool scan(FakeHost& host, bool trim, bool test) {
  try {
    scan_archive(host.host, the_catalogue(), kName, trim, test,
                 trim && !test ? ArchiveUse::change : ArchiveUse::read);
    return true;
  } catch (const RunEnded&) {
    return false;
  }
}

void check(bool holds) {
  if (!holds) std::abort();
}

// The entries follow one another: each header right after the previous member's data.
void check_chain(const Catalogue& catalogue) {
  check(catalogue.count <= kCatalogueLimit);
  for (int number = 2; number <= catalogue.count; ++number) {
    check(int64_t{catalogue[number - 1].header_offset} + catalogue[number - 1].stored_length ==
          catalogue[number].header_offset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeHost host;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  host.fs.add_file(kName, bytes);
  if (!scan(host, false, false)) return 0;
  check_chain(the_catalogue());
  const int count = the_catalogue().count;
  list_catalogue(host.host, the_catalogue(), kName, false);
  list_catalogue(host.host, the_catalogue(), kName, true);
  check(scan(host, true, true) && host.fs.contents(kName) == bytes);
  check(scan(host, true, false) && the_catalogue().count == count);
  const std::string trimmed = host.fs.contents(kName);
  check(trimmed == bytes.substr(0, trimmed.size()));
  check(scan(host, false, false) && the_catalogue().count == count);
  check(host.fs.open_files == 0);
  return 0;
}
