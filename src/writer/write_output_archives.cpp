#include "writer/write_output_archives.h"

#include <memory>
#include <string>

#include "support/archive_lock.h"
#include "support/comma_text_wide.h"
#include "support/fixed_text.h"
#include "support/messages.h"
#include "support/number_text.h"
#include "support/open_file.h"
#include "support/output_space.h"
#include "support/run_end.h"
#include "writer/check_members_whole.h"
#include "writer/copy_member.h"
#include "writer/member_output_name.h"
#include "writer/output_number_text.h"
#include "writer/safe_output_name.h"
#include "writer/used_output_names.h"

namespace korvelin {

namespace {

constexpr uint8_t kEndMarker[] = {0x1A, 0x00};
constexpr size_t kPartitionRuleWidth = 38;
constexpr std::string_view kPartitionHead = "ARC filename     ARC size    ARC addr.";

// Everything one call works with. The files close themselves on every way out.
struct Writer {
  Host& host;
  const Catalogue& catalogue;
  std::string input_name;
  std::string output_name;
  WriterMode mode;
  bool test_mode;
  int32_t& total_bytes;
  int16_t run_number;
  uint16_t members_written = 0;
  uint16_t current_group = 0;
  uint16_t name_counter = 1;
  std::unique_ptr<File> input{};
  std::unique_ptr<File> output{};
  std::string output_path{};   // the file `output` writes
  std::string unplaced{};      // a file written for this call that has not taken its name yet
  std::string final_path{};    // the name it takes (partition and individual mode)
  std::unique_ptr<DirectoryLock> directory{};  // the output directory, held while writing
  std::string current_name{};  // full name in partition mode; without the directory in individual
  UsedOutputNames used_names{};
};

std::string rule(size_t width) {
  return std::string(width, '\xC4');
}

// A name cut to fit would name another file; checked also under /T, where the name is still
// formed, so that a test run ends as the real run would.
void check_name_fits(Writer& w, const std::string& path) {
  if (path.size() > kPathLimit) fatal_error(w.host, "Error -- path too long: " + path);
}

// The output must not replace the archive being read. Like the length, this is checked also
// under /T, so that a test run never shows the input as an output the real run would refuse.
void check_not_input(Writer& w, const std::string& path) {
  if (w.host.fs.same_file(path, w.input_name)) {
    fatal_error(w.host, "Error -- output file " + path + " is the input ARC file");
  }
}

// In partition and individual mode the writer holds the output directory for the call, so that
// no other run writes the temporary file at the same time and the outputs of one call take their
// names one run after another. In single mode the caller holds it, as it places the file itself.
void create_output(Writer& w, const std::string& path) {
  std::string file = path;
  if (w.mode != WriterMode::single) {
    // What stands at the name is replaced, never written into: a link, FIFO, device or directory
    // there is refused as before, and so is a read-only file.
    if (w.host.fs.check_replaceable(path) != 0) refuse_output_file(w.host, path);
    // The output is a new file on the host, so no other name of an old file is ever written
    // into, and it takes its name in one rename, so the name never holds half an output.
    const std::string directory = path.substr(0, path.rfind('\\') + 1);
    file = directory + std::string(kTemporaryName);
    // One directory and one temporary name for the outputs: checked when the directory is taken.
    if (!w.directory) {
      check_not_input(w, file);
      w.directory = lock_output_directory(w.host, directory);
    }
  }
  // The /DA rewrite's file is its owner's alone until it takes the archive's mode; every other
  // output is an ordinary new file from the start, as open as it will be.
  const NewFile access = w.mode == WriterMode::single ? NewFile::owner_only : NewFile::ordinary;
  w.output = open_output_file(w.host, file, access);
  w.output_path = file;
  w.unplaced = file;
  w.final_path = path;
}

// Moves a finished partition or individual output to its name.
void place_output(Writer& w) {
  check_io(w.output->close(), "closing an output archive");
  w.output.reset();
  check_io(w.host.fs.move_over(w.output_path, w.final_path),
           "renaming " + w.output_path + " to " + w.final_path);
  w.unplaced.clear();
}

// Puts the names of the outputs placed so far on the disk and lets the directory go.
void release_directory(Writer& w) {
  check_io(w.directory->sync(), "flushing the directory of " + w.final_path);
  w.directory.reset();
}

// An output that a failure cut short is erased, so that no archive cut in the middle of a member
// stands under any name, and the name it was to take keeps what it held. The failure's report
// stays the run's last word, so an erase that fails too is not reported.
struct UnfinishedOutput {
  Writer& w;
  explicit UnfinishedOutput(Writer& writer) : w(writer) {}
  UnfinishedOutput(const UnfinishedOutput&) = delete;
  UnfinishedOutput& operator=(const UnfinishedOutput&) = delete;
  ~UnfinishedOutput() {
    w.output.reset();
    if (!w.unplaced.empty()) (void)w.host.fs.erase(w.unplaced);
  }
};

void begin_partition_output(Writer& w) {
  w.current_name = w.output_name + output_number_text(w.host, w.run_number, 2) + "~" +
                   output_number_text(w.host, w.current_group, 3) + ".ARC";
  check_name_fits(w, w.current_name);
  check_not_input(w, w.current_name);
  if (!w.test_mode) create_output(w, w.current_name);
  TextStream& out = w.host.out;
  out.end_line();
  out.write("Writing output file: ");
  out.line(w.current_name);
  out.line(kPartitionHead);
  out.line(rule(kPartitionRuleWidth));
}

void begin_individual_output(Writer& w) {
  const int number = w.members_written + 1;
  const CatalogueEntry& member = w.catalogue[number];
  const std::string_view next =
      number < w.catalogue.count ? w.catalogue[number + 1].name.view() : std::string_view();
  std::string name;
  member_output_name(member.name, next, name, w.name_counter);
  w.current_name = w.used_names.claim(safe_output_name(name));
  check_name_fits(w, w.output_name + w.current_name);
  check_not_input(w, w.output_name + w.current_name);
  if (!w.test_mode) create_output(w, w.output_name + w.current_name);
  const int64_t size = int64_t{member.stored_length} + 2;
  w.host.out.line(left_aligned(member.name, 13) + "  " + left_aligned(w.current_name, 12) +
                  right_aligned(comma_text_wide(size), 12));
}

void write_partition_row(Writer& w, const CatalogueEntry& entry) {
  w.host.out.line(left_aligned(entry.name, 13) +
                  right_aligned(comma_text(entry.stored_length), 12) + "  " +
                  right_aligned(std::to_string(entry.header_offset), 10));
}

void copy_group(Writer& w) {
  for (int number = 1; number <= w.catalogue.count; ++number) {
    const CatalogueEntry& entry = w.catalogue[number];
    if (entry.mark != w.current_group) continue;
    if (w.mode == WriterMode::partition) write_partition_row(w, entry);
    copy_member(*w.input, w.output.get(), entry, w.total_bytes);
    ++w.members_written;
  }
}

// Closes the output with the end marker; under /T there is no file and no marker to count.
void finish_output(Writer& w) {
  if (!w.test_mode) {
    check_io(w.output->write(kEndMarker), "writing the end marker");
    if (w.mode == WriterMode::single) {
      check_io(w.output->close(), "closing an output archive");
      w.output.reset();
      w.unplaced.clear();  // the caller places it
    } else {
      place_output(w);
    }
    w.total_bytes = static_cast<int32_t>(static_cast<uint32_t>(w.total_bytes) + 2);
  }
  if (w.mode != WriterMode::partition) return;
  TextStream& out = w.host.out;
  out.line(rule(kPartitionRuleWidth));
  out.write("Total size of " + w.current_name + " is " + comma_text(w.total_bytes) + " bytes.");
  out.end_line();
  out.end_line();
  w.total_bytes = 0;
}

// One output: its name and head, its members, its end marker. False when the space check
// stopped the writer before it.
bool write_one_output(Writer& w, std::string_view drive_text, int32_t space_needed) {
  // The check may wait for another diskette: the directory of this one is let go first (its
  // names on the disk), so that nothing of it is held open while the diskettes change.
  if (w.directory && is_diskette_drive(drive_text)) release_directory(w);
  if (!check_output_space(w.host, drive_text, space_needed)) return false;
  if (w.mode == WriterMode::partition) begin_partition_output(w);
  if (w.mode == WriterMode::individual) begin_individual_output(w);
  copy_group(w);
  ++w.current_group;
  finish_output(w);
  return true;
}

}  // namespace

WriterEnd write_output_archives(Host& host, const Catalogue& catalogue, uint16_t first_group,
                                int16_t run_number, std::string_view input_name,
                                std::string_view output_name, WriterMode mode, bool test_mode,
                                int32_t& total_bytes, int32_t space_needed) {
  Writer w{.host = host,
           .catalogue = catalogue,
           .input_name = std::string(input_name),
           .output_name = std::string(output_name),
           .mode = mode,
           .test_mode = test_mode,
           .total_bytes = total_bytes,
           .run_number = run_number,
           .current_group = first_group};
  total_bytes = 0;
  const UnfinishedOutput unfinished(w);
  const std::string drive_text(cut(w.output_name, 2));
  w.input = open_input_file(host, w.input_name);
  // Before any output exists. A test run creates nothing and shows the sizes as they stand.
  if (!test_mode) check_members_whole(*w.input, catalogue);
  if (mode == WriterMode::single) check_name_fits(w, w.output_name);
  if (mode == WriterMode::single) check_not_input(w, w.output_name);
  if (mode == WriterMode::single && !test_mode) create_output(w, w.output_name);
  WriterEnd end = WriterEnd::completed;
  while (w.members_written < catalogue.count) {
    if (!write_one_output(w, drive_text, space_needed)) {
      end = WriterEnd::stopped_for_space;
      break;
    }
    if (mode == WriterMode::single) break;
  }
  // A single-mode output that the space check stopped stays as it is, empty, for the caller.
  if (w.output) {
    check_io(w.output->close(), "closing an output archive");
    w.output.reset();
    w.unplaced.clear();
  }
  check_io(w.input->close(), "closing the input archive");
  // The new names on the disk before the call reports them written; one flush for all.
  if (w.directory) release_directory(w);
  return end;
}

}  // namespace korvelin
