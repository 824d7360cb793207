// Decodes arbitrary bytes into a catalogue and runs the /P or the /I job on it, under /T or for
// real, on the fakes. Checks that the partition plan ends within one pass per member and puts
// every member into exactly one group that it fits, that every output is one name in the output
// directory and never the input archive, that no two outputs share a name, that /T creates
// nothing, and that a completed real run writes exactly the planned members into each output.
//
// Input: a flag byte, the partition size (4 bytes), the run number (1 byte), then one record of
// 18 bytes per member (at most 1,024): a size selector, 4 size bytes and the 13 name bytes of
// the header. The members follow one another like a scanned chain; the archive file holds
// enough bytes for the small ones, so that the writer copies them, and none for huge ones,
// which then end the run as the short read they are.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arc/decode_header.h"
#include "driver/option_set.h"
#include "fakes/fake_host.h"
#include "host/dos_path.h"
#include "support/comma_text_wide.h"
#include "support/run_end.h"
#include "writer/member_output_name.h"
#include "writer/partition_archive.h"
#include "writer/safe_output_name.h"
#include "writer/write_individual_archives.h"

namespace {

using namespace korvelin;

constexpr size_t kRecordSize = 18;
constexpr int64_t kFileLimit =
    int64_t{32} * 1024;  // keeps every run fast: bytes past it are missing

// The flag byte.
constexpr uint8_t kTest = 1;        // /T
constexpr uint8_t kIndividual = 2;  // /I, else /P
constexpr uint8_t kSubdirs = 4;     // /S without an output path
constexpr uint8_t kSmallDrive = 8;  // only 64 K free: the space check stops the writer
constexpr int kInputShift = 4;      // two bits: where the input archive lies
constexpr int kOutputShift = 6;     // two bits: output directory and prefix

// Aborts, naming the line of the check that failed, so that a finding says what broke.
void check_at(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(condition) check_at((condition), __LINE__)

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t word() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= uint32_t{byte()} << shift;
    return value;
  }
};

// A compressed size of one of four kinds, so that small members are as common as wild ones.
int32_t compressed_size(uint8_t selector, uint32_t raw) {
  switch (selector % 4) {
    case 0:
      return static_cast<int32_t>(raw);  // anything at all
    case 1:
      return static_cast<int32_t>(raw % 4096);  // a small member
    case 2:
      return std::numeric_limits<int32_t>::max() - 29 - static_cast<int32_t>(raw % 64);
    default:
      return -static_cast<int32_t>(raw % 128);  // a backward step
  }
}

Catalogue& the_catalogue() {
  static Catalogue catalogue;
  return catalogue;
}

// Fills the catalogue as a scan would: each header where the previous member's bytes end (the
// position taken modulo 2^31, as no header can lie further out).
void decode_members(Reader& in, Catalogue& catalogue) {
  catalogue.count = 0;
  int64_t position = 0;
  while (catalogue.count < kCatalogueLimit && in.size - in.at >= kRecordSize) {
    ArcHeader header;
    header.marker = kMarker;
    header.method = 2;
    const uint8_t selector = in.byte();
    header.compressed_size = compressed_size(selector, in.word());
    for (uint8_t& name_byte : header.name) name_byte = in.byte();
    ++catalogue.count;
    catalogue[catalogue.count] = catalogue_entry(header, static_cast<int32_t>(position));
    position = (position + int64_t{header.compressed_size} + kHeaderSize) & 0x7FFFFFFF;
  }
}

// The archive's bytes: every member that ends within the limit is there in full.
std::string archive_bytes(const Catalogue& catalogue) {
  int64_t size = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    const int64_t end = int64_t{entry.header_offset} + std::max(entry.stored_length, 0);
    if (end <= kFileLimit) size = std::max(size, end);
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 131 + at / 251);
  return bytes;
}

struct Setup {
  OptionSet options;
  std::string input;      // the archive's path
  std::string directory;  // where the outputs must go
  int16_t run_number = 1;
};

// The output directory and prefix: the usual, the root, a deep one that leaves little room for
// names, or a prefix.
void choose_output(Setup& setup, uint8_t choice) {
  static const char* const kDirectories[] = {"C:\\OUT\\", "C:\\",
                                             ("C:\\DEEP\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\"
                                              "ABCDEFGH\\ABCDEFGH\\ABC\\"),
                                             "C:\\OUT\\"};
  setup.options.output_directory = kDirectories[choice];
  setup.options.output_given = true;
  if (choice == 3) setup.options.output_prefix = "PX";
}

