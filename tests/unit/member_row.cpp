/*
 * Turns member rows into the bytes of an archive and, in the same pass, into the catalogue entries
 * that describe it, so that offsets, sizes and checksums agree.
 */
#include "unit/member_row.h"

#include "arc/crc16.h"
#include "unit/arc_fixture.h"

namespace korvelin::testing {

namespace {

constexpr uint8_t kStored = 2;

int32_t unpacked_size(const MemberRow& row) {
  return row.uncompressed_size >= 0 ? row.uncompressed_size : static_cast<int32_t>(row.data.size());
}

}  // namespace

// Only a stored row's data is its content. For other methods the content is made up: a size of 3
// gives "uuu", whatever the data holds.
std::string original_bytes(const MemberRow& row) {
  if (row.method == kStored) return row.data;
  return std::string(unpacked_size(row), 'u');
}

namespace {

// Taken over the unpacked content, not the stored bytes.
uint16_t check_word(const MemberRow& row) {
  const std::string bytes = original_bytes(row);
  return crc16_update(kCrc16Start, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

std::string header(const MemberRow& row) {
  // The name field holds at most 12 characters and their NUL.
  fixture::MemberSpec header =
      fixture::member(row.name.substr(0, 12), row.data, unpacked_size(row), row.method);
  // The date is the high half: 0x126748A0 gives date 0x1267 and time 0x48A0.
  header.date = static_cast<uint16_t>(row.date_time >> 16);
  header.time = static_cast<uint16_t>(row.date_time & 0xFFFF);
  header.crc = check_word(row);
  return fixture::header_bytes(header);
}

}  // namespace

std::string build_archive(const std::vector<MemberRow>& rows, Catalogue& catalogue) {
  std::string bytes;
  catalogue.count = 0;
  for (const MemberRow& row : rows) {
    // Entries are numbered from 1.
    CatalogueEntry& entry = catalogue[++catalogue.count];
    entry = CatalogueEntry{};
    // Must be read before this member's bytes are appended.
    entry.header_offset = static_cast<int32_t>(bytes.size());
    entry.name.assign(row.name);
    entry.method = row.method;
    entry.stored_length = static_cast<int32_t>(kHeaderSize + row.data.size());
    entry.uncompressed_size = unpacked_size(row);
    entry.date_time = row.date_time;
    entry.crc = check_word(row);
    bytes += header(row) + row.data;
  }
  return bytes + std::string(fixture::kEndMarker);
}

}  // namespace korvelin::testing
