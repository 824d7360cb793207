#include "dupes/delete_archive_duplicates.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "arc/plan_trailer_rewrite.h"
#include "arc/read_trailer.h"
#include "dupes/ask_delete.h"
#include "dupes/comparison_heading.h"
#include "dupes/match_member.h"
#include "dupes/match_record.h"
#include "host/dos.h"
#include "host/dos_path.h"
#include "host/dos_values.h"
#include "support/archive_lock.h"
#include "support/messages.h"
#include "support/open_file.h"
#include "support/record.h"
#include "support/run_end.h"
#include "support/screen_marks.h"
#include "writer/check_members_whole.h"
#include "writer/write_output_archives.h"

namespace korvelin {

namespace {

// Marks the member for removal and ends its line with `remark`.
std::string_view mark_member(Host& host, CatalogueEntry& entry, int& marked,
                             std::string_view remark) {
  entry.mark = 1;
  ++marked;
  host.out.line(remark);
  return "marked";
}

// Ends the line of a member whose file exists, by the first rule that applies, and returns the
// action. Under /T the action is the one the run would take, and nothing is marked.
std::string_view decide(Host& host, const OptionSet& options, MemberMatch& match,
                        CatalogueEntry& entry, int& marked, std::string_view path,
                        const std::optional<FileId>& archive) {
  const bool may_drop = options.verify || options.force || match.identical;
  // The archive itself is no copy of a member: dropping the member for it would lose its bytes.
  const bool own = may_drop && is_the_archive(host, match, path, archive);
  if (own) match.verdict = Verdict::own_archive;
  if (options.test) {
    host.out.line(" -- File found, but NOT deleted from ARC file");
    if (!may_drop || own) return "kept";
    ++marked;
    return "marked";
  }
  if (!may_drop || own) {
    host.out.line(" -- file NOT deleted");
    return "kept";
  }
  if (options.verify) {
    if (ask_delete(host)) return mark_member(host, entry, marked, " -- marked");
    host.out.end_line();
    return "answered no";
  }
  return mark_member(host, entry, marked, " -- File marked for deletion");
}

// The bytes of the members that stay, counted wide so that no stored length can wrap the sum.
int64_t remaining_bytes(const Catalogue& catalogue) {
  int64_t sum = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    if (catalogue[number].mark == 0) sum += catalogue[number].stored_length;
  }
  return sum;
}

// What the new archive keeps after its end marker: the comments of the archive and of the
// members that stay, planned from what follows the old end marker.
TrailerPlan plan_kept_trailer(Host& host, const Catalogue& catalogue,
                              std::string_view archive_path) {
  const std::unique_ptr<File> file = open_input_file(host, archive_path, ArchiveUse::read);
  // A damaged member ends the run as the writer would, before anything is decided from where
  // its end marker seems to be.
  check_members_whole(*file, catalogue);
  const ArchiveTrailer trailer = trailer_after_members(*file, catalogue);
  check_io(file->close(), "closing " + std::string(archive_path));
  return plan_trailer_rewrite(trailer, catalogue, remaining_bytes(catalogue) + 2);
}

// Gives the new archive the old one's permission bits, and its owner and group where the process
// may, then puts its bytes on the disk before it replaces the old one. The writer created it
// open to its owner alone, and it is finished through the descriptor it was made with.
void finish_new_archive(Host& host, File& file, const std::string& temporary,
                        std::string_view archive_path) {
  FileMode mode;
  {
    const std::unique_ptr<File> archive = open_input_file(host, archive_path, ArchiveUse::read);
    check_io(archive->mode(mode), "reading the mode of " + std::string(archive_path));
  }
  check_io(file.set_mode(mode), "setting the mode of " + temporary);
  check_io(file.sync(), "flushing " + temporary);
}

// The space check stopped the writer: the archive stays as it was, the empty new file goes.
void give_up_for_space(Host& host, File& file, const std::string& temporary) {
  check_io(host.fs.discard(file), "erasing " + temporary);
  host.out.line("ARC file not changed -- not enough space for the new ARC file");
  host.out.end_line();
}

// The archive's name must still lead to the archive that was compared: another program may have
// saved a new one over it meanwhile (while a question waited, say), which is never replaced or
// erased for what the old one held.
void check_still_the_archive(Host& host, std::string_view archive_path,
                             const std::optional<FileId>& archive) {
  FileId named;
  if (!archive || (host.fs.file_id(archive_path, named) == kOk && named == *archive)) return;
  refuse_archive(host, "Error -- ARC file " + std::string(archive_path) +
                           " was replaced by another program; it is not changed");
}

// The finished new archive until it has taken the old one's name. A failure on the way (flush,
// rename) ends the run with the old archive in place; the new one is erased then, so that no
// temporary file is left beside the archive. The writer erases an output it could not finish.
struct PendingArchive {
  Host& host;
  File& file;
  bool placed = false;
  ~PendingArchive() {
    if (!placed) (void)host.fs.discard(file);
  }
};

// The new archive must still hold what was written into it: another process that may write in
// the folder could have cut or grown it. Asked through the file's own descriptor, just before it
// takes the archive's name; a file that changed never does, and the old archive stays.
void check_still_as_written(File& file, int32_t written) {
  int64_t size = 0;
  check_io(file.size(size), "taking the size of the new ARC file");
  if (size != written) io_failure(kNameTaken, "checking the size of the new ARC file");
}

// Writes the unmarked members to a temporary file beside the archive and moves it over the old
// one. The old archive is never erased first: the one atomic replace leaves the archive's name
// holding either the complete old archive or the complete new one at every moment.
//
// The temporary file has a name of the program's own form that no user's file has, so nothing
// that stands beside the archive is touched. The directory is held from its creation until the
// new archive has its name and the rename is on the disk. The new file stays open until it has
// its name: the rename goes through the folder it was made in, and only when the temporary name
// still holds it.
// Returns the new archive's size, or nothing when it stays as it was.
std::optional<int64_t> rewrite_archive(Host& host, const Catalogue& catalogue,
                                       std::string_view archive_path, const TrailerPlan& trailer,
                                       const std::optional<FileId>& compared) {
  const int32_t space_needed = cap_dos_size(remaining_bytes(catalogue) + trailer.size);
  const std::string full = expand_path(host.fs, archive_path);
  const std::string directory = split_path(full).directory;
  const std::string temporary = "the new ARC file";
  host.out.end_line();
  host.out.line("Writing new ARC file...");
  const std::unique_ptr<DirectoryLock> held = lock_output_directory(host, directory);
  const WriterResult written = write_output_archives(host, {.catalogue = catalogue,
                                                            .input_name = archive_path,
                                                            .output_name = full,
                                                            .mode = WriterMode::single,
                                                            .first_group = 0,
                                                            .space_needed = space_needed,
                                                            .trailer = trailer.pieces});
  File& file = *written.output;
  if (written.end == WriterEnd::stopped_for_space) {
    give_up_for_space(host, file, temporary);
    return std::nullopt;
  }
  PendingArchive pending{host, file};
  finish_new_archive(host, file, temporary, archive_path);
  host.out.line(rule_line(34));
  const std::string archive(archive_path);
  check_still_the_archive(host, archive, compared);
  check_still_as_written(file, written.total_bytes);
  check_io(host.fs.replace(file, archive), "renaming " + temporary + " to " + archive);
  pending.placed = true;
  // The size that the archive's name holds now: the file just placed there, asked through its
  // descriptor.
  int64_t placed = 0;
  check_io(file.size(placed), "taking the size of " + archive);
  check_io(file.close(), "closing " + archive);
  // Until the directory is on the disk, a power loss could bring the old archive back.
  check_io(held->sync(), "flushing the directory of " + archive);
  host.out.line("New size of " + archive + " is " + std::to_string(placed) + " bytes.");
  host.out.end_line();
  return written.total_bytes;
}

void erase_archive(Host& host, const Catalogue& catalogue, std::string_view archive_path,
                   const std::optional<FileId>& compared) {
  const std::string archive(archive_path);
  // Every member matched, but a damaged one ended the catalogue early: the bytes after it were
  // never compared with anything, so the archive must stay.
  const std::unique_ptr<File> file = open_input_file(host, archive, ArchiveUse::read);
  check_members_whole(*file, catalogue);
  check_io(file->close(), "closing " + archive);
  host.out.end_line();
  check_still_the_archive(host, archive, compared);
  check_io(host.fs.erase(archive), "erasing " + archive);
  host.out.line("All files in ARC file match -- ARC file is deleted");
  host.out.end_line();
}

void write_framed(Host& host, std::string_view text) {
  host.out.end_line();
  host.out.line(text);
  host.out.end_line();
}

// What became of the archive, as its record says.
struct ArchiveResult {
  std::string_view result = "unchanged";
  int members_after = 0;
  int64_t size_after = 0;
};

void write_archive_record(Host& host, const ComparedArchive& compared, const Catalogue& catalogue,
                          const ArchiveResult& done) {
  if (done.result == "deleted") {
    host.tally.members_removed += catalogue.count;
    ++host.tally.archives_deleted;
  } else if (done.result == "rewritten") {
    host.tally.members_removed += catalogue.count - done.members_after;
  }
  if (!host.out.form().records) return;
  Record record("archive");
  record.dos("job", "DA").dos("archive", compared.path).host("host_path", compared.host_path);
  record.dos("result", done.result);
  record.number("members_before", catalogue.count).number("members_after", done.members_after);
  record.number("size_before", catalogue.file_size).number("size_after", done.size_after);
  host.out.record(record.flag("test", compared.test));
}

// The members that the comparison marked, or under /T would have marked (it marks none then).
struct Marked {
  int count = 0;
  int64_t bytes = 0;  ///< their stored bytes
};

// Compares and marks the members.
Marked compare_members(Host& host, const OptionSet& options, Catalogue& catalogue,
                       const ComparedArchive& compared, const std::optional<FileId>& archive) {
  const std::string_view directory = comparison_directory(options);
  Marked marked;
  ArchiveSource source{.path = compared.path};
  for (int number = 1; number <= catalogue.count; ++number) {
    CatalogueEntry& entry = catalogue[number];
    const std::string path = candidate_path(directory, entry.name.view());
    MemberMatch match = match_member(host, entry, path, source);
    const std::string_view action =
        match.absent ? "none" : decide(host, options, match, entry, marked.count, path, archive);
    if (action == "marked") marked.bytes += entry.stored_length;
    write_match_record(host, compared, {entry.name.view(), path, match, action});
  }
  return marked;
}

// What /T foresees: the members that stay and the end marker (comments kept after it aside).
ArchiveResult foreseen(const Catalogue& catalogue, const Marked& marked) {
  if (marked.count == 0) return {"unchanged", catalogue.count, catalogue.file_size};
  if (marked.count == catalogue.count) return {"deleted", 0, 0};
  return {"rewritten", catalogue.count - marked.count,
          remaining_bytes(catalogue) - marked.bytes + 2};
}

ArchiveResult change_archive(Host& host, const Catalogue& catalogue, std::string_view archive_path,
                             int marked, const std::optional<FileId>& archive) {
  const ArchiveResult unchanged{"unchanged", catalogue.count, catalogue.file_size};
  if (marked == 0) {
    write_framed(host, "No matching files in ARC to delete");
    return unchanged;
  }
  // The questions may have taken long: before the archive is read again to be rewritten, or goes.
  check_still_the_archive(host, archive_path, archive);
  if (marked == catalogue.count) {
    erase_archive(host, catalogue, archive_path, archive);
    return {"deleted", 0, 0};
  }
  const TrailerPlan trailer = plan_kept_trailer(host, catalogue, archive_path);
  if (!trailer.rewritable) {
    write_framed(
        host, "ARC file not changed -- its comments are in a form this program does not rewrite");
    return unchanged;
  }
  const std::optional<int64_t> size =
      rewrite_archive(host, catalogue, archive_path, trailer, archive);
  if (!size) return unchanged;
  return {"rewritten", catalogue.count - marked, *size};
}

}  // namespace

void delete_archive_duplicates(Host& host, const OptionSet& options, Catalogue& catalogue,
                               std::string_view archive_path) {
  write_comparison_heading(host, archive_path, comparison_directory(options));
  // Under /T nothing goes, so no file needs telling from the archive, but for records that say
  // what the run would do.
  const std::optional<FileId> archive = options.test && !host.out.form().records
                                            ? std::nullopt
                                            : archive_identity(host, archive_path);
  const ComparedArchive compared = compared_archive(host, "DA", archive_path, options.test);
  const Marked marked = compare_members(host, options, catalogue, compared, archive);
  if (options.test) {
    write_framed(host, test_banner("Test specified -- ARC file not changed"));
    return write_archive_record(host, compared, catalogue, foreseen(catalogue, marked));
  }
  write_archive_record(host, compared, catalogue,
                       change_archive(host, catalogue, archive_path, marked.count, archive));
}

}  // namespace korvelin