// The input archive: elsewhere, or in the output directory under the name of the first output,
// so that the writer meets its own input.
void choose_input(Setup& setup, uint8_t choice, const Catalogue& catalogue) {
  const std::string& out = setup.directory;
  if (choice == 0 || catalogue.count == 0) {
    setup.input = "C:\\IN\\IN.ARC";
  } else if (choice == 1) {
    const bool prefixed = setup.options.output_given && !setup.options.output_prefix.empty();
    setup.input = out + (prefixed ? "PX" : "T~") + "01~001.ARC";
  } else {
    std::string name;
    uint16_t counter = 1;
    const std::string_view next = catalogue.count > 1 ? catalogue[2].name.view() : "";
    member_output_name(catalogue[1].name, next, name, counter);
    setup.input = out + safe_output_name(name);
  }
  if (setup.input.size() > kPathLimit) setup.input = "C:\\IN\\IN.ARC";
}

Setup decode_setup(Reader& in) {
  Setup setup;
  const uint8_t flags = in.byte();
  setup.options.test = (flags & kTest) != 0;
  setup.options.individual = (flags & kIndividual) != 0;
  setup.options.partition = !setup.options.individual;
  setup.options.partition_size = static_cast<int32_t>(in.word());
  setup.run_number = static_cast<int16_t>(1 + in.byte() % 100);
  setup.options.search_directory = "C:\\IN\\";
  choose_output(setup, static_cast<uint8_t>((flags >> kOutputShift) & 3));
  if ((flags & kSubdirs) != 0) {
    setup.options.subdirectories = true;
    setup.options.output_given = false;
  }
  setup.directory =
      setup.options.output_given ? setup.options.output_directory : setup.options.search_directory;
  return setup;
}

// Every member in exactly one group, numbered 1 to count at most (one pass per group, and
// every pass places a member), and no group over the size in force.
void check_plan(const Catalogue& catalogue, int32_t option_size) {
  int64_t largest = std::numeric_limits<int64_t>::min();
  for (int number = 1; number <= catalogue.count; ++number) {
    largest = std::max<int64_t>(largest, catalogue[number].stored_length);
  }
  const int64_t size = largest > option_size ? largest + 2 : option_size;
  std::vector<int64_t> totals(catalogue.count + 1, 0);
  std::vector<int> members(catalogue.count + 1, 0);
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    CHECK(entry.mark >= 1 && entry.mark <= catalogue.count);
    totals[entry.mark] += entry.stored_length;
    ++members[entry.mark];
    CHECK(totals[entry.mark] <= size);
  }
  for (int group = 2; group <= catalogue.count; ++group) {
    CHECK(members[group] == 0 || members[group - 1] != 0);  // groups are numbered without gaps
  }
}

// The path is one name in `directory`, which it does not leave, and not the input.
void check_output_path(const Setup& setup, std::string_view path) {
  CHECK(path.size() > setup.directory.size() && path.starts_with(setup.directory));
  const std::string_view name = path.substr(setup.directory.size());
  CHECK(name.find_first_of("\\/:") == std::string_view::npos && name != "." && name != "..");
  for (const char byte : name) CHECK(static_cast<unsigned char>(byte) >= 0x20);
  CHECK(path != setup.input);
}

// The outputs named on the main stream: after "Writing output file: " under /P, in the second
// column of each table row under /I (a row starts with the member's name in 13 columns).
std::vector<std::string> named_outputs(const Setup& setup, const std::string& out,
                                       const Catalogue& catalogue) {
  std::vector<std::string> paths;
  if (!setup.options.individual) {
    const std::string_view lead = "Writing output file: ";
    for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
      const size_t start = at + lead.size();
      paths.push_back(out.substr(start, out.find("\r\n", start) - start));
    }
    return paths;
  }
  const std::string rule = std::string(39, '\xC4') + "\r\n";
  size_t at = out.find(rule);
  if (at == std::string::npos) return paths;
  at += rule.size();
  for (int number = 1; number <= catalogue.count; ++number) {
    std::string lead(catalogue[number].name.view());
    lead.resize(15, ' ');
    if (out.compare(at, lead.size(), lead) != 0) break;  // no row: the run ended before it
    // The row ends with the size, right-aligned in 12 columns (wider when it needs more).
    const std::string size_text = comma_text_wide(int64_t{catalogue[number].stored_length} + 2);
    const size_t start = at + 15;
    const size_t row_end = out.find("\r\n", start);
    if (row_end == std::string::npos || row_end < start + size_text.size()) break;
    std::string name_column = out.substr(start, row_end - size_text.size() - start);
    while (!name_column.empty() && name_column.back() == ' ') name_column.pop_back();
    paths.push_back(setup.directory + name_column);
    at = row_end + 2;
  }
  return paths;
}

