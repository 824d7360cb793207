// Runs the jobs that write, /DA (plain, with /F or with /V) and /I, on the fakes over arbitrary
// (mostly damaged) archives and comparison directories built from the input, with host faults
// planted on the way; on request the archive gets comments after its end marker, PAK records or
// a PK-style block, well formed or not. Checks that the archive afterwards is unchanged, or holds
// exactly its unmarked members byte for byte, the end marker and the comments of the archive and
// of those members (renumbered or moved, never one of a dropped member), or is erased with every
// member marked; that comments in a form the rewrite does not know leave the archive unchanged;
// that it changes only when every member lies wholly inside it; that every /I output holds
// exactly one member and the end marker; that nothing else is created, changed or left behind;
// and that the run's closing line tells what happened.
//
// Input: a flag byte, a fault byte, a count n and n member bytes (what the comparison directory
// holds at the name of member 1, 2 and so on, and the /V answer), with kAppendTrailer a byte
// that chooses the comments, then the archive's bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arc/scan_archive.h"
#include "driver/option_set.h"
#include "dupes/delete_archive_duplicates.h"
#include "dupes/match_member.h"
#include "dupes/plain_member_name.h"
#include "fakes/fake_host.h"
#include "host/dos.h"
#include "support/run_end.h"
#include "unit/trailer_fixture.h"
#include "writer/write_individual_archives.h"

namespace {

using namespace korvelin;

constexpr std::string_view kArchive = "C:\\ARCS\\FUZZ.ARC";
constexpr std::string_view kArchiveDirectory = "C:\\ARCS\\";
constexpr std::string_view kTemporary = "C:\\ARCS\\~!~.ARC";
constexpr std::string_view kOutputDirectory = "C:\\OUT\\";
constexpr std::string_view kEnd{"\x1A\0", 2};
constexpr int32_t kLargestFile = 4096;  // duplicates of bigger members would only cost time

// The flag byte.
constexpr uint8_t kJobMask = 3;  // 0 /DA, 1 /DA /F, 2 /DA /V, 3 /I
constexpr uint8_t kTest = 4;
constexpr uint8_t kCompareInArchiveDirectory = 8;  // the archive (and ~!~.ARC) among the files
constexpr uint8_t kStaleTemporary = 16;            // a ~!~.ARC left by an earlier run
constexpr uint8_t kSmallDrive = 32;                // the space check can stop the writer
constexpr uint8_t kNoKernelCopy = 64;
constexpr uint8_t kAppendTrailer = 128;  // comments after the end marker, chosen by a byte

// The byte that chooses the comments: the low two bits the form (PAK, or a PK-style block with
// the archive comment, the file comments, or both), then a fault in it (a PAK record numbering
// a member that is not there, an unknown PK descriptor), then junk after the PAK chain or one PK
// file comment too few; the high four bits choose the PAK records.
constexpr uint8_t kTrailerForm = 3;
constexpr uint8_t kTrailerOff = 4;
constexpr uint8_t kTrailerShort = 8;

// What the comparison directory holds at a member's name (the low three bits of its byte).
enum Kind : uint8_t {
  kNothing,
  kDuplicate,      // same size, date, time and check word
  kOtherContents,  // same size, date and time; other bytes
  kOtherSize,
  kOtherTime,
  kDirectoryEntry,
  kSpecialEntry,
  kSecondDuplicate,  // so that duplicates come often
};
constexpr uint8_t kAnswerYes = 8;  // the /V answer for this member

// Aborts, naming the line of the check that failed, so that a finding says what broke.
void check_at(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(condition) check_at((condition), __LINE__)

Catalogue& the_catalogue() {
  static Catalogue catalogue;  // as in the program: one table, refilled by every scan
  return catalogue;
}

struct Input {
  uint8_t flags = 0;
  uint8_t fault = 0;
  std::vector<uint8_t> members;  // one byte per member, from member 1
  uint8_t trailer = 0;
  std::string archive;
};

Input decode(const uint8_t* data, size_t size) {
  Input input;
  size_t at = 0;
  const auto byte = [&] { return at < size ? data[at++] : uint8_t{0}; };
  input.flags = byte();
  input.fault = byte();
  const size_t wanted = byte();
  const size_t count = std::min(wanted, size - std::min(at, size));
  input.members.assign(data + std::min(at, size), data + std::min(at, size) + count);
  at = std::min(at + count, size);
  if ((input.flags & kAppendTrailer) != 0) input.trailer = byte();
  input.archive.assign(reinterpret_cast<const char*>(data) + at, size - at);
  return input;
}

// The check word of ARC headers: CRC-16, reflected polynomial 0xA001, starting from 0.
struct Crc16 {
  std::array<uint16_t, 256> table{};
  std::array<uint8_t, 256> by_high_byte{};  // the index whose table entry has this high byte
  Crc16() {
    for (int index = 0; index < 256; ++index) {
      uint16_t value = static_cast<uint16_t>(index);
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
      table[index] = value;
      by_high_byte[value >> 8] = static_cast<uint8_t>(index);
    }
  }
  [[nodiscard]] uint16_t step(uint16_t crc, uint8_t byte) const {
    return static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ byte) & 0xFF]);
  }
  [[nodiscard]] uint16_t of(std::string_view bytes) const {
    uint16_t crc = 0;
    for (const char byte : bytes) crc = step(crc, static_cast<uint8_t>(byte));
    return crc;
  }
  // Sets the last two bytes so that the whole has check word `wanted`.
  void force(std::string& bytes, uint16_t wanted) const {
    const uint16_t before = of(std::string_view(bytes).substr(0, bytes.size() - 2));
    const uint8_t last = by_high_byte[wanted >> 8];
    const uint8_t middle_high = static_cast<uint8_t>((wanted ^ table[last]) & 0xFF);
    const uint8_t first = by_high_byte[middle_high];
    const uint16_t middle = static_cast<uint16_t>((before >> 8) ^ table[first]);
    bytes[bytes.size() - 2] = static_cast<char>(first ^ (before & 0xFF));
    bytes[bytes.size() - 1] = static_cast<char>(last ^ (middle & 0xFF));
  }
};

