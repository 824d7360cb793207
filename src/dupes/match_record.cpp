/*
 * Fills the "match" records that tell how a member compared and what was done about it. The
 * archive's part comes first, from compared_archive, and one such value can serve many calls of
 * write_match_record. Both functions ask the output form whether it writes records: without them
 * no host path is looked up and nothing is handed on.
 */
#include "dupes/match_record.h"

#include <array>

#include "support/record.h"

namespace korvelin {

ComparedArchive compared_archive(Host& host, std::string_view job, std::string_view path,
                                 bool test) {
  // job and path stay views, so the caller's text must outlive the result.
  ComparedArchive archive{.job = job, .path = path, .test = test};
  if (host.out.form().records) archive.host_path = host.fs.host_path_of(path);
  return archive;
}

void write_match_record(Host& host, const ComparedArchive& archive, const MatchOutcome& outcome) {
  if (!host.out.form().records) return;
  Record record("match");
  record.dos("job", archive.job).dos("archive", archive.path).host("host_path", archive.host_path);
  record.dos("name", outcome.name).dos("file", outcome.file);
  // A file that another program took away since the search has no host path any more.
  static const std::optional<std::string> kNone;
  const bool gone = outcome.match.verdict == Verdict::not_found;
  record.host("file_host_path", gone ? kNone : outcome.match.file_host_path);
  record.dos("verdict", verdict_text(outcome.match.verdict));
  std::array<std::string, 3> room;
  if (outcome.match.verdict == Verdict::differs) {
    record.names("differs_in", difference_names(outcome.match.differences, room));
  }
  record.dos("action", outcome.action).flag("test", archive.test);
  host.out.record(record);
}

}  // namespace korvelin
