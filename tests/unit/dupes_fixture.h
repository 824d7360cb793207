#pragma once
// Archives for the duplicate jobs' tests: member rows become both the bytes of
// an archive on the fake file system and the catalogue a scan would read.

#include <cstdint>
#include <string>
#include <vector>

#include "arc/catalogue.h"
#include "driver/option_set.h"
#include "fakes/fake_host.h"

namespace korvelin::testing {

/// The packed form of a date and time: date high, time low, seconds halved.
constexpr uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day);
  const auto time = static_cast<uint32_t>(hour * 2048 + minute * 32 + second / 2);
  return date << 16 | time;
}
inline constexpr uint32_t kStamp = packed(1991, 6, 15, 12, 30, 44);

/// One member: its name, its stored bytes (after the header) and the size it unpacks to. It
/// unpacks to that many bytes 'u', whose check word its header carries.
struct MemberRow {
  std::string name;
  std::string data;
  uint32_t date_time = kStamp;
  int32_t uncompressed_size = -1;  ///< -1: the size of `data`
};

/// The archive's bytes for `rows` (end marker included); fills `catalogue` as a scan would.
std::string build_archive(const std::vector<MemberRow>& rows, Catalogue& catalogue);

/// The file of a member's name in `directory` that duplicates it exactly, contents included.
void add_duplicate(FakeFileSystem& fs, std::string_view directory, const MemberRow& row);

/// The options of a run comparing with `directory` as the output directory, without /S.
OptionSet options_for(std::string_view directory);

}  // namespace korvelin::testing