const Crc16& crc16() {
  static const Crc16 crc;
  return crc;
}

// The bytes of a file that duplicates the member: its size, and its check word where the size
// leaves room for one (an empty file's is 0), so that it matches in contents too.
std::string duplicate_bytes(const CatalogueEntry& entry) {
  std::string bytes(static_cast<size_t>(entry.uncompressed_size), '\0');
  for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 37 + 11);
  if (bytes.size() >= 2) {
    crc16().force(bytes, entry.crc);
    CHECK(crc16().of(bytes) == entry.crc);
  }
  return bytes;
}

struct Setup {
  OptionSet options;
  std::string directory;  // compared with (/DA)
  bool individual = false;
};

Setup decode_setup(const Input& input) {
  Setup setup;
  const uint8_t job = input.flags & kJobMask;
  setup.individual = job == 3;
  setup.options.individual = setup.individual;
  setup.options.delete_from_archive = !setup.individual;
  setup.options.force = job == 1;
  setup.options.verify = job == 2;
  setup.options.test = (input.flags & kTest) != 0;
  setup.options.search_directory = std::string(kArchiveDirectory);
  setup.directory = (input.flags & kCompareInArchiveDirectory) != 0 ? std::string(kArchiveDirectory)
                                                                    : std::string("C:\\CMP\\");
  setup.options.output_directory =
      setup.individual ? std::string(kOutputDirectory) : setup.directory;
  setup.options.output_given = true;
  return setup;
}

