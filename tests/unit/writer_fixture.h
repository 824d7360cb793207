#pragma once
// Archives for the writer's tests, built from member rows: the archive bytes with their end
// marker, and the catalogue a scan would fill from them.

#include <cstdint>
#include <string>
#include <vector>

#include "arc/catalogue.h"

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

inline void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::string header_bytes(const MemberRow& row) {
  std::string header;
  header.push_back('\x1A');
  header.push_back(static_cast<char>(row.method));
  std::string name = row.name.substr(0, 12);
  name.resize(13, '\0');
  header += name;
  put_le(header, static_cast<uint32_t>(row.data.size()), 4);
  put_le(header, 0x5A21, 2);  // 1 September 2025
  put_le(header, 0x6000, 2);  // 12:00
  put_le(header, 0xBEEF, 2);
  put_le(header, static_cast<uint32_t>(row.data.size() * 2), 4);
  return header;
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
  archive.bytes += std::string("\x1A\x00", 2);
  return archive;
}

/// `length` stored bytes that differ from member to member.
inline std::string filler(size_t length, char seed) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(seed + i * 7 + i / 251);
  return data;
}

}  // namespace korvelin::testing
