#include "dupes/match_record.h"

#include <array>

#include "support/record.h"

namespace korvelin {

ComparedArchive compared_archive(Host& host, std::string_view job, std::string_view path,
                                 bool test) {
  ComparedArchive archive{.job = job, .path = path, .test = test};
  if (host.out.form().records) archive.host_path = host.fs.host_path_of(path);
  return archive;
}

std::optional<std::string> found_host_path(Host& host, const MemberMatch& match,
                                           std::string_view file) {
  if (!host.out.form().records || match.verdict == Verdict::not_found ||
      (match.absent && match.verdict == Verdict::not_compared)) {
    return std::nullopt;
  }
  return host.fs.host_path_of(file);
}

void write_match_record(Host& host, const ComparedArchive& archive, const MatchOutcome& outcome) {
  if (!host.out.form().records) return;
  Record record("match");
  record.dos("job", archive.job).dos("archive", archive.path).host("host_path", archive.host_path);
  record.dos("name", outcome.name).dos("file", outcome.file);
  record.host("file_host_path", outcome.file_host_path);
  record.dos("verdict", verdict_text(outcome.match.verdict));
  std::array<std::string, 3> room;
  if (outcome.match.verdict == Verdict::differs) {
    record.names("differs_in", difference_names(outcome.match.differences, room));
  }
  record.dos("action", outcome.action).flag("test", archive.test);
  host.out.record(record);
}

}  // namespace korvelin
