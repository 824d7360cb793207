#pragma once
// Archives for the writer's tests, built from member rows: the archive bytes with their end
// marker, and the catalogue a scan would fill from them.

#include <cstdint>
#include <string>
#include <vector>

#include "arc/catalogue.h"
#include "unit/arc_fixture.h"

namespace korvelin::testing {

struct MemberRow {
  std::string name;
  std::string data;  ///< the stored bytes that follow the header
  uint8_t method = 2;
};

struct TestArchive {
  std::string bytes;
  Catalogue catalogue;
  /// Header and stored bytes of member `number` (from 1), as they stand in the archive.
  [[nodiscard]] std::string member(int number) const {
    const CatalogueEntry& entry = catalogue[number];
    return bytes.substr(static_cast<size_t>(entry.header_offset),
                        static_cast<size_t>(entry.stored_length));
  }
};

/// The 29-byte header of `row`: dated 1 September 2025, 12:00, check word BEEF.
inline std::string header_bytes(const MemberRow& row) {
  fixture::MemberSpec header = fixture::member(
      row.name.substr(0, 12), row.data, static_cast<int32_t>(row.data.size() * 2), row.method);
  header.date = 0x5A21;
  header.time = 0x6000;
  header.crc = 0xBEEF;
  return fixture::header_bytes(header);
}

inline TestArchive build_archive(const std::vector<MemberRow>& rows) {
  TestArchive archive;
  for (const MemberRow& row : rows) {
    CatalogueEntry& entry = archive.catalogue[++archive.catalogue.count];
    entry.header_offset = static_cast<int32_t>(archive.bytes.size());
    entry.name.assign(row.name);
    entry.method = row.method;
    entry.stored_length = static_cast<int32_t>(row.data.size()) + kHeaderSize;
    entry.uncompressed_size = static_cast<int32_t>(row.data.size() * 2);
    entry.date_time = 0x5A216000;
    entry.crc = 0xBEEF;
    archive.bytes += header_bytes(row) + row.data;
  }
  archive.bytes += fixture::kEndMarker;
  return archive;
}

/// `length` stored bytes that differ from member to member.
inline std::string filler(size_t length, char seed) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(seed + i * 7 + i / 251);
  return data;
}

}  // namespace korvelin::testing
