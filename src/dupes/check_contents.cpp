#include "dupes/check_contents.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "arc/crc16.h"

namespace korvelin {

namespace {

constexpr std::string_view kContentsDiffer = " -- File contents differ";
constexpr std::string_view kNotRegular = " -- Not a regular file";
constexpr std::string_view kCannotRead = " -- File cannot be read";

// Entries that hold no bytes of their own to compare: directories, labels, and devices, FIFOs,
// sockets and links that lead to no regular file, which are never opened.
constexpr uint8_t kNoContents = kAttrDirectory | kAttrVolumeLabel | kAttrSystem;

// The block the file is read through: a file of any size costs this much memory.
constexpr size_t kCheckBlock = 16384;

// The check word of the first `length` bytes of `file`; `read` tells how many there were.
int check_word(File& file, int64_t length, uint16_t& crc, int64_t& read) {
  std::array<uint8_t, kCheckBlock> block;  // every byte is written before it is read
  crc = kCrc16Start;
  read = 0;
  while (read < length) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(length - read, kCheckBlock));
    size_t got = 0;
    if (const int code = file.read_at(read, {block.data(), wanted}, got)) return code;
    if (got == 0) break;
    crc = crc16_update(crc, {block.data(), got});
    read += static_cast<int64_t>(got);
  }
  return kOk;
}

}  // namespace

std::string_view contents_remark(FileSystem& fs, const CatalogueEntry& entry, const DirEntry& found,
                                 std::string_view path, std::optional<FileId>& id) {
  id.reset();
  if ((found.attributes & kNoContents) != 0) return kNotRegular;
  std::unique_ptr<File> file;
  if (fs.open_read_only(path, file) != kOk) return kCannotRead;
  // The job tells by it whether the file is the archive, without another look at the name.
  if (FileId opened; file->id(opened) == kOk) id = opened;
  // The file may have changed since the search: a size that differs now is other contents.
  int64_t size = 0;
  if (file->size(size) != kOk) return kCannotRead;
  if (size != entry.uncompressed_size) return kContentsDiffer;
  uint16_t crc = 0;
  int64_t read = 0;
  if (check_word(*file, size, crc, read) != kOk) return kCannotRead;
  if (read != size || crc != entry.crc) return kContentsDiffer;
  return "";
}

}  // namespace korvelin
