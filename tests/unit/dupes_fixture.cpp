/*
 * Sets up a comparing run: its options and the files that match archive members.
 */
#include "unit/dupes_fixture.h"

namespace korvelin::testing {

void add_duplicate(FakeFileSystem& fs, std::string_view directory, const MemberRow& row) {
  // `directory` must end in its backslash; the name follows directly.
  fs.add_file(std::string(directory) + row.name, original_bytes(row), row.date_time);
}

OptionSet options_for(std::string_view directory) {
  OptionSet options;
  options.output_directory = directory;
  options.search_directory = "C:\\ARCS\\";
  return options;
}

}  // namespace korvelin::testing
