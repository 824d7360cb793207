#pragma once
// The data that archivers other than ARC store after the end marker: PAK's chain of extended
// records (remarks and paths), and the PK-style block of 32-byte comment records that ends with
// an 8-byte trailer. Recognition only: nothing is read here but through the caller's reader.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "arc/catalogue.h"

namespace korvelin {

/// Fills `bytes` from `position` of the archive; false when fewer bytes are there.
using ReadBytes = std::function<bool(int64_t position, std::span<uint8_t> bytes)>;

inline constexpr uint8_t kPakRecordMark = 0xFE;
/// The head of a PAK record: 0xFE, type, file number (16 bits), data length (32 bits).
inline constexpr int kPakRecordHead = 8;
/// The record that ends a PAK chain: 0xFE 0x00.
inline constexpr int kPakEndRecord = 2;
inline constexpr int kPkRecordSize = 32;
/// 'P' 'K' 0xAA 0x55, then the descriptor's offset (32 bits).
inline constexpr int kPkTrailerSize = 8;
inline constexpr std::array<uint8_t, 4> kPkTrailerMark = {'P', 'K', 0xAA, 0x55};
/// Padding that a transfer in blocks leaves after a file: 0x1A, or 0x00.
inline constexpr uint8_t kPadding = 0x1A;

/// The most PAK records held in memory: eight for each file of the largest archive (the archive
/// itself and its members), twice the four types PAK is seen to write. A longer chain is still
/// walked to its end, so it is recognised as before, but only this many of its records are kept.
inline constexpr int kPakRecordLimit = 8 * (kCatalogueLimit + 1);
/// How much of a PAK chain one read takes in.
inline constexpr int kPakReadBlock = 64 * 1024;

enum class TrailerForm { none, pak, pk };

/// One record of a PAK chain.
struct PakRecord {
  int64_t offset = 0;        ///< where its 0xFE byte stands
  uint8_t type = 0;          ///< 1 remark, 2 path, others
  uint16_t file_number = 0;  ///< 0 the archive, n the n-th member
  uint32_t length = 0;       ///< data bytes after the head
};

/// Which comments a PK-style descriptor says are there (its first four bytes).
enum class PkForm { archive_comment, file_comments, both, unknown };

/// A PK-style comment block: records before the descriptor, the descriptor, records after it.
struct PkBlock {
  int64_t descriptor_offset = 0;
  std::array<uint8_t, kPkRecordSize> descriptor{};
  int64_t records_before = 0;  ///< between the end marker and the descriptor
  int64_t records_after = 0;   ///< between the descriptor and the trailer
};

/// What follows an archive's end marker.
struct ArchiveTrailer {
  TrailerForm form = TrailerForm::none;
  int64_t start = 0;  ///< the byte after the end marker
  int64_t end = 0;    ///< the byte after what was recognised: the chain's end record, or the
                      ///< block's trailer; `start` when nothing was
  std::vector<PakRecord> records{};  ///< PAK, in chain order, at most `kPakRecordLimit`
  bool records_over_limit = false;   ///< PAK: the chain holds more records than `records`
  PkBlock block{};                   ///< PK-style
};

/// Recognises a whole PAK chain, or a PK-style block that fills the file from `start` to its end
/// or to padding (0x1A or 0x00 bytes alone) there, whichever accounts for more bytes (a chain
/// that is only its end record only when no block fits); anything else (a chain cut short,
/// stray bytes) is no trailer.
[[nodiscard]] ArchiveTrailer find_trailer(const ReadBytes& read, int64_t start, int64_t file_size);

/// The form a descriptor names.
[[nodiscard]] PkForm pk_form(const std::array<uint8_t, kPkRecordSize>& descriptor);

}  // namespace korvelin
