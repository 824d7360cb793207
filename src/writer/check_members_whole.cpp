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
    // A stored length under a header's size stepped the scan backwards, and one that runs past
    // the end is cut short. Either way the catalogue ended at a damaged member, so the bytes
    // after it were never seen; the scan left the sizes as they stand, for the listings.
    const bool whole = member.header_offset >= 0 && member.stored_length >= kHeaderSize &&
                       int64_t{member.header_offset} + member.stored_length <= archive_size;
    if (!whole) io_failure(kShortRead, kCopyingMember);
  }
}

}  // namespace korvelin
