#include "arc/decode_header.h"

#include <algorithm>
#include <string_view>

namespace korvelin {

namespace {

// Where each field lives in the header. Multi-byte fields are little-endian.
constexpr size_t kMarkerAt = 0;
constexpr size_t kMethodAt = 1;
constexpr size_t kNameAt = 2;
constexpr size_t kNameBytes = 13;
constexpr size_t kCompressedSizeAt = 15;
constexpr size_t kDateAt = 19;
constexpr size_t kTimeAt = 21;
constexpr size_t kCrcAt = 23;
constexpr size_t kUncompressedSizeAt = 25;

uint16_t le16(const HeaderBytes& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Assembled unsigned, so that a set top bit never shifts into the sign of an int; the
// conversion to int32_t then keeps the two's-complement value.
int32_t le32(const HeaderBytes& bytes, size_t at) {
  const uint32_t value = uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) |
                         (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 3]} << 24);
  return static_cast<int32_t>(value);
}

// The name runs to the first NUL; without one, the first 12 of the 13 bytes are the name.
std::string_view stored_name(const ArcHeader& header) {
  const auto* begin = reinterpret_cast<const char*>(header.name.data());
  const auto* nul = std::find(begin, begin + kNameBytes, '\0');
  return {begin, std::min<size_t>(static_cast<size_t>(nul - begin), kNameBytes - 1)};
}

// The share of its original size that a member occupies, header included. An empty file has
// no such share; its entry holds 0, so the listing shows 0% for it rather than an alarming
// figure computed against a pretended size.
double stored_ratio(int32_t stored_length, int32_t uncompressed_size) {
  if (uncompressed_size == 0) return 0.0;
  return static_cast<double>(stored_length) / uncompressed_size;
}

}  // namespace

ArcHeader decode_header(const HeaderBytes& bytes) {
  ArcHeader header;
  header.marker = bytes[kMarkerAt];
  header.method = bytes[kMethodAt];
  std::copy_n(bytes.begin() + kNameAt, kNameBytes, header.name.begin());
  header.compressed_size = le32(bytes, kCompressedSizeAt);
  header.date = le16(bytes, kDateAt);
  header.time = le16(bytes, kTimeAt);
  header.crc = le16(bytes, kCrcAt);
  header.uncompressed_size = le32(bytes, kUncompressedSizeAt);
  return header;
}

CatalogueEntry catalogue_entry(const ArcHeader& header, int32_t header_offset) {
  CatalogueEntry entry;
  entry.header_offset = header_offset;
  entry.name.assign(stored_name(header));
  entry.method = header.method;
  // Wraps like the 32-bit field it is; the scan computes the next position in 64 bits.
  entry.stored_length = static_cast<int32_t>(int64_t{header.compressed_size} + kHeaderSize);
  entry.uncompressed_size = header.uncompressed_size;
  entry.ratio = stored_ratio(entry.stored_length, entry.uncompressed_size);
  entry.date_time = (uint32_t{header.date} << 16) | header.time;
  entry.crc = header.crc;
  entry.mark = 0;
  return entry;
}

}  // namespace korvelin
