#pragma once
// Archives for the writer's tests, built from member rows: the archive bytes with their end
// marker, and the catalogue a scan would fill from them.

#include <cstddef>
#include <string>
#include <vector>

#include "arc/catalogue.h"
#include "unit/member_row.h"

namespace korvelin::testing {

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

/// The archive of `rows` with the catalogue a scan would fill from it.
inline TestArchive build_archive(const std::vector<MemberRow>& rows) {
  TestArchive archive;
  archive.bytes = build_archive(rows, archive.catalogue);
  return archive;
}

/// `length` stored bytes that differ from member to member.
inline std::string filler(size_t length, char seed) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(seed + i * 7 + i / 251);
  return data;
}

}  // namespace korvelin::testing
