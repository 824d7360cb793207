#include "arc/scan_archive.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "arc/decode_header.h"
#include "arc/read_trailer.h"
#include "support/messages.h"
#include "support/number_text.h"
#include "support/open_file.h"
#include "support/record.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

// How the walk along the chain of headers ended.
enum class ChainEnd {
  end_of_data,  // the file ran out at a header position: the catalogue simply ends
  end_marker,   // a header with method 0
  bad_marker,   // a header that does not start with 0x1A
  over_limit,   // a further member after the table is full
};

struct ChainWalk {
  ChainEnd end = ChainEnd::end_of_data;
  int64_t marker_position = 0;  // where the end marker's header was read
};

// Bytes read at once: from the start of an archive, so that a small archive's headers all come in
// one read, and again wherever a header follows a small member, since the headers of small
// members lie many to a block. After a large member, a header is one read of its 29 bytes: the
// member's data are never read.
constexpr size_t kBlock = 16384;
constexpr int64_t kSmallMember = kBlock / 4;

// Where the headers come from: blocks of the file, or one read per header.
class HeaderReader {
 public:
  HeaderReader(File& file, int64_t file_size) : file_(file), file_size_(file_size) {}

  // The 29 bytes at `position`; false when fewer are there. A failing read is an input/output
  // failure, never a quiet end, so that no job works on a catalogue that lost members to a bad
  // disk. Positions come in increasing order.
  // Any bytes inside the file: from the block when it holds them (the whole of a small archive),
  // else one read that must bring them all.
  void read_inside(int64_t position, std::span<uint8_t> bytes) {
    if (block_read_ && in_block(position, bytes.size())) {
      std::copy_n(block_.begin() + (position - block_start_), bytes.size(), bytes.begin());
      return;
    }
    read_whole(file_, position, bytes);
  }

  bool read(int64_t position, HeaderBytes& bytes) {
    const bool small_step = position - previous_ < kSmallMember;
    previous_ = position;
    if (!block_read_) read_block(0);
    if (!in_block(position, bytes.size())) {
      // Past the start of a block that reaches the end of the file, nothing more is there.
      if (position >= block_start_ && block_start_ + block_got_ == file_size_) return false;
      if (small_step) read_block(position);
    }
    if (in_block(position, bytes.size())) {
      std::copy_n(block_.begin() + (position - block_start_), bytes.size(), bytes.begin());
      return true;
    }
    if (position == block_start_) return false;  // the block just read holds fewer than 29
    size_t got = 0;
    check_io(file_.read_at(position, bytes, got), "reading an ARC header");
    return got == bytes.size();
  }

 private:
  bool in_block(int64_t position, size_t size) const {
    return position >= block_start_ &&
           position + static_cast<int64_t>(size) <= block_start_ + block_got_;
  }

  void read_block(int64_t position) {
    block_read_ = true;
    block_start_ = position;
    size_t got = 0;
    const auto wanted = static_cast<size_t>(std::min<int64_t>(file_size_ - position, kBlock));
    check_io(file_.read_at(position, std::span(block_.data(), wanted), got),
             "reading an ARC header");
    block_got_ = static_cast<int64_t>(got);
  }

  File& file_;
  const int64_t file_size_;
  std::array<uint8_t, kBlock> block_;
  int64_t block_start_ = 0;
  int64_t block_got_ = 0;
  int64_t previous_ = 0;
  bool block_read_ = false;
};

// Steps from header to header over the members' data, never reading the data itself. Positions
// are 64-bit, so a corrupt size cannot wrap a sum; a position that comes out negative counts as
// past the end.
ChainWalk walk_chain(HeaderReader& reader, int64_t file_size, Catalogue& catalogue) {
  HeaderBytes bytes;
  int64_t position = 0;
  for (;;) {
    if (position < 0 || position >= file_size) return {ChainEnd::end_of_data};
    if (!reader.read(position, bytes)) return {ChainEnd::end_of_data};
    const ArcHeader header = decode_header(bytes);
    if (header.marker != kMarker) return {ChainEnd::bad_marker};
    if (header.method == 0) return {ChainEnd::end_marker, position};
    if (catalogue.count == kCatalogueLimit) return {ChainEnd::over_limit};
    catalogue[catalogue.count + 1] = catalogue_entry(header, static_cast<int32_t>(position));
    ++catalogue.count;
    position += int64_t{header.compressed_size} + kHeaderSize;
  }
}