// Puts at each member's name what its byte asks for. A name that is not plain is never looked
// up, and the names of the archive and of ~!~.ARC already have their files.
void build_directory(FakeHost& host, const Setup& setup, const Input& input,
                     const Catalogue& catalogue) {
  host.fs.add_directory(setup.directory);
  const size_t members = std::min<size_t>(input.members.size(), catalogue.count);
  for (size_t index = 0; index < members; ++index) {
    const CatalogueEntry& entry = catalogue[static_cast<int>(index + 1)];
    const std::string path = candidate_path(setup.directory, entry.name.view());
    if (!is_plain_member_name(entry.name.view()) || path == kArchive || path == kTemporary)
      continue;
    const bool small = entry.uncompressed_size >= 0 && entry.uncompressed_size <= kLargestFile;
    switch (input.members[index] & 7) {
      case kDuplicate:
      case kSecondDuplicate:
        if (small) host.fs.add_file(path, duplicate_bytes(entry), entry.date_time);
        break;
      case kOtherContents:
        if (small && entry.uncompressed_size > 0) {
          std::string bytes = duplicate_bytes(entry);
          bytes[0] = static_cast<char>(~bytes[0]);
          host.fs.add_file(path, bytes, entry.date_time);
        }
        break;
      case kOtherSize:
        host.fs.add_file(path, "other size", entry.date_time);
        break;
      case kOtherTime:
        if (small) host.fs.add_file(path, duplicate_bytes(entry), entry.date_time ^ 1);
        break;
      case kDirectoryEntry:
        host.fs.add_directory(path);
        break;
      case kSpecialEntry:
        host.fs.add_special(path);
        break;
      default:
        break;
    }
  }
  for (const uint8_t member : input.members) {
    host.console.keys.push_back((member & kAnswerYes) != 0 ? 'y' : 'n');
  }
}

// A failure planted on the host after the scan, on the temporary archive or the archive: fault
// 0 is none, and the one of code 0 a short read of the archive after a length from the byte.
// Returns the code with which every read of the archive now fails, 0 when its reads succeed.
int plant_fault(FakeHost& host, uint8_t fault) {
  struct Planted {
    FakeOp op;
    std::string_view path;
    int code;
  };
  static constexpr Planted kPlanted[] = {
      {FakeOp::write, kTemporary, 28},  {FakeOp::replace, kArchive, 13},
      {FakeOp::read, kArchive, 0},      {FakeOp::read, kArchive, 5},
      {FakeOp::create, kTemporary, 28}, {FakeOp::sync, kTemporary, 5},
      {FakeOp::erase, kArchive, 13}};
  if (fault % 8 == 0) return 0;
  const Planted& planted = kPlanted[fault % 8 - 1];
  if (planted.code == 0) {
    host.fs.plant_short_read(kArchive, int64_t{fault >> 3} * 97);
    return 0;
  }
  host.fs.plant_failure(planted.op, planted.path, planted.code);
  return planted.op == FakeOp::read ? planted.code : 0;
}

// Every member lies wholly inside the archive: the only archives a job may copy from.
bool every_member_whole(const Catalogue& catalogue, const std::string& archive) {
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    if (entry.stored_length < 29 || entry.header_offset < 0) return false;
    if (int64_t{entry.header_offset} + entry.stored_length > static_cast<int64_t>(archive.size())) {
      return false;
    }
  }
  return true;
}

std::string member_bytes(const CatalogueEntry& entry, const std::string& archive) {
  return archive.substr(static_cast<size_t>(entry.header_offset),
                        static_cast<size_t>(entry.stored_length));
}

// Where the end marker of the catalogue's chain stands: after the last member.
int64_t marker_position(const Catalogue& catalogue) {
  if (catalogue.count == 0) return 0;
  const CatalogueEntry& last = catalogue[catalogue.count];
  return int64_t{last.header_offset} + last.stored_length;
}

// The archive cut after its last member, closed by the end marker and the comments `choice`
// asks for; as it was when its last member runs past its end.
std::string with_trailer(const std::string& archive, const Catalogue& catalogue, uint8_t choice) {
  const int64_t end = marker_position(catalogue);
  if (end < 0 || end > std::ssize(archive)) return archive;
  std::string out = archive.substr(0, static_cast<size_t>(end)) + std::string(kEnd);
  const int count = catalogue.count;
  const int form = choice & kTrailerForm;
  const bool off = (choice & kTrailerOff) != 0;
  const bool shortened = (choice & kTrailerShort) != 0;
  if (form == 0) {
    const int records = (choice >> 4) % 6;
    for (int i = 0; i < records; ++i) {
      const int number = (i * 5 + (choice >> 4)) % (count + (off ? 2 : 1));
      out +=
          fixture::pak_record(static_cast<uint8_t>(1 + i % 4), static_cast<uint16_t>(number),
                              std::string(static_cast<size_t>(i * 3), static_cast<char>('a' + i)));
    }
    out += fixture::kPakEnd;
    if (shortened) out += "junk";
    return out;
  }
  const bool archive_comment = form != 2;
  const bool files = form != 1;
  const int wanted = files ? std::max(count - (shortened ? 1 : 0), 0) : 0;
  std::vector<std::string> comments;
  comments.reserve(static_cast<size_t>(wanted));
  for (int i = 0; i < wanted; ++i) comments.push_back("comment " + std::to_string(i + 1));
  const std::string_view descriptor = off         ? std::string_view("\x02\x02\x02\x02", 4)
                                      : form == 1 ? fixture::kPkArchiveOnly
                                      : form == 2 ? fixture::kPkFilesOnly
                                                  : fixture::kPkBoth;
  return out + fixture::pk_block(std::ssize(out), archive_comment ? "the archive" : "", descriptor,
                                 comments);
}

