#include "writer/write_individual_archives.h"

#include <string>

#include "host/dos_values.h"
#include "support/screen_marks.h"
#include "writer/write_output_archives.h"

namespace korvelin {

namespace {

// With /S and no output path, each archive's outputs go into the directory it was found in.
std::string output_directory(const OptionSet& options) {
  if (!options.output_given && options.subdirectories) return options.search_directory;
  return options.output_directory;
}

// The room asked before every output: the size of the first member's archive.
int32_t space_needed(const Catalogue& catalogue) {
  if (catalogue.count == 0) return 0;
  return cap_dos_size(int64_t{catalogue[1].stored_length} + 2);
}

void write_table_head(Host& host, std::string_view archive_path) {
  host.out.write("Writing individual ARC files from: ");
  host.out.line(archive_path);
  host.out.end_line();
  host.out.line("ARC filename   Output name     ARC size");
  host.out.line(rule_line(39));
}

}  // namespace

void write_individual_archives(Host& host, const OptionSet& options, Catalogue& catalogue,
                               std::string_view archive_path) {
  const std::string directory = output_directory(options);
  for (int number = 1; number <= catalogue.count; ++number) {
    catalogue[number].mark = static_cast<uint16_t>(number);
  }
  if (options.test) {
    host.out.line(test_banner("TEST specified -- no new ARC files actually written"));
  }
  write_table_head(host, archive_path);
  // Members the space check left without a file are simply missing; the job ends normally.
  (void)write_output_archives(host, {.catalogue = catalogue,
                                     .input_name = archive_path,
                                     .output_name = directory,
                                     .mode = WriterMode::individual,
                                     .test_mode = options.test,
                                     .space_needed = space_needed(catalogue)});
  host.out.end_line();
  host.out.end_line();
}

}  // namespace korvelin
