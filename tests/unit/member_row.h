#pragma once
// Member rows for the jobs' tests: each row becomes both the bytes of a member in an archive and
// the catalogue entry a scan would read from them.

#include <cstdint>
#include <string>
#include <vector>

#include "arc/catalogue.h"

namespace korvelin::testing {

/// The packed form of a date and time: date high, time low, seconds halved.
constexpr uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day);
  const auto time = static_cast<uint32_t>(hour * 2048 + minute * 32 + second / 2);
  return date << 16 | time;
}
inline constexpr uint32_t kStamp = packed(1991, 6, 15, 12, 30, 44);

/// One member: its name, its stored bytes (after the header) and the size it unpacks to. A
/// compressed one unpacks to that many bytes 'u', a stored one (method 2) to its data; its header
/// carries their check word.
struct MemberRow {
  std::string name;
  std::string data;
  uint32_t date_time = kStamp;
  int32_t uncompressed_size = -1;  ///< -1: the size of `data`
  uint8_t method = 8;              ///< crunched; 2 is stored
};

/// The archive's bytes for `rows` (end marker included); fills `catalogue` as a scan would.
std::string build_archive(const std::vector<MemberRow>& rows, Catalogue& catalogue);

/// The bytes `row` unpacks to: those of a file that duplicates it exactly.
std::string original_bytes(const MemberRow& row);

}  // namespace korvelin::testing
