#include "support/run_tally.h"

#include "support/comma_text_wide.h"

namespace korvelin {

Record summary_record(const RunTally& tally, bool test) {
  Record record("summary");
  record.number("archives", tally.archives).number("passed_over", tally.passed_over);
  record.number("files_deleted", tally.files_deleted).number("bytes_deleted", tally.bytes_deleted);
  record.number("members_removed", tally.members_removed);
  record.number("archives_deleted", tally.archives_deleted);
  record.number("outputs", tally.outputs).number("output_bytes", tally.output_bytes);
  record.number("trimmed_bytes", tally.trimmed_bytes).flag("test", test);
  return record;
}

namespace {

// "1 archive", "3 archives".
std::string counted(int64_t count, std::string_view one, std::string_view many) {
  return comma_text_wide(count) + " " + std::string(count == 1 ? one : many);
}

std::string bytes_text(int64_t bytes) {
  return " (" + counted(bytes, "byte", "bytes") + ")";
}

}  // namespace

std::string summary_text(const RunTally& tally, bool test) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  const std::string_view would = test ? "would be " : "";
  if (tally.archives != 0) add(counted(tally.archives, "archive", "archives"));
  if (tally.files_deleted != 0) {
    add(counted(tally.files_deleted, "file ", "files ") + std::string(would) + "deleted" +
        bytes_text(tally.bytes_deleted));
  }
  if (tally.members_removed != 0) {
    add(counted(tally.members_removed, "member ", "members ") + std::string(would) + "removed");
  }
  if (tally.archives_deleted != 0) {
    add(counted(tally.archives_deleted, "archive ", "archives ") + std::string(would) + "deleted");
  }
  if (tally.outputs != 0) {
    add(counted(tally.outputs, "output ", "outputs ") + std::string(would) + "written" +
        bytes_text(tally.output_bytes));
  }
  if (tally.trimmed_bytes != 0) {
    add(counted(tally.trimmed_bytes, "byte ", "bytes ") + std::string(would) + "trimmed");
  }
  if (tally.passed_over != 0) add(comma_text_wide(tally.passed_over) + " passed over");
  if (text.empty()) text = "nothing done";
  return text;
}

}  // namespace korvelin
