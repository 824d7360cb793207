#pragma once
// The duplicate jobs' tests: an archive of member rows (unit/member_row.h) on the fake host, the
// files that duplicate its members, and the options of a comparing run.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arc/catalogue.h"
#include "driver/option_set.h"
#include "fakes/fake_host.h"
#include "unit/member_row.h"

namespace korvelin::testing {

/// What a test of the duplicate job `job` starts from: the fake host, the archive kArchive once
/// `use` has made it, and the options of a run comparing it with kDirectory.
template <auto job>
struct DupesJobTest : ::testing::Test {
  static constexpr std::string_view kDirectory = "C:\\DIR\\";
  static constexpr std::string_view kArchive = "C:\\ARCS\\DOCS.ARC";
  /// The first lines of a run comparing kArchive with kDirectory.
  static inline const std::string kHeading =
      "Comparing ARC file C:\\ARCS\\DOCS.ARC\r\n to files in C:\\DIR\\\r\n\r\n";

  /// The options of a run comparing with `directory` as the output directory, without /S.
  static OptionSet options_for(std::string_view directory) {
    OptionSet options;
    options.output_directory = directory;
    options.search_directory = "C:\\ARCS\\";
    return options;
  }

  FakeHost h;
  Catalogue catalogue;
  OptionSet options = options_for(kDirectory);
  std::vector<MemberRow> rows;
  std::string old_archive;  ///< the archive's bytes as `use` made them

  /// Makes kArchive the archive of `members`, with `catalogue` as a scan would fill it.
  void use(std::vector<MemberRow> members) {
    rows = std::move(members);
    old_archive = build_archive(rows, catalogue);
    h.fs.add_file(kArchive, old_archive);
  }
  /// Puts the file of `row`'s name in `directory` that duplicates it exactly, contents included.
  void add_duplicate(std::string_view directory, const MemberRow& row) {
    h.fs.add_file(std::string(directory) + row.name, original_bytes(row), row.date_time);
  }
  /// Runs the job on kArchive, its output flushed.
  void run() {
    job(h.host, options, catalogue, kArchive);
    h.out.flush();
  }
};

}  // namespace korvelin::testing
