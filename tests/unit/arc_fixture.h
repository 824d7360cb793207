#pragma once
// Builds ARC archives in memory from a table of member rows, for tests.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvelin::fixture {

/// One member row: its header fields and the data stored after the header.
struct MemberSpec {
  std::string name;                         ///< up to 13 bytes are written; 13 or more leave no NUL
  std::string data;                         ///< the stored bytes that follow the header
  int32_t uncompressed_size = -1;           ///< -1: the size of `data`
  uint8_t method = 2;                       ///< 2 is "stored"; 8 crunched, 9 squashed and so on
  uint16_t date = (9 << 9) | (3 << 5) | 7;  ///< 7 March 1989
  uint16_t time = (9 << 11) | (5 << 5);     ///< 09:05:00
  uint16_t crc = 0x1A2B;
  std::optional<int32_t> compressed_size;  ///< the header's size when it should lie about `data`
};

inline void put_le16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline void put_le32(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

/// A member row with the usual header fields (designated initializers would leave some out).
inline MemberSpec member(std::string name, std::string data, int32_t uncompressed_size = -1,
                         uint8_t method = 2) {
  MemberSpec row;
  row.name = std::move(name);
  row.data = std::move(data);
  row.uncompressed_size = uncompressed_size;
  row.method = method;
  return row;
}

/// The 29-byte header of `member`.
inline std::string header_bytes(const MemberSpec& member) {
  std::string out(1, '\x1A');
  out += static_cast<char>(member.method);
  std::string name = member.name.substr(0, 13);
  name.resize(13, '\0');
  out += name;
  put_le32(out, member.compressed_size.value_or(static_cast<int32_t>(member.data.size())));
  put_le16(out, member.date);
  put_le16(out, member.time);
  put_le16(out, member.crc);
  put_le32(out, member.uncompressed_size >= 0 ? member.uncompressed_size
                                              : static_cast<int32_t>(member.data.size()));
  return out;
}

/// The end marker: a header whose method is 0 (only its first two bytes belong to an archive).
inline constexpr std::string_view kEndMarker{"\x1A\0", 2};

/// An archive of `members`, closed by the end marker unless `end_marker` is false, then `tail`.
inline std::string make_archive(const std::vector<MemberSpec>& members, bool end_marker = true,
                                std::string_view tail = "") {
  std::string out;
  for (const MemberSpec& member : members) out += header_bytes(member) + member.data;
  if (end_marker) out += kEndMarker;
  out += tail;
  return out;
}

/// `count` small members named F0001.TXT, F0002.TXT and so on.
inline std::vector<MemberSpec> numbered_members(int count) {
  std::vector<MemberSpec> members;
  for (int i = 1; i <= count; ++i) {
    std::string number = std::to_string(i);
    number.insert(0, 4 - std::min<size_t>(number.size(), 4), '0');
    members.push_back(member("F" + number + ".TXT", "x" + number));
  }
  return members;
}

}  // namespace korvelin::fixture