void check_distinct(const std::vector<std::string>& paths) {
  std::set<std::string> seen;
  for (const std::string& path : paths) CHECK(seen.insert(upper_case(path)).second);
}

// The names that outputs took. Each is written unnamed and linked at its name once whole, or,
// where a file stood at the name, under the temporary name and moved to its own; a failure that
// ends the run erases the temporary one it was writing (an unnamed one goes with its close), and
// the directory is flushed at the end. Nothing else is erased, renamed or cut, and no unnamed
// file stays.
std::vector<std::string> created_paths(const FakeFileSystem& fs) {
  std::vector<std::string> paths;
  std::string pending;
  for (const std::string& effect : fs.effects) {
    if (effect.starts_with("create ")) {
      CHECK(pending.empty());
      pending = effect.substr(7);
    } else if (effect.starts_with("erase ")) {
      CHECK(!pending.empty() && pending == effect.substr(6));
      pending.clear();
    } else if (!effect.starts_with("sync ")) {
      const bool unnamed = pending.find(kFakeUnnamedMark) != std::string::npos;
      CHECK(!pending.empty() && effect.starts_with((unnamed ? "link " : "move ") + pending + " "));
      paths.push_back(effect.substr(6 + pending.size()));
      pending.clear();
    }
  }
  CHECK(fs.unnamed_files() == 0);
  return paths;
}

// The bytes that output `group` (the member number under /I) must hold.
std::string expected_output(const Catalogue& catalogue, const std::string& archive, int group) {
  std::string bytes;
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    if (entry.mark != group || entry.stored_length <= 0) continue;
    bytes.append(archive, static_cast<size_t>(entry.header_offset),
                 static_cast<size_t>(entry.stored_length));
  }
  return bytes + std::string("\x1A\0", 2);
}

void check_real_outputs(const FakeHost& host, const Catalogue& catalogue,
                        const std::string& archive, const std::vector<std::string>& created) {
  int groups = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    groups = std::max<int>(groups, catalogue[number].mark);
  }
  CHECK(static_cast<int>(created.size()) == groups);
  for (int group = 1; group <= groups; ++group) {
    CHECK(host.fs.contents(created[group - 1]) == expected_output(catalogue, archive, group));
  }
}

// Runs the job; true when it ran to its end (no fatal error, no input/output failure).
bool run_job(FakeHost& host, const Setup& setup, Catalogue& catalogue) {
  int16_t run_number = setup.run_number;
  try {
    if (setup.options.individual) {
      write_individual_archives(host.host, setup.options, catalogue, setup.input);
    } else {
      partition_archive(host.host, setup.options, catalogue, run_number, setup.input);
    }
    return true;
  } catch (const RunEnded&) {
  } catch (const IoFailure&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t flags = size > 0 ? data[0] : 0;
  Setup setup = decode_setup(in);
  Catalogue& catalogue = the_catalogue();
  decode_members(in, catalogue);
  choose_input(setup, static_cast<uint8_t>((flags >> kInputShift) & 3), catalogue);
  const std::string archive = archive_bytes(catalogue);

  FakeHost host;
  host.fs.add_directory(setup.directory);
  host.fs.add_file(setup.input, archive);
  if ((flags & kSmallDrive) != 0) host.fs.set_free_space('C', 64 * 1024);
  const std::vector<std::string> before = host.fs.paths();
  const bool completed = run_job(host, setup, catalogue);

  if (!setup.options.individual && catalogue.count > 0 &&
      host.console.out.find("Number of new ARC files") != std::string::npos) {
    check_plan(catalogue, setup.options.partition_size);
  }
  CHECK(host.fs.contents(setup.input) == archive && host.fs.open_files == 0);
  const std::vector<std::string> named = named_outputs(setup, host.console.out, catalogue);
  for (const std::string& path : named) check_output_path(setup, path);
  check_distinct(named);
  const std::vector<std::string> created = created_paths(host.fs);
  if (setup.options.test) CHECK(created.empty() && host.fs.paths() == before);
  for (const std::string& path : created) check_output_path(setup, path);
  check_distinct(created);
  const bool stopped = host.console.out.find("Not enough space") != std::string::npos;
  if (!setup.options.test && completed && !stopped) {
    CHECK(created == named);
    check_real_outputs(host, catalogue, archive, created);
  }
  return 0;
}
