#include "writer/write_output_archives.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "support/archive_lock.h"
#include "support/comma_text_wide.h"
#include "support/fixed_text.h"
#include "support/messages.h"
#include "support/number_text.h"
#include "support/open_file.h"
#include "support/output_space.h"
#include "support/progress.h"
#include "support/record.h"
#include "support/run_end.h"
#include "support/screen_marks.h"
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

struct Writer;

// What differs between the modes, chosen once per call.
struct ModeSteps {
  void (*prepare)(Writer&);  // before the first space check
  void (*begin)(Writer&);    // names, creates and announces the next output
  void (*show_member)(Writer&, const CatalogueEntry&);
  void (*finish)(Writer&);  // closes the output and reports it
  bool one_output;
};

// Everything one call works with. The files close themselves on every way out.
struct Writer {
  Host& host;
  const WriterRequest& request;
  const ModeSteps& steps;
  std::string input_name;
  std::string output_name;
  int32_t total_bytes = 0;
  uint16_t members_written = 0;
  uint16_t current_group = 0;
  uint16_t name_counter = 1;
  std::unique_ptr<File> input{};
  FileId input_id{};  // which file the input is, to be told apart from what stands at a name
  std::unique_ptr<File> output{};              // a new file until it has taken its name
  bool output_unnamed = false;                 // it was made without a name (take_free_name)
  std::string final_path{};                    // the name it takes (partition and individual mode)
  std::unique_ptr<DirectoryLock> directory{};  // the output directory, held while writing
  std::string current_name{};  // full name in partition mode; without the directory in individual
  UsedOutputNames used_names{};
  std::vector<uint16_t> by_mark{};   // the member numbers sorted by mark, each mark's in order
  size_t next_by_mark = 0;           // where the group to write next starts, or before it
  std::string output_path{};         // the DOS path of the output being written (not single)
  std::vector<std::string> names{};  // its members' names, when the form writes records
  int64_t output_size = 0;           // its bytes: the members' and the end marker
};

std::vector<uint16_t> members_by_mark(const Catalogue& catalogue) {
  std::vector<uint16_t> numbers(catalogue.count);
  std::iota(numbers.begin(), numbers.end(), uint16_t{1});
  std::stable_sort(numbers.begin(), numbers.end(),
                   [&](uint16_t a, uint16_t b) { return catalogue[a].mark < catalogue[b].mark; });
  return numbers;
}

// A name cut to fit would name another file; checked also under /T, where the name is still
// formed, so that a test run ends as the real run would.
void check_name_fits(Writer& w, const std::string& path) {
  if (path.size() > kPathLimit) fatal_error(w.host, "Error -- path too long: " + path);
}

// The output must not replace the archive being read, under any name of it: the name is compared
// by identity with the file opened for reading. Like the length, this is checked also under /T,
// so that a test run never shows the input as an output the real run would refuse.
NameTarget check_not_input(Writer& w, const std::string& path) {
  NameTarget target = w.host.fs.look_at_name(path);
  if (target.file == w.input_id) {
    fatal_error(w.host, "Error -- output file " + path + " is the input ARC file");
  }
  return target;
}

// One look at the name serves both of its checks: the input's and what may be replaced.
NameTarget check_output_name(Writer& w, const std::string& path) {
  check_name_fits(w, path);
  return check_not_input(w, path);
}

// In partition and individual mode the writer holds the output directory for the call, so that
// the outputs of one call take their names one run after another.
void create_placed_output(Writer& w, const std::string& path, NameTarget target) {
  // What stands at the name is replaced, never written into: a link, FIFO, device or directory
  // there is refused as before, and so is a read-only file.
  if (target.replaceable != 0) refuse_output_file(w.host, path);
  // The output is a new file on the host, so nothing that stands in the directory is ever
  // written into or removed, and it takes its name in one step, so the name never holds half an
  // output. Where nothing stands at the name, the file has none until then: a killed run leaves
  // nothing of it, and a file that another process puts at the name meanwhile stays. Where a file
  // stands, or the host cannot make one unnamed, it is made under a name of its own and renamed.
  const std::string directory = path.substr(0, path.rfind('\\') + 1);
  if (!w.directory) {
    w.directory = lock_output_directory(w.host, directory);
    // Another run may have written at a free name while this one waited for the folder: what it
    // left there is an old output now, to be replaced, so the name is looked at again.
    if (target.free) {
      target = check_not_input(w, path);
      if (target.replaceable != 0) refuse_output_file(w.host, path);
    }
  }
  w.output_unnamed =
      target.free && w.host.fs.create_unnamed(directory, w.output, NewFile::ordinary) == 0;
  if (!w.output_unnamed &&
      w.host.fs.create_temporary(directory, w.output, NewFile::ordinary) != 0) {
    refuse_output_file(w.host, path);
  }
  w.final_path = path;
}

