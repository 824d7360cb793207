/*
 * Compares one archive member with the file of its name, from the cheapest test to the dearest:
 * the name itself, a directory search, size, date and time, and only then the contents. The result
 * is written as a remark on the member's line and returned as a MemberMatch, from which the
 * calling job decides what to do. The identity noted while reading the contents is used again by
 * is_the_archive to tell the file from the archive being read.
 */
#include "dupes/match_member.h"

#include <string>
#include <vector>

#include "dupes/check_contents.h"
#include "dupes/plain_member_name.h"
#include "host/dos.h"
#include "support/fixed_text.h"
#include "support/number_text.h"
#include "support/progress.h"

namespace korvelin {

namespace {

// The remark on the first difference between member and file, empty when they are identical.
// The values are compared as stored: the size the member unpacks to, then the packed date,
// then the packed time, with no tolerance.
std::string_view difference_remark(const CatalogueEntry& entry, const DirEntry& file) {
  // Date and time are the high and low 16 bits. For 0x16CF63D6 against 0x16CF63D7 the high halves
  // agree and the low ones do not, so the remark is on the time.
  if (entry.uncompressed_size != file.size) return " -- File size differs";
  if ((entry.date_time >> 16) != (file.date_time >> 16)) return " -- File date differs";
  if ((entry.date_time & 0xFFFF) != (file.date_time & 0xFFFF)) return " -- File time differs";
  return "";
}

// Unlike the remark, this does not stop at the first difference: size and time together give 1 | 4
// = 5. Both functions must test the same conditions, so that the bits are 0 exactly when the
// remark is empty.
uint8_t differences_of(const CatalogueEntry& entry, const DirEntry& file) {
  uint8_t bits = 0;
  if (entry.uncompressed_size != file.size) bits |= kSizeDiffers;
  if ((entry.date_time >> 16) != (file.date_time >> 16)) bits |= kDateDiffers;
  if ((entry.date_time & 0xFFFF) != (file.date_time & 0xFFFF)) bits |= kTimeDiffers;
  return bits;
}

}  // namespace

std::string_view verdict_text(Verdict verdict) {
  switch (verdict) {
    case Verdict::duplicate:
      return "duplicate";
    case Verdict::differs:
      return "differs";
    case Verdict::contents_differ:
      return "contents differ";
    case Verdict::not_compared:
      return "not compared";
    case Verdict::own_archive:
      return "own archive";
    case Verdict::not_found:
      // Leaves the switch for the final return, which also gives a value outside the enumeration a
      // text.
      break;
  }
  return "not found";
}

// The span returned points into `room`, so the caller must keep the array alive while using it.
// For 5 it holds "size" and "time".
std::span<const std::string> difference_names(uint8_t differences,
                                              std::array<std::string, 3>& room) {
  size_t count = 0;
  for (const auto& [bit, name] : {std::pair{kSizeDiffers, "size"}, std::pair{kDateDiffers, "date"},
                                  std::pair{kTimeDiffers, "time"}}) {
    if ((differences & bit) != 0) room[count++] = name;
  }
  return std::span(room).first(count);
}

// No separator is added, so `directory` must already end in one.
std::string candidate_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += name;
  return std::string(cut(path, kPathLimit));
}

MemberMatch match_member(Host& host, const CatalogueEntry& entry, std::string_view candidate_path,
                         ArchiveSource& archive) {
  MemberMatch match;
  host.out.write(left_aligned(entry.name.view(), kNameLimit));
  // Checked before the search, since a name such as *.* or ..\X.TXT could match other files or
  // leave the directory.
  if (!is_plain_member_name(entry.name.view())) {
    host.out.line(" -- Not a plain file name, not compared");
    match.absent = true;
    match.verdict = Verdict::not_compared;
    return match;
  }
  std::vector<DirEntry> found;
  // A failed search counts as no file, and the verdict keeps its default, not_found.
  if (host.fs.search(candidate_path, kAttrAll, found) != 0 || found.empty()) {
    host.out.line(kNotFoundRemark);
    match.absent = true;
    return match;
  }
  match.file_size = found.front().size;
  // Asked before the file is read: the search has just found it, and the host knows its name.
  if (host.out.form().records) match.file_host_path = host.fs.host_path_of(candidate_path);
  std::string_view remark = difference_remark(entry, found.front());
  match.differences = differences_of(entry, found.front());
  // Provisional: it stands only when a remark was found above.
  match.verdict = Verdict::differs;
  // Only a file that agrees in all three is read: the others cost no more than the search.
  if (remark.empty()) {
    // Also fills match.id, which erase_file later uses to erase only the file that was compared.
    remark = contents_remark(host.fs, entry, found.front(), candidate_path, match.id, archive);
    progress_bytes(host, found.front().size);
    // A remark other than kContentsDiffer means that the bytes could not be compared.
    match.verdict = remark.empty()              ? Verdict::duplicate
                    : remark == kContentsDiffer ? Verdict::contents_differ
                                                : Verdict::not_compared;
  }
  host.out.write(remark);
  match.identical = remark.empty();
  return match;
}

std::optional<FileId> archive_identity(Host& host, std::string_view archive_path) {
  FileId id;
  if (host.fs.file_id(archive_path, id) != kOk) return std::nullopt;
  return id;
}

bool is_the_archive(Host& host, const MemberMatch& match, std::string_view candidate_path,
                    const std::optional<FileId>& archive) {
  if (!archive) return false;
  // The identity taken while reading belongs to the file compared, whatever stands at the path by
  // now.
  if (match.id) return *match.id == *archive;
  FileId id;
  return host.fs.file_id(candidate_path, id) == kOk && id == *archive;
}

}  // namespace korvelin