uint32_t le32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// What a rewrite keeping the unmarked members must write after its end marker, which ends at
// `new_start`, worked out from the old archive's bytes; `refused` when the comments are in a form
// it must not rewrite.
struct KeptTrailer {
  std::string bytes{};
  bool refused = false;
};

bool pak_chain(const std::string& archive, size_t start, const Catalogue& catalogue,
               KeptTrailer& kept) {
  std::vector<uint16_t> numbers(catalogue.count + 1, 0);
  uint16_t next = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    if (catalogue[number].mark == 0) numbers[number] = ++next;
  }
  std::string out;
  bool refused = false;
  size_t at = start;
  for (;;) {
    if (at + 2 > archive.size() || static_cast<uint8_t>(archive[at]) != 0xFE) return false;
    if (archive[at + 1] == 0) break;
    if (at + 8 > archive.size()) return false;
    const uint32_t length = le32_at(archive, at + 4);
    if (length > archive.size() - at - 8) return false;
    const auto number = static_cast<uint16_t>(static_cast<uint8_t>(archive[at + 2]) |
                                              static_cast<uint8_t>(archive[at + 3]) << 8);
    refused = refused || number > catalogue.count;
    if (!refused && (number == 0 || numbers[number] != 0)) {
      std::string record = archive.substr(at, 8 + length);
      const uint16_t renumbered = number == 0 ? 0 : numbers[number];
      record[2] = static_cast<char>(renumbered & 0xFF);
      record[3] = static_cast<char>(renumbered >> 8);
      out += record;
    }
    at += 8 + length;
  }
  kept = {out + std::string(fixture::kPakEnd), refused};
  return true;
}

KeptTrailer pk_block_kept(const std::string& archive, size_t start, const Catalogue& catalogue,
                          int64_t new_start) {
  const size_t size = archive.size();
  if (size < start + 40 || (size - 8 - start) % 32 != 0) return {};
  if (archive.compare(size - 8, 4, "PK\xAA\x55") != 0) return {};
  const size_t descriptor = le32_at(archive, size - 4);
  if (descriptor < start || descriptor + 32 > size - 8 || (descriptor - start) % 32 != 0) return {};
  const std::string head = archive.substr(descriptor, 4);
  const bool archive_only = head == std::string("\x20\x20\x20\x00", 4);
  const bool files = head[0] == 1 && (head[3] == 0x20 || head[3] == 0);
  const bool archive_comment = archive_only || (files && head[3] == 0);
  const size_t before = (descriptor - start) / 32;
  const size_t after = (size - 8 - descriptor) / 32 - 1;
  if ((!archive_only && !files) || before != (archive_comment ? 1u : 0u) ||
      after != (files ? size_t{catalogue.count} : 0u)) {
    return {.refused = true};
  }
  std::string out = archive.substr(start, (descriptor - start) + 32);
  for (int number = 1; files && number <= catalogue.count; ++number) {
    if (catalogue[number].mark == 0) out += archive.substr(descriptor + size_t{32} * number, 32);
  }
  out += "PK\xAA\x55";
  fixture::put_le32_bytes(out, static_cast<uint32_t>(new_start + (archive_comment ? 32 : 0)));
  return {out, false};
}

