#pragma once
// The two forms of comments that other archivers store after an archive's end marker, built for
// tests: PAK extended records and the PK-style comment block.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin::fixture {

inline void put_le16_bytes(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline void put_le32_bytes(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

/// One PAK record: 0xFE, `type`, the file number, the length, `data`.
inline std::string pak_record(uint8_t type, uint16_t file_number, std::string_view data) {
  std::string out = "\xFE";
  out += static_cast<char>(type);
  put_le16_bytes(out, file_number);
  put_le32_bytes(out, static_cast<uint32_t>(data.size()));
  out += data;
  return out;
}

/// The record that ends a PAK chain.
inline constexpr std::string_view kPakEnd{"\xFE\0", 2};

/// A 32-byte PK-style comment record: `text` padded with spaces.
inline std::string pk_comment(std::string_view text) {
  std::string out(text.substr(0, 32));
  out.resize(32, ' ');
  return out;
}

inline constexpr std::string_view kPkArchiveOnly{"\x20\x20\x20\x00", 4};
inline constexpr std::string_view kPkFilesOnly{"\x01\x07\x00\x20", 4};
inline constexpr std::string_view kPkBoth{"\x01\x07\x00\x00", 4};

/// A PK-style block for an archive whose end marker ends at `start`: the archive comment (when
/// not empty), the descriptor (its first four bytes `form`, then 28 bytes of its own), the file
/// comments, the trailer.
inline std::string pk_block(int64_t start, std::string_view archive_comment, std::string_view form,
                            const std::vector<std::string>& files) {
  std::string out;
  if (!archive_comment.empty()) out += pk_comment(archive_comment);
  const auto descriptor = static_cast<uint32_t>(start + static_cast<int64_t>(out.size()));
  out += std::string(form) + std::string(28, '\x11');
  for (const std::string& file : files) out += pk_comment(file);
  out += "PK\xAA\x55";
  put_le32_bytes(out, descriptor);
  return out;
}

}  // namespace korvelin::fixture