// Cuts the bytes that belong to no archive (only reports them under /T). They begin two bytes
// after the end marker's first byte, or after the end record of a PAK chain there; a PK-style
// comment block there runs to the end of the file and leaves nothing to cut. The marker's full
// 29-byte read succeeded, so at least 27 bytes follow the marker here.
// Returns the size the archive has after the trim (under /T: would have).
int64_t trim_after_marker(Host& host, File& file, HeaderReader& reader, int64_t file_size,
                          int64_t marker_position, std::string_view archive_name, bool test) {
  const ReadBytes read = [&reader](int64_t position, std::span<uint8_t> bytes) {
    reader.read_inside(position, bytes);
    return true;
  };
  const ArchiveTrailer trailer = find_trailer(read, marker_position + 2, file_size);
  const int64_t archive_end = trailer.end;
  if (archive_end == file_size) return file_size;
  const auto surplus = static_cast<int32_t>(file_size - archive_end);
  if (!test) check_io(file.truncate(archive_end), "trimming an ARC file");
  const std::string_view verb =
      test ? " non-ARC bytes WOULD be trimmed from: " : " non-ARC bytes trimmed from: ";
  host.out.write(right_aligned(comma_text(surplus), 6));
  host.out.write(verb);
  host.out.line(archive_name);
  host.out.end_line();
  return archive_end;
}

// The trim's record: the sizes before and after it, and the bytes kept after the end marker
// (comments). An archive without an end marker, or with members beyond it, keeps every byte.
void write_trim_record(Host& host, std::string_view archive_name, int64_t size_before,
                       int64_t size_after, int64_t kept_after_end, bool test) {
  host.tally.trimmed_bytes += size_before - size_after;
  if (!host.out.form().records) return;
  const std::optional<std::string> host_path = host.fs.host_path_of(archive_name);
  Record record("trim");
  record.dos("archive", archive_name).host("host_path", host_path);
  record.number("size_before", size_before).number("size_after", size_after);
  record.number("kept_after_end", kept_after_end).flag("test", test);
  host.out.record(record);
}

// True when every member, its header included, lies before `cut`. A chain whose corrupt sizes
// step backwards can meet its end marker before members that lie further on; cutting after that
// marker would cut those members away, so such an archive keeps its bytes.
bool members_lie_before(const Catalogue& catalogue, int64_t cut) {
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    const int64_t extent = std::max<int64_t>(kHeaderSize, entry.stored_length);
    if (entry.header_offset + extent > cut) return false;
  }
  return true;
}

void fail_on(Host& host, ChainEnd end) {
  if (end == ChainEnd::bad_marker)
    refuse_archive(host, "Error -- file is not a recognized ARC file.");
  if (end == ChainEnd::over_limit) {
    refuse_archive(host, "Error -- Number of ARC files greater than limit of " +
                             comma_text(kCatalogueLimit) + "; processing halted.");
  }
}

}  // namespace

void scan_archive(Host& host, Catalogue& catalogue, std::string_view archive_name, bool trim,
                  bool test, ArchiveUse use) {
  catalogue.count = 0;
  const std::unique_ptr<File> file = open_input_file(host, archive_name, use);
  if (trim) {
    host.out.write("Checking for non-ARC bytes in: ");
    host.out.line(archive_name);
  }
  int64_t file_size = 0;
  check_io(file->size(file_size), "taking the size of an ARC file");
  catalogue.file_size = file_size;
  HeaderReader reader(*file, file_size);
  const ChainWalk walk = walk_chain(reader, file_size, catalogue);
  fail_on(host, walk.end);
  int64_t size_after = file_size;
  int64_t kept_after_end = 0;
  if (trim && walk.end == ChainEnd::end_marker &&
      members_lie_before(catalogue, walk.marker_position + 2)) {
    size_after =
        trim_after_marker(host, *file, reader, file_size, walk.marker_position, archive_name, test);
    kept_after_end = size_after - (walk.marker_position + 2);
  }
  check_io(file->close(), "closing an ARC file");
  if (trim) write_trim_record(host, archive_name, file_size, size_after, kept_after_end, test);
}

}  // namespace korvelin
