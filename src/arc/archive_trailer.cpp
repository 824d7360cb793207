#include "arc/archive_trailer.h"

#include <algorithm>

namespace korvelin {

namespace {

uint32_t le32(std::span<const uint8_t> bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// A window on the archive that takes in a block at a time, so that a chain of many small
// records costs one read per block, not reads per record; data too long for the window is
// stepped over, never read.
class ChainWindow {
 public:
  ChainWindow(const ReadBytes& read, int64_t file_size) : read_(read), file_size_(file_size) {}

  /// The `size` bytes at `position`, which the caller has found to lie inside the file; empty
  /// when the read fails.
  std::span<const uint8_t> at(int64_t position, int size) {
    if (position < start_ || position + size > start_ + got_) {
      start_ = position;
      got_ = std::min<int64_t>(kPakReadBlock, file_size_ - position);
      if (block_.empty()) block_.resize(kPakReadBlock);
      if (!read_(position, std::span(block_).first(static_cast<size_t>(got_)))) {
        got_ = 0;
        return {};
      }
    }
    return std::span<const uint8_t>(block_).subspan(static_cast<size_t>(position - start_),
                                                    static_cast<size_t>(size));
  }

 private:
  const ReadBytes& read_;
  int64_t file_size_;
  std::vector<uint8_t> block_{};
  int64_t start_ = 0;
  int64_t got_ = 0;
};

// Walks the records from `start`. The chain counts only when it is whole: every record inside
// the file and the end record there. Positions are 64-bit, so no length can wrap them. However
// long the chain, no more than `kPakRecordLimit` records are held.
bool find_pak_chain(const ReadBytes& read, int64_t start, int64_t file_size,
                    ArchiveTrailer& trailer) {
  std::vector<PakRecord> records;
  bool over_limit = false;
  ChainWindow window(read, file_size);
  int64_t position = start;
  for (;;) {
    if (position + kPakEndRecord > file_size) return false;
    const std::span<const uint8_t> mark = window.at(position, kPakEndRecord);
    if (mark.empty() || mark[0] != kPakRecordMark) return false;
    if (mark[1] == 0) break;
    if (position + kPakRecordHead > file_size) return false;
    const std::span<const uint8_t> head = window.at(position, kPakRecordHead);
    if (head.empty()) return false;
    const PakRecord record{.offset = position,
                           .type = head[1],
                           .file_number = static_cast<uint16_t>(head[2] | head[3] << 8),
                           .length = le32(head.subspan(4))};
    const int64_t next = position + kPakRecordHead + int64_t{record.length};
    if (next > file_size) return false;
    if (std::ssize(records) < kPakRecordLimit) {
      records.push_back(record);
    } else {
      over_limit = true;
    }
    position = next;
  }
  trailer.form = TrailerForm::pak;
  trailer.end = position + kPakEndRecord;
  trailer.records = std::move(records);
  trailer.records_over_limit = over_limit;
  return true;
}

bool is_padding(uint8_t byte) {
  return byte == kPadding || byte == 0x00;
}

// The last byte of the file that is no padding, or -1 when every byte from `start` on is. Read
// from the end in blocks that grow from a trailer's few bytes to the chain's read block, so that
// a file without padding costs one small read and padding of any length few.
int64_t last_content_byte(const ReadBytes& read, int64_t start, int64_t file_size) {
  std::vector<uint8_t> block;
  int64_t size = int64_t{8} * kPkTrailerSize;
  for (int64_t end = file_size; end > start; size = std::min<int64_t>(2 * size, kPakReadBlock)) {
    const int64_t begin = std::max<int64_t>(start, end - size);
    block.resize(static_cast<size_t>(end - begin));
    if (!read(begin, block)) return -1;
    for (auto at = std::ssize(block) - 1; at >= 0; --at) {
      if (!is_padding(block[static_cast<size_t>(at)])) return begin + at;
    }
    end = begin;
  }
  return -1;
}

// Whether the trailer at `trailer_at` closes a block from `start`: its offset names a descriptor
// after the end marker, and whole records fill the space on both sides of it.
bool read_pk_block(const ReadBytes& read, int64_t start, int64_t trailer_at, PkBlock& block) {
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
  block = PkBlock{.descriptor_offset = descriptor,
                  .records_before = (descriptor - start) / kPkRecordSize,
                  .records_after = (trailer_at - descriptor) / kPkRecordSize - 1};
  return read(descriptor, block.descriptor);
}

// The block ends with its trailer, at the file's end or before padding (0x1A or 0x00, as a
// transfer in blocks leaves). The trailer's mark is no padding and its offset may end in 0x00, so
// the last byte that is no padding lies 3 to 7 bytes into the trailer: of those places, only one
// is a whole number of records from `start`.
bool find_pk_block(const ReadBytes& read, int64_t start, int64_t file_size,
                   ArchiveTrailer& trailer) {
  const int64_t last = last_content_byte(read, start, file_size);
  if (last < 0) return false;
  for (int64_t trailer_at = last - (kPkTrailerSize - 1); trailer_at <= last - 3; ++trailer_at) {
    PkBlock block;
    if (trailer_at + kPkTrailerSize > file_size || !read_pk_block(read, start, trailer_at, block)) {
      continue;
    }
    trailer.form = TrailerForm::pk;
    trailer.end = trailer_at + kPkTrailerSize;
    trailer.block = block;
    return true;
  }
  return false;
}

}  // namespace

// Of the forms that fit, the one that accounts for the most bytes: a PK-style block whose first
// record begins 0xFE 0x00 would also read as an empty PAK chain, which counts only when nothing
// else fits.
ArchiveTrailer find_trailer(const ReadBytes& read, int64_t start, int64_t file_size) {
  ArchiveTrailer none{.start = start, .end = start};
  if (start >= file_size) return none;
  ArchiveTrailer pak = none;
  ArchiveTrailer pk = none;
  const bool chain = find_pak_chain(read, start, file_size, pak);
  const bool block = find_pk_block(read, start, file_size, pk);
  if (block && (!chain || pk.end > pak.end)) return pk;
  return chain ? pak : none;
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
