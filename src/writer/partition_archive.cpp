#include "writer/partition_archive.h"

#include <string>

#include "host/dos_values.h"
#include "support/screen_marks.h"
#include "writer/plan_partitions.h"
#include "writer/sort_catalogue.h"
#include "writer/write_output_archives.h"

namespace korvelin {

namespace {

// The directory and two-character prefix that the writer numbers the outputs after. With /S and
// no output path, each archive's outputs go into the directory it was found in.
std::string name_base(const OptionSet& options) {
  if (!options.output_given && options.subdirectories) return options.search_directory + "T~";
  if (options.output_prefix.empty()) return options.output_directory + "T~";
  return options.output_directory + options.output_prefix.substr(0, 2);
}

}  // namespace

void partition_archive(Host& host, const OptionSet& options, Catalogue& catalogue,
                       int16_t& run_number, std::string_view archive_path) {
  const std::string base = name_base(options);
  host.out.write("Processing ");
  host.out.line(archive_path);
  int64_t partition_size = options.partition_size;  // a raise holds for this archive only
  sort_catalogue(catalogue, false, 1, catalogue.count, SortKey::stored_length);
  plan_partitions(host, catalogue, partition_size);
  sort_catalogue(catalogue, true, 1, catalogue.count, SortKey::header_offset);
  if (options.test) host.out.line(test_banner("TEST specified -- no new files actually written"));
  // Outputs the space check left unwritten are simply missing; the job ends normally. The room
  // asked before each output is the partition size; a raise beyond what any drive can report
  // (only a damaged header gets there) asks for the most there can be.
  (void)write_output_archives(host, {.catalogue = catalogue,
                                     .input_name = archive_path,
                                     .output_name = base,
                                     .mode = WriterMode::partition,
                                     .test_mode = options.test,
                                     .run_number = run_number,
                                     .space_needed = cap_dos_size(partition_size)});
  ++run_number;
  host.out.end_line();
}

}  // namespace korvelin
