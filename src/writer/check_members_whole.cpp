#include "writer/check_members_whole.h"

#include <cstdint>

#include "host/dos.h"
#include "support/run_end.h"
#include "writer/copy_member.h"

namespace korvelin {

void check_members_whole(File& archive, const Catalogue& catalogue) {
  int64_t archive_size = 0;
  check_io(archive.size(archive_size), "taking the size of an ARC file");
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& member = catalogue[number];
    // A stored length below a header's size sent the scan backwards (a negative one, off the
    // file), and one that runs past the end was cut off. Either way the catalogue ends at a
    // damaged member and the bytes after it were never seen. Sums are taken in 64 bits.
    const bool whole = member.header_offset >= 0 && member.stored_length >= kHeaderSize &&
                       int64_t{member.header_offset} + member.stored_length <= archive_size;
    if (!whole) refuse_damaged_archive(kCopyingMember);
  }
}

}  // namespace korvelin
