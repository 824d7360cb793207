#include "dupes/delete_directory_duplicates.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "dupes/ask_delete.h"
#include "dupes/comparison_heading.h"
#include "dupes/match_member.h"
#include "host/dos.h"
#include "support/archive_lock.h"
#include "support/run_end.h"
#include "support/screen_marks.h"

namespace korvelin {

namespace {

// "≡" is code page 437 byte 0xF0, the last character of the remark.
constexpr std::string_view kDeletedRemark = " -- File deleted \xF0";
constexpr std::string_view kKeptRemark = " -- file NOT deleted";

// Erases the file and only then says so; a refusal ends the run without the remark. A file that
// another program took away since it was compared is reported as one not there to compare. A
// file that another has put at the name since (an editor saving while the question waits) is not
// the one compared, and stays.
void erase_file(Host& host, const MemberMatch& match, const std::string& path) {
  const int erased = match.id ? host.fs.erase_if_same(path, *match.id) : host.fs.erase(path);
  if (erased == ENOENT) return host.out.line(kNotFoundRemark);
  if (erased == kNameTaken) return host.out.line(kKeptRemark);
  check_io(erased, "erasing " + path);
  host.out.line(kDeletedRemark);
}

// The directory is held while its files are compared and erased, so that runs on one directory
// take effect one after another and each reports what it did. Under /T too, so that its report
// is one that a real run would give at that moment. A directory that cannot be opened has no
// file that a search could find there, so nothing to hold.
std::unique_ptr<DirectoryLock> hold_comparison_directory(Host& host, std::string_view directory) {
  std::unique_ptr<DirectoryLock> lock;
  const int result = wait_for_directory(host, directory, lock);
  if (result == ENOENT || result == ENOTDIR || result == ENODEV || result == EACCES) return {};
  check_io(result, "locking " + std::string(directory));
  return lock;
}

// Ends the line of a member whose file exists, by the first rule that applies.
void decide(Host& host, const OptionSet& options, const MemberMatch& match, const std::string& path,
            const std::optional<FileId>& archive) {
  if (options.test) return host.out.line(" -- File found, but NOT deleted from directory");
  const bool may_erase = options.verify || options.force || match.identical;
  // The archive being read is never a duplicate to erase, whatever its members are called.
  if (!may_erase || is_the_archive(host, match, path, archive)) {
    return host.out.line(kKeptRemark);
  }
  if (options.verify) {
    if (ask_delete(host)) return erase_file(host, match, path);
    return host.out.end_line();
  }
  erase_file(host, match, path);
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
  const std::unique_ptr<DirectoryLock> held = hold_comparison_directory(host, directory);
  write_comparison_heading(host, archive_path, directory);
  // Under /T nothing goes, so no file needs telling from the archive.
  const std::optional<FileId> archive =
      options.test ? std::nullopt : archive_identity(host, archive_path);
  ArchiveSource source{.path = archive_path};
  for (int number = 1; number <= catalogue.count; ++number) {
    const std::string path = candidate_path(directory, catalogue[number].name.view());
    const MemberMatch match = match_member(host, catalogue[number], path, source);
    if (!match.absent) decide(host, options, match, path, archive);
  }
  write_closing(host, options.test);
}

}  // namespace korvelin
