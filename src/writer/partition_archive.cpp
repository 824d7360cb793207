#include "writer/partition_archive.h"

#include <string>

#include "host/dos.h"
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

// The room asked of the drive before each output. A raise beyond what any drive can report
// (only a damaged header gets there) asks for the most there can be.
int32_t space_for(int64_t partition_size) {
  return partition_size > kMaxDosSize ? kMaxDosSize : static_cast<int32_t>(partition_size);
}

}  // namespace

void partition_archive(Host& host, const OptionSet& options, Catalogue& catalogue,
                       int16_t& run_number, std::string_view archive_path, int32_t& total_bytes) {
  const std::string base = name_base(options);
  host.out.write("Processing ");
  host.out.line(archive_path);
  int64_t partition_size = options.partition_size;  // a raise holds for this archive only
  sort_catalogue(catalogue, false, 1, catalogue.count, SortKey::stored_length);
  plan_partitions(host, catalogue, partition_size);
  sort_catalogue(catalogue, true, 1, catalogue.count, SortKey::header_offset);
  if (options.test) {
    host.out.line("\xDB\xDB\xDB TEST specified -- no new files actually written \xDB\xDB\xDB");
  }
  // Outputs the space check left unwritten are simply missing; the job ends normally.
  (void)write_output_archives(host, catalogue, 1, run_number, archive_path, base,
                              WriterMode::partition, options.test, total_bytes,
                              space_for(partition_size));
  ++run_number;
  host.out.end_line();
}

}  // namespace korvelin