// Gives a finished partition or individual output its name, through the folder it was made in;
// it stays open until then, so that no other file that took its name meanwhile goes there.
void place_output(Writer& w) {
  if (w.output_unnamed) {
    check_io(w.host.fs.take_free_name(*w.output, w.final_path),
             "naming the new file " + w.final_path);
  } else {
    check_io(w.host.fs.move_over(*w.output, w.final_path),
             "renaming the new file to " + w.final_path);
  }
  check_io(w.output->close(), "closing " + w.final_path);
  w.output.reset();
}

// Leaves the output open where it is, for the caller.
void keep_for_caller(Writer&) {}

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
    if (w.output) (void)w.host.fs.discard(*w.output);
    w.output.reset();
  }
};

// The comments written after the end marker: only the one output of single mode has them, the
// pieces of an archive carry members alone.
std::span<const TrailerPiece> kept_trailer(const WriterRequest& request) {
  if (request.mode != WriterMode::single) return {};
  return request.trailer;
}

int64_t trailer_bytes(const WriterRequest& request) {
  int64_t bytes = 0;
  for (const TrailerPiece& piece : kept_trailer(request)) {
    bytes += static_cast<int64_t>(piece.bytes.size()) + piece.source_length;
  }
  return bytes;
}

void write_trailer(Writer& w) {
  for (const TrailerPiece& piece : kept_trailer(w.request)) {
    if (!piece.bytes.empty()) {
      check_io(w.output->write(piece.bytes), "writing the comments of an archive");
    }
    copy_bytes(*w.input, w.output.get(), piece.source_offset, piece.source_length);
  }
}

// Closes the output with the end marker (and the trailer) and hands it on; under /T there is no
// file and no marker to count.
void end_output(Writer& w, void (*hand_on)(Writer&)) {
  if (w.request.test_mode) return;
  check_io(w.output->write(kEndMarker), "writing the end marker");
  write_trailer(w);
  hand_on(w);
  const int64_t ending = int64_t{sizeof kEndMarker} + trailer_bytes(w.request);
  w.total_bytes =
      static_cast<int32_t>(static_cast<uint32_t>(w.total_bytes) + static_cast<uint32_t>(ending));
}

void do_nothing(Writer&) {}
void show_nothing(Writer&, const CatalogueEntry&) {}

// Single mode: the one file is there before the first space check, made beside the archive it is
// to replace under a name of its own, so that nothing that stands there is touched. The /DA
// rewrite's file is its owner's alone until it takes the archive's mode; the caller holds its
// directory and places it.
void prepare_single_output(Writer& w) {
  if (w.request.test_mode) return;
  const std::string directory = w.output_name.substr(0, w.output_name.rfind('\\') + 1);
  if (w.host.fs.create_temporary(directory, w.output, NewFile::owner_only) != 0) {
    refuse_output_file(w.host, w.output_name);
  }
}

void finish_single_output(Writer& w) {
  end_output(w, keep_for_caller);
}

void begin_partition_output(Writer& w) {
  w.current_name = w.output_name + output_number_text(w.host, w.request.run_number, 2) + "~" +
                   output_number_text(w.host, w.current_group, 3) + ".ARC";
  const NameTarget target = check_output_name(w, w.current_name);
  if (!w.request.test_mode) create_placed_output(w, w.current_name, target);
  w.output_path = w.current_name;
  TextStream& out = w.host.out;
  out.end_line();
  out.write("Writing output file: ");
  out.line(w.current_name);
  out.line(kPartitionHead);
  out.line(rule_line(kPartitionRuleWidth));
}

void write_partition_row(Writer& w, const CatalogueEntry& entry) {
  w.host.out.line(left_aligned(entry.name, 13) +
                  right_aligned(comma_text(entry.stored_length), 12) + "  " +
                  right_aligned(std::to_string(entry.header_offset), 10));
}

void finish_partition_output(Writer& w) {
  end_output(w, place_output);
  TextStream& out = w.host.out;
  out.line(rule_line(kPartitionRuleWidth));
  out.write("Total size of " + w.current_name + " is " + comma_text(w.total_bytes) + " bytes.");
  out.end_line();
  out.end_line();
  w.total_bytes = 0;
}

void begin_individual_output(Writer& w) {
  const Catalogue& catalogue = w.request.catalogue;
  const int number = w.members_written + 1;
  const CatalogueEntry& member = catalogue[number];
  const std::string_view next =
      number < catalogue.count ? catalogue[number + 1].name.view() : std::string_view();
  std::string name;
  member_output_name(member.name, next, name, w.name_counter);
  w.current_name = w.used_names.claim(safe_output_name(name));
  const std::string path = w.output_name + w.current_name;
  const NameTarget target = check_output_name(w, path);
  if (!w.request.test_mode) create_placed_output(w, path, target);
  w.output_path = path;
  const int64_t size = int64_t{member.stored_length} + 2;
  w.host.out.line(left_aligned(member.name, 13) + "  " + left_aligned(w.current_name, 12) +
                  right_aligned(comma_text_wide(size), 12));
}

void finish_individual_output(Writer& w) {
  end_output(w, place_output);
}

constexpr ModeSteps kSingleSteps{prepare_single_output, do_nothing, show_nothing,
                                 finish_single_output, true};
