#include "dupes/check_contents.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "arc/crc16.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

constexpr std::string_view kNotRegular = " -- Not a regular file";
constexpr std::string_view kCannotRead = " -- File cannot be read";

// Entries that hold no bytes of their own to compare: directories, labels, and devices, FIFOs,
// sockets and links that lead to no regular file, which are never opened.
constexpr uint8_t kNoContents = kAttrDirectory | kAttrVolumeLabel | kAttrSystem;

// The block the file is read through: a file of any size costs this much memory, taken at the
// first check and kept (the jobs run on one thread). A stored member's bytes come through its
// second half, beside the file's in the first: a member of up to 64 KB is one read of the file and
// one of the archive. Halves of 8 KB cost a member of 64 KB sixteen reads.
constexpr size_t kCheckBlock = size_t{128} << 10;
constexpr size_t kCompareBlock = kCheckBlock / 2;

std::span<uint8_t> check_block() {
  static const std::unique_ptr<uint8_t[]> block =
      std::make_unique_for_overwrite<uint8_t[]>(kCheckBlock);
  return {block.get(), kCheckBlock};
}

// A file that takes more than one read is read from start to end: the host may read ahead.
void note_reading(File& file, int64_t length, size_t block) {
  if (length > static_cast<int64_t>(block)) file.will_read_through();
}

// The method of a member stored without compression: its data are the file's bytes.
constexpr uint8_t kStoredMethod = 2;

// The check word of the first `length` bytes of `file`; `read` tells how many there were.
int check_word(File& file, int64_t length, uint16_t& crc, int64_t& read) {
  const std::span<uint8_t> block = check_block();
  note_reading(file, length, kCheckBlock);
  crc = kCrc16Start;
  read = 0;
  while (read < length) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(length - read, kCheckBlock));
    size_t got = 0;
    if (const int code = file.read_at(read, block.first(wanted), got)) return code;
    if (got == 0) break;
    crc = crc16_update(crc, {block.data(), got});
    read += static_cast<int64_t>(got);
  }
  return kOk;
}

File& archive_file(FileSystem& fs, ArchiveSource& archive) {
  if (!archive.file) {
    check_io(fs.open_read_only(archive.path, archive.file), "opening " + std::string(archive.path));
    // Its members' data are read in the order they stand.
    archive.file->will_read_through();
  }
  return *archive.file;
}

// Compares the first `length` bytes of `file` with the member's data in the archive, and takes
// the file's check word on the way. `same` is false at the first difference, or when either
// side ends early.
int compare_stored(FileSystem& fs, File& file, ArchiveSource& source, const CatalogueEntry& entry,
                   int64_t length, uint16_t& crc, bool& same) {
  File& archive = archive_file(fs, source);
  const std::span<uint8_t> ours = check_block().first(kCompareBlock);
  const std::span<uint8_t> theirs = check_block().subspan(kCompareBlock);
  note_reading(file, length, kCompareBlock);
  const int64_t data = int64_t{entry.header_offset} + kHeaderSize;
  crc = kCrc16Start;
  same = false;
  for (int64_t done = 0; done < length;) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(length - done, kCompareBlock));
    size_t got = 0;
    if (const int code = file.read_at(done, ours.first(wanted), got)) return code;
    if (got != wanted) return kOk;
    size_t stored = 0;
    check_io(archive.read_at(data + done, theirs.first(wanted), stored),
             "reading " + std::string(source.path));
    if (stored != wanted ||
        !std::equal(ours.begin(), ours.begin() + static_cast<ptrdiff_t>(got), theirs.begin())) {
      return kOk;
    }
    crc = crc16_update(crc, ours.first(got));
    done += static_cast<int64_t>(got);
  }
  same = true;
  return kOk;
}

}  // namespace

std::string_view contents_remark(FileSystem& fs, const CatalogueEntry& entry, const DirEntry& found,
                                 std::string_view path, std::optional<FileId>& id,
                                 ArchiveSource& archive) {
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
  // A check word of 16 bits is easily matched on purpose: where the member's own bytes are in the
  // archive, they decide.
  if (entry.method == kStoredMethod) {
    if (int64_t{entry.stored_length} - kHeaderSize != size) return kContentsDiffer;
    bool same = false;
    if (compare_stored(fs, *file, archive, entry, size, crc, same) != kOk) return kCannotRead;
    return same && crc == entry.crc ? "" : kContentsDiffer;
  }
  int64_t read = 0;
  if (check_word(*file, size, crc, read) != kOk) return kCannotRead;
  if (read != size || crc != entry.crc) return kContentsDiffer;
  return "";
}

}  // namespace korvelin
