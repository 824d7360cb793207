#include "arc/archive_trailer.h"

#include <algorithm>

namespace korvelin {

namespace {

uint32_t le32(std::span<const uint8_t> bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Walks the records from `start`. The chain counts only when it is whole: every record inside
// the file and the end record there. Positions are 64-bit, so no length can wrap them.
bool find_pak_chain(const ReadBytes& read, int64_t start, int64_t file_size,
                    ArchiveTrailer& trailer) {
  std::vector<PakRecord> records;
  std::array<uint8_t, kPakRecordHead> head{};
  int64_t position = start;
  for (;;) {
    if (position + kPakEndRecord > file_size) return false;
    if (!read(position, std::span(head).first(kPakEndRecord))) return false;
    if (head[0] != kPakRecordMark) return false;
    if (head[1] == 0) break;
    if (position + kPakRecordHead > file_size) return false;
    if (!read(position, head)) return false;
    const PakRecord record{.offset = position,
                           .type = head[1],
                           .file_number = static_cast<uint16_t>(head[2] | head[3] << 8),
                           .length = le32(std::span(head).subspan(4))};
    const int64_t next = position + kPakRecordHead + int64_t{record.length};
    if (next > file_size) return false;
    records.push_back(record);
    position = next;
  }
  trailer.form = TrailerForm::pak;
  trailer.end = position + kPakEndRecord;
  trailer.records = std::move(records);
  return true;
}

// The block ends the file with its trailer; the trailer's offset names a descriptor after the
// end marker, and whole records fill the space on both sides of it.
bool find_pk_block(const ReadBytes& read, int64_t start, int64_t file_size,
                   ArchiveTrailer& trailer) {
  const int64_t trailer_at = file_size - kPkTrailerSize;
  if (trailer_at - start < kPkRecordSize || (trailer_at - start) % kPkRecordSize != 0) {
    return false;
  }
  std::array<uint8_t, kPkTrailerSize> bytes{};
  if (!read(trailer_at, bytes)) return false;
  if (!std::equal(kPkTrailerMark.begin(), kPkTrailerMark.end(), bytes.begin())) return false;
  const int64_t descriptor = le32(std::span(bytes).subspan(4));
  if (descriptor < start || descriptor + kPkRecordSize > trailer_at ||
      (descriptor - start) % kPkRecordSize != 0) {
    return false;
  }
  PkBlock block{.descriptor_offset = descriptor,
                .records_before = (descriptor - start) / kPkRecordSize,
                .records_after = (trailer_at - descriptor) / kPkRecordSize - 1};
  if (!read(descriptor, block.descriptor)) return false;
  trailer.form = TrailerForm::pk;
  trailer.end = file_size;
  trailer.block = block;
  return true;
}

}  // namespace

ArchiveTrailer find_trailer(const ReadBytes& read, int64_t start, int64_t file_size) {
  ArchiveTrailer trailer{.start = start, .end = start};
  if (start >= file_size) return trailer;
  if (find_pak_chain(read, start, file_size, trailer)) return trailer;
  (void)find_pk_block(read, start, file_size, trailer);
  return trailer;
}

PkForm pk_form(const std::array<uint8_t, kPkRecordSize>& descriptor) {
  if (descriptor[0] == 0x20 && descriptor[1] == 0x20 && descriptor[2] == 0x20 &&
      descriptor[3] == 0x00) {
    return PkForm::archive_comment;
  }
  if (descriptor[0] == 0x01 && descriptor[3] == 0x20) return PkForm::file_comments;
  if (descriptor[0] == 0x01 && descriptor[3] == 0x00) return PkForm::both;
  return PkForm::unknown;
}

}  // namespace korvelin