KeptTrailer kept_trailer(const std::string& archive, const Catalogue& catalogue,
                         int64_t new_start) {
  const int64_t marker = marker_position(catalogue);
  if (marker < 0 || marker + 2 > std::ssize(archive)) return {};
  if (archive.compare(static_cast<size_t>(marker), 2, kEnd) != 0) return {};
  const auto start = static_cast<size_t>(marker + 2);
  KeptTrailer kept;
  if (pak_chain(archive, start, catalogue, kept)) return kept;
  return pk_block_kept(archive, start, catalogue, new_start);
}

// How a job ended.
struct Outcome {
  bool completed = false;
  int failure = 0;  // the input/output failure's number
};

Outcome run_job(FakeHost& host, const Setup& setup, Catalogue& catalogue) {
  Outcome outcome;
  try {
    if (setup.individual) {
      write_individual_archives(host.host, setup.options, catalogue, kArchive);
    } else {
      delete_archive_duplicates(host.host, setup.options, catalogue, kArchive);
    }
    outcome.completed = true;
  } catch (const RunEnded&) {
  } catch (const IoFailure& failure) {
    outcome.failure = failure.code;
  }
  return outcome;
}

using Files = std::map<std::string, std::string>;

Files files_of(const FakeFileSystem& fs) {
  Files files;
  for (const std::string& path : fs.paths()) {
    files[path] = (fs.is_directory(path) ? "dir " : "") + fs.contents(path);
  }
  return files;
}

// Whether a line of the report starts with `text`: a member's name, shown at the start of its
// line, holds at most 12 bytes and cannot pass for the longer texts looked for.
bool has_line(const std::string& out, std::string_view text) {
  return out.starts_with(text) || out.find("\r\n" + std::string(text)) != std::string::npos;
}

const std::string kNewSize = "New size of " + std::string(kArchive) + " is ";
constexpr std::string_view kDeleted = "All files in ARC file match -- ARC file is deleted\r\n";
constexpr std::string_view kNoSpace = "Not enough space on drive C: for next output ARC file.";
constexpr std::string_view kRefused =
    "ARC file not changed -- its comments are in a form this program does not rewrite\r\n";

// /DA: the marks say what the job decided; the archive must show exactly that, or be as it was.
// `read_fault` is the code every read of the archive fails with (0: they succeed).
void check_archive_job(const FakeHost& host, const Setup& setup, const Catalogue& catalogue,
                       const std::string& archive, const Files& before, const Outcome& outcome,
                       int read_fault) {
  int marked = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    if (entry.mark == 0) continue;
    CHECK(entry.mark == 1 && !setup.options.test);
    ++marked;
    // Only a member whose name is there is marked, never for the archive itself, and without
    // /F or /V only for a file of its size.
    const std::string path = candidate_path(setup.directory, entry.name.view());
    CHECK(before.contains(path) && path != kArchive);
    if (!setup.options.force && !setup.options.verify && !before.at(path).starts_with("dir ")) {
      CHECK(before.at(path).size() == static_cast<size_t>(entry.uncompressed_size));
    }
  }
  // A damaged member ends the run before the archive is replaced or erased: as the short read,
  // unless a failing read of the archive (comparing a stored member) ended it before that.
  const bool whole = every_member_whole(catalogue, archive);
  if (!setup.options.test && marked > 0 && !whole) {
    CHECK(outcome.failure == kShortRead || (read_fault != 0 && outcome.failure == read_fault));
  }
  const std::string& out = host.console.out;
  const bool present = host.fs.exists(kArchive);
  const std::string now = host.fs.contents(kArchive);
  std::string kept;
  for (int number = 1; number <= catalogue.count; ++number) {
    if (catalogue[number].mark == 0) kept += member_bytes(catalogue[number], archive);
  }
  const KeptTrailer trailer = kept_trailer(archive, catalogue, std::ssize(kept) + 2);
  // A rewrite that was due stops short of comments it does not know, and says so.
  if (trailer.refused && outcome.completed && !setup.options.test && marked > 0 &&
      marked < catalogue.count) {
    CHECK(has_line(out, kRefused) && now == archive);
  }
  if (present && now == archive) {
    CHECK(!has_line(out, kNewSize) && !has_line(out, kDeleted));
    return;
  }
  // Changed: only a real run over whole members, and its report says so.
  CHECK(!setup.options.test && whole && outcome.completed);
  if (!present) {
    CHECK(marked == catalogue.count && has_line(out, kDeleted));
    return;
  }
  CHECK(marked > 0 && marked < catalogue.count && !trailer.refused);
  CHECK(now == kept + std::string(kEnd) + trailer.bytes);
  CHECK(has_line(out, kNewSize + std::to_string(now.size()) + " bytes.\r\n"));
}

