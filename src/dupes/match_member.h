#pragma once
// The comparison of one member with the file of the same name in the
// comparison directory, shared by the /DD and /DA jobs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "arc/catalogue.h"
#include "dupes/check_contents.h"
#include "support/host_services.h"

namespace korvelin {

/// The remark on a member whose file is not there.
inline constexpr std::string_view kNotFoundRemark = " -- Matching file not found";

/// What the comparison found, as the records name it.
enum class Verdict : uint8_t {
  duplicate,        ///< the member's size, date, time and contents
  not_found,        ///< no file of that name
  differs,          ///< size, date or time differ
  contents_differ,  ///< the bytes differ
  not_compared,     ///< a name that is not plain, or a file that is not regular or not readable
  own_archive,      ///< the file is the archive being read
};

/// The verdict as the records write it: "duplicate", "not found" and so on.
[[nodiscard]] std::string_view verdict_text(Verdict verdict);

/// Which of size, date and time differ, as bits.
enum DifferenceBits : uint8_t { kSizeDiffers = 1, kDateDiffers = 2, kTimeDiffers = 4 };

/// What the comparison of one member found.
struct MemberMatch {
  bool absent = false;       ///< no file to act on: none found, or the name is not plain
  bool identical = false;    ///< found, with the member's size, date, time and contents
  std::optional<FileId> id;  ///< which file on the host it is, when its contents were read
  Verdict verdict = Verdict::not_found;
  uint8_t differences = 0;  ///< DifferenceBits: all that differ, when the verdict is differs
  int64_t file_size = 0;    ///< the size of the file found
  /// The file's host path, when the form writes records and a file was found.
  std::optional<std::string> file_host_path{};
};

/// The names of the differences, in order ("size", "date", "time"), for a record.
[[nodiscard]] std::span<const std::string> difference_names(uint8_t differences,
                                                            std::array<std::string, 3>& room);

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