constexpr ModeSteps kPartitionSteps{do_nothing, begin_partition_output, write_partition_row,
                                    finish_partition_output, false};
constexpr ModeSteps kIndividualSteps{do_nothing, begin_individual_output, show_nothing,
                                     finish_individual_output, false};

const ModeSteps& steps_for(WriterMode mode) {
  switch (mode) {
    case WriterMode::partition:
      return kPartitionSteps;
    case WriterMode::individual:
      return kIndividualSteps;
    case WriterMode::single:
      break;
  }
  return kSingleSteps;
}

// The members of the current group, in catalogue order. The groups are written in the order of
// their marks, so one pass over the members sorted by mark serves every output.
std::span<const uint16_t> group_members(Writer& w) {
  const Catalogue& catalogue = w.request.catalogue;
  const std::vector<uint16_t>& order = w.by_mark;
  size_t& next = w.next_by_mark;
  while (next < order.size() && catalogue[order[next]].mark < w.current_group) ++next;
  const size_t first = next;
  while (next < order.size() && catalogue[order[next]].mark == w.current_group) ++next;
  return std::span(order).subspan(first, next - first);
}

// Every byte the output of these members will hold: their bytes and the end marker.
int64_t output_bytes(const Catalogue& catalogue, std::span<const uint16_t> members) {
  int64_t bytes = sizeof kEndMarker;
  for (const uint16_t number : members) bytes += std::max(catalogue[number].stored_length, 0);
  return bytes;
}

void copy_group(Writer& w) {
  const Catalogue& catalogue = w.request.catalogue;
  const std::span<const uint16_t> members = group_members(w);
  w.output_size = output_bytes(catalogue, members);
  if (w.output) w.output->reserve(w.output_size + trailer_bytes(w.request));
  w.names.clear();
  for (const uint16_t number : members) {
    const CatalogueEntry& entry = catalogue[number];
    if (w.host.out.form().records) w.names.emplace_back(entry.name.view());
    w.steps.show_member(w, entry);
    copy_member(*w.input, w.output.get(), entry, w.total_bytes);
    if (!w.request.test_mode) progress_bytes(w.host, std::max(entry.stored_length, 0));
    ++w.members_written;
  }
}

// The record of a partition or individual output, once it has its name (under /T: would have).
void write_output_record(Writer& w) {
  w.host.tally.outputs += 1;
  w.host.tally.output_bytes += w.output_size;
  if (!w.host.out.form().records) return;
  const bool test = w.request.test_mode;
  const std::optional<std::string> input_host = w.host.fs.host_path_of(w.input_name);
  const std::optional<std::string> output_host =
      test ? std::nullopt : w.host.fs.host_path_of(w.output_path);
  Record record("output");
  record.dos("archive", w.input_name).host("host_path", input_host);
  record.dos("output", w.output_path).host("output_host_path", output_host);
  record.names("members", w.names).number("size", w.output_size).flag("test", test);
  w.host.out.record(record);
}

// One output: its name and head, its members, its end marker. False when the space check
// stopped the writer before it.
bool write_one_output(Writer& w, std::string_view drive_text) {
  // The check may wait for another diskette: the directory of this one is let go first (its
  // names on the disk), so that nothing of it is held open while the diskettes change.
  if (w.directory && is_diskette_drive(drive_text)) release_directory(w);
  if (!check_output_space(w.host, drive_text, w.request.space_needed)) return false;
  w.steps.begin(w);
  copy_group(w);
  ++w.current_group;
  w.steps.finish(w);
  if (!w.steps.one_output) write_output_record(w);
  return true;
}

WriterEnd write_outputs(Writer& w) {
  const std::string drive_text(cut(w.output_name, 2));
  while (w.members_written < w.request.catalogue.count) {
    if (!write_one_output(w, drive_text)) return WriterEnd::stopped_for_space;
    if (w.steps.one_output) break;
  }
  return WriterEnd::completed;
}

}  // namespace

WriterResult write_output_archives(Host& host, const WriterRequest& request) {
  Writer w{.host = host,
           .request = request,
           .steps = steps_for(request.mode),
           .input_name = std::string(request.input_name),
           .output_name = std::string(request.output_name),
           .current_group = request.first_group,
           .by_mark = members_by_mark(request.catalogue)};
  const UnfinishedOutput unfinished(w);
  w.input = open_input_file(host, w.input_name, ArchiveUse::read);
  check_io(w.input->id(w.input_id), "identifying " + w.input_name);
  // Before any output exists. A test run creates nothing and shows the sizes as they stand.
  if (!request.test_mode) check_members_whole(*w.input, request.catalogue);
  w.steps.prepare(w);
  const WriterEnd end = write_outputs(w);
  check_io(w.input->close(), "closing the input archive");
  // The new names on the disk before the call reports them written; one flush for all.
  if (w.directory) release_directory(w);
  // A single-mode output, also one that the space check stopped (empty), goes to the caller.
  return {.end = end, .total_bytes = w.total_bytes, .output = std::move(w.output)};
}

}  // namespace korvelin
