#include "arc/read_trailer.h"

#include <array>

#include "host/dos.h"
#include "support/run_end.h"

namespace korvelin {

void read_whole(File& archive, int64_t position, std::span<uint8_t> bytes) {
  size_t got = 0;
  check_io(archive.read_at(position, bytes, got), "reading an ARC file");
  if (got < bytes.size()) io_failure(kShortRead, "reading an ARC file");
}

ArchiveTrailer read_trailer(File& archive, int64_t file_size, int64_t marker_position) {
  // Only bytes inside the file's size are asked for, so a read that fails or comes back short is
  // an input/output failure, never a trailer that is not there: a job must not trim or drop
  // comments that a bad disk hid.
  const ReadBytes read = [&archive](int64_t position, std::span<uint8_t> bytes) {
    read_whole(archive, position, bytes);
    return true;
  };
  return find_trailer(read, marker_position + 2, file_size);
}

ArchiveTrailer trailer_after_members(File& archive, const Catalogue& catalogue) {
  int64_t marker_position = 0;
  if (catalogue.count > 0) {
    const CatalogueEntry& last = catalogue[catalogue.count];
    marker_position = int64_t{last.header_offset} + last.stored_length;
  }
  int64_t file_size = 0;
  check_io(archive.size(file_size), "taking the size of an ARC file");
  std::array<uint8_t, 2> marker{};
  if (marker_position < 0 || marker_position + 2 > file_size) {
    return {.start = marker_position, .end = marker_position};
  }
  read_whole(archive, marker_position, marker);
  if (marker[0] != kMarker || marker[1] != 0) {
    return {.start = marker_position, .end = marker_position};
  }
  return read_trailer(archive, file_size, marker_position);
}

}  // namespace korvelin