// /I: the archive stays; the outputs hold members 1, 2 and so on up to where the run ended,
// each exactly one member and the end marker (an output that a failure cut short is gone).
void check_individual_job(const FakeHost& host, const Setup& setup, const Catalogue& catalogue,
                          const std::string& archive, const Outcome& outcome) {
  CHECK(host.fs.contents(kArchive) == archive);
  std::multiset<std::string> outputs;
  for (const std::string& path : host.fs.paths()) {
    if (path.starts_with(kOutputDirectory)) outputs.insert(host.fs.contents(path));
  }
  const bool whole = every_member_whole(catalogue, archive);
  if (setup.options.test || !whole) CHECK(outputs.empty());
  if (!setup.options.test && !whole) CHECK(outcome.failure == kShortRead);
  CHECK(outputs.size() <= catalogue.count);
  std::multiset<std::string> expected;
  for (size_t number = 1; number <= outputs.size(); ++number) {
    expected.insert(member_bytes(catalogue[static_cast<int>(number)], archive) + std::string(kEnd));
  }
  CHECK(outputs == expected);
  // After the bell: longer than any member name, it cannot come from one.
  const bool stopped = host.console.out.find(kNoSpace) != std::string::npos;
  if (outcome.completed && !stopped && !setup.options.test) {
    CHECK(outputs.size() == catalogue.count);
  }
}

// Nothing but the archive, ~!~.ARC and the outputs may change: the comparison files stay, and
// no temporary file is left behind (one an earlier run left may go).
void check_nothing_else(const FakeHost& host, const Setup& setup, const Files& before) {
  const Files after = files_of(host.fs);
  for (const auto& [path, bytes] : after) {
    if (path == kArchive || (setup.individual && path.starts_with(kOutputDirectory))) continue;
    CHECK(before.contains(path) && before.at(path) == bytes);
  }
  for (const auto& [path, bytes] : before) {
    if (path == kArchive || path == kTemporary) continue;
    CHECK(after.contains(path));
  }
  CHECK(host.fs.open_files == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input = decode(data, size);
  FakeHost host;
  host.fs.add_file(kArchive, input.archive);
  Catalogue& catalogue = the_catalogue();
  try {
    scan_archive(host.host, catalogue, kArchive, false, false, ArchiveUse::read);
    if ((input.flags & kAppendTrailer) != 0) {
      input.archive = with_trailer(input.archive, catalogue, input.trailer);
      host.fs.add_file(kArchive, input.archive);
      scan_archive(host.host, catalogue, kArchive, false, false, ArchiveUse::read);
    }
  } catch (const RunEnded&) {
    return 0;  // no archive, or too many members: no job runs
  }
  const Setup setup = decode_setup(input);
  build_directory(host, setup, input, catalogue);
  host.fs.add_directory(kOutputDirectory);
  if ((input.flags & kStaleTemporary) != 0) host.fs.add_file(kTemporary, "left by a killed run");
  if ((input.flags & kSmallDrive) != 0) {
    host.fs.set_free_space('C', static_cast<int32_t>(input.archive.size() / 2));
  }
  host.fs.copy_supported = (input.flags & kNoKernelCopy) == 0;
  const int read_fault = plant_fault(host, input.fault);
  const Files before = files_of(host.fs);

  const Outcome outcome = run_job(host, setup, catalogue);
  if (setup.individual) {
    check_individual_job(host, setup, catalogue, input.archive, outcome);
  } else {
    check_archive_job(host, setup, catalogue, input.archive, before, outcome, read_fault);
  }
  check_nothing_else(host, setup, before);
  return 0;
}
