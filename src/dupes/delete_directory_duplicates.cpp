#include "dupes/delete_directory_duplicates.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "dupes/ask_delete.h"
#include "dupes/comparison_heading.h"
#include "dupes/match_member.h"
#include "dupes/match_record.h"
#include "host/dos.h"
#include "support/archive_lock.h"
#include "support/record.h"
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
// the one compared, and stays. Returns the action as the records name it.
std::string_view erase_file(Host& host, MemberMatch& match, const std::string& path) {
  const int erased = match.id ? host.fs.erase_if_same(path, *match.id) : host.fs.erase(path);
  if (erased == ENOENT) {
    match.verdict = Verdict::not_found;
    host.out.line(kNotFoundRemark);
    return "none";
  }
  if (erased == kNameTaken) {
    host.out.line(kKeptRemark);
    return "kept";
  }
  check_io(erased, "erasing " + path);
  host.out.line(kDeletedRemark);
  return "deleted";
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

// Ends the line of a member whose file exists, by the first rule that applies, and returns the
// action. Under /T the action is the one the run would take.
std::string_view decide(Host& host, const OptionSet& options, MemberMatch& match,
                        const std::string& path, const std::optional<FileId>& archive) {
  const bool may_erase = options.verify || options.force || match.identical;
  // The archive being read is never a duplicate to erase, whatever its members are called.
  const bool own = may_erase && is_the_archive(host, match, path, archive);
  if (own) match.verdict = Verdict::own_archive;
  if (options.test) {
    host.out.line(" -- File found, but NOT deleted from directory");
    return may_erase && !own ? "deleted" : "kept";
  }
  if (!may_erase || own) {
    host.out.line(kKeptRemark);
    return "kept";
  }
  if (options.verify) {
    if (ask_delete(host)) return erase_file(host, match, path);
    host.out.end_line();
    return "answered no";
  }
  return erase_file(host, match, path);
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
  // Under /T nothing goes, so no file needs telling from the archive, but for records that say
  // what the run would do.
  const bool records = host.out.form().records;
  const std::optional<FileId> archive =
      options.test && !records ? std::nullopt : archive_identity(host, archive_path);
  const ComparedArchive compared = compared_archive(host, "DD", archive_path, options.test);
  ArchiveSource source{.path = archive_path};
  int64_t files_deleted = 0;
  int64_t bytes_deleted = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    const std::string_view name = catalogue[number].name.view();
    const std::string path = candidate_path(directory, name);
    MemberMatch match = match_member(host, catalogue[number], path, source);
    const std::string_view action =
        match.absent ? "none" : decide(host, options, match, path, archive);
    if (action == "deleted") {
      ++files_deleted;
      bytes_deleted += match.file_size;
    }
    write_match_record(host, compared, {name, path, match, action});
  }
  write_closing(host, options.test);
  host.tally.files_deleted += files_deleted;
  host.tally.bytes_deleted += bytes_deleted;
  if (!records) return;
  Record record("archive");
  record.dos("job", "DD").dos("archive", archive_path).host("host_path", compared.host_path);
  record.number("files_deleted", files_deleted).number("bytes_deleted", bytes_deleted);
  host.out.record(record.flag("test", options.test));
}

}  // namespace korvelin
