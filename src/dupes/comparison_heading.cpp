/*
 * Both jobs pass the directory chosen here to the heading and to the candidate paths, so the
 * report names the place where files are really looked up.
 */
#include "dupes/comparison_heading.h"

namespace korvelin {

std::string_view comparison_directory(const OptionSet& options) {
  return options.subdirectories ? options.search_directory : options.output_directory;
}

void write_comparison_heading(Host& host, std::string_view archive_path,
                              std::string_view directory) {
  host.out.write("Comparing ARC file ");
  host.out.line(archive_path);
  host.out.write(" to files in ");
  host.out.line(directory);
  host.out.end_line();
}

}  // namespace korvelin
