#pragma once
// The comparison of one member with the file of the same name in the
// comparison directory, shared by the /DD and /DA jobs.

#include <optional>
#include <string_view>

#include "arc/catalogue.h"
#include "dupes/check_contents.h"
#include "support/host_services.h"

namespace korvelin {

/// The remark on a member whose file is not there.
inline constexpr std::string_view kNotFoundRemark = " -- Matching file not found";

/// What the comparison of one member found.
struct MemberMatch {
  bool absent = false;       ///< no file to act on: none found, or the name is not plain
  bool identical = false;    ///< found, with the member's size, date, time and contents
  std::optional<FileId> id;  ///< which file on the host it is, when its contents were read
};

/// Which file on the host the archive being read is, taken once for a job; empty when the host
/// cannot tell, and then no file is taken for the archive.
[[nodiscard]] std::optional<FileId> archive_identity(Host& host, std::string_view archive_path);

/// True when the file found at `candidate_path` is the archive itself, under any name: a hard or
/// symbolic link to it included. Asks the host only when the comparison did not open the file.
[[nodiscard]] bool is_the_archive(Host& host, const MemberMatch& match,
                                  std::string_view candidate_path,
                                  const std::optional<FileId>& archive);

/// Writes the member's name padded to 12 and looks up `candidate_path` (the comparison
/// directory and the name), then reads a file that agrees in size, date and time to compare its
/// contents, with a stored member's bytes in `archive`. When the file is absent, or the name is
/// not a plain file name, the line is ended here; otherwise it is left open after the remark on
/// the first difference.
[[nodiscard]] MemberMatch match_member(Host& host, const CatalogueEntry& entry,
                                       std::string_view candidate_path, ArchiveSource& archive);

/// The candidate path of a member: `directory` followed directly by `name`, at most 79
/// characters.
[[nodiscard]] std::string candidate_path(std::string_view directory, std::string_view name);

}  // namespace korvelin
