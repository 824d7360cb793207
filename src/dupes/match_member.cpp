#include "dupes/match_member.h"

#include <string>
#include <vector>

#include "dupes/check_contents.h"
#include "dupes/plain_member_name.h"
#include "host/dos.h"
#include "support/fixed_text.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

// The remark on the first difference between member and file, empty when they are identical.
// The values are compared as stored: the size the member unpacks to, then the packed date,
// then the packed time, with no tolerance.
std::string_view difference_remark(const CatalogueEntry& entry, const DirEntry& file) {
  if (entry.uncompressed_size != file.size) return " -- File size differs";
  if ((entry.date_time >> 16) != (file.date_time >> 16)) return " -- File date differs";
  if ((entry.date_time & 0xFFFF) != (file.date_time & 0xFFFF)) return " -- File time differs";
  return "";
}

}  // namespace

std::string candidate_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += name;
  return std::string(cut(path, kPathLimit));
}

MemberMatch match_member(Host& host, const CatalogueEntry& entry, std::string_view candidate_path,
                         ArchiveSource& archive) {
  MemberMatch match;
  host.out.write(left_aligned(entry.name.view(), kNameLimit));
  if (!is_plain_member_name(entry.name.view())) {
    host.out.line(" -- Not a plain file name, not compared");
    match.absent = true;
    return match;
  }
  std::vector<DirEntry> found;
  if (host.fs.search(candidate_path, kAttrAll, found) != 0 || found.empty()) {
    host.out.line(kNotFoundRemark);
    match.absent = true;
    return match;
  }
  std::string_view remark = difference_remark(entry, found.front());
  // Only a file that agrees in all three is read: the others cost no more than the search.
  if (remark.empty()) {
    remark = contents_remark(host.fs, entry, found.front(), candidate_path, match.id, archive);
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
  if (match.id) return *match.id == *archive;
  FileId id;
  return host.fs.file_id(candidate_path, id) == kOk && id == *archive;
}

}  // namespace korvelin
