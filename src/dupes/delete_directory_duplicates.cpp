#include "dupes/delete_directory_duplicates.h"

#include <string>

#include "dupes/ask_delete.h"
#include "dupes/comparison_heading.h"
#include "dupes/match_member.h"
#include "support/run_end.h"
#include "support/screen_marks.h"

namespace korvelin {

namespace {

// "≡" is code page 437 byte 0xF0, the last character of the remark.
constexpr std::string_view kDeletedRemark = " -- File deleted \xF0";

// Erases the file and only then says so; a refusal ends the run without the remark.
void erase_file(Host& host, const std::string& path) {
  check_io(host.fs.erase(path), "erasing " + path);
  host.out.line(kDeletedRemark);
}

// Ends the line of a member whose file exists, by the first rule that applies.
void decide(Host& host, const OptionSet& options, const MemberMatch& match, const std::string& path,
            std::string_view archive_path) {
  if (options.test) return host.out.line(" -- File found, but NOT deleted from directory");
  // The archive being read is never a duplicate to erase, whatever its members are called.
  if (host.fs.same_file(path, archive_path)) return host.out.line(" -- file NOT deleted");
  if (options.verify) {
    if (ask_delete(host)) return erase_file(host, path);
    return host.out.end_line();
  }
  if (options.force || match.identical) return erase_file(host, path);
  host.out.line(" -- file NOT deleted");
}

void write_closing(Host& host, bool test) {
  host.out.end_line();
  if (!test) return;
  host.out.line(test_banner("Test specified -- directory files not deleted"));
  host.out.end_line();
}

}  // namespace

void delete_directory_duplicates(Host& host, const OptionSet& options, const Catalogue& catalogue,
                                 std::string_view archive_path) {
  const std::string_view directory = comparison_directory(options);
  write_comparison_heading(host, archive_path, directory);
  for (int number = 1; number <= catalogue.count; ++number) {
    const std::string path = candidate_path(directory, catalogue[number].name.view());
    const MemberMatch match = match_member(host, catalogue[number], path);
    if (!match.absent) decide(host, options, match, path, archive_path);
  }
  write_closing(host, options.test);
}

}  // namespace korvelin
