#pragma once
// The records of /DD and /DA: one per member compared, one per archive.

#include <optional>
#include <string>
#include <string_view>

#include "dupes/match_member.h"
#include "support/host_services.h"

namespace korvelin {

/// The archive that a job compares, as its records name it.
struct ComparedArchive {
  std::string_view job;  ///< "DD" or "DA"
  std::string_view path;
  std::optional<std::string> host_path{};
  bool test = false;
};

/// What became of one member's file (/DD) or of the member (/DA).
struct MatchOutcome {
  std::string_view name;  ///< the member's
  std::string_view file;  ///< the DOS path compared
  const MemberMatch& match;
  std::string_view action;  ///< "deleted", "marked", "kept", "answered no" or "none"
};

/// The archive as the records name it, with its host path when the form writes records.
[[nodiscard]] ComparedArchive compared_archive(Host& host, std::string_view job,
                                               std::string_view path, bool test);

/// Hands the form the member's "match" record.
void write_match_record(Host& host, const ComparedArchive& archive, const MatchOutcome& outcome);

}  // namespace korvelin
