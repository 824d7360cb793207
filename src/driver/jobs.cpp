#include "driver/jobs.h"

#include <array>

#include "arc/list_catalogue.h"
#include "arc/list_catalogue_json.h"
#include "driver/show_usage.h"
#include "dupes/comparison_heading.h"
#include "dupes/delete_archive_duplicates.h"
#include "dupes/delete_directory_duplicates.h"
#include "support/run_end.h"
#include "writer/partition_archive.h"
#include "writer/write_individual_archives.h"

namespace korvelin {

namespace {

// Rows as records name the archive on the host too.
void list(Host& host, RunState& run) {
  if (host.out.form().records) {
    if (run.volume_label.empty()) run.volume_label = listing_label(host.fs);
    const std::string host_path = host.fs.host_path_of(run.archive_path).value_or("");
    return list_catalogue_json(host, *run.catalogue,
                               {run.archive_path, host_path, run.volume_label});
  }
  list_catalogue(host, *run.catalogue, run.archive_path, run.options.comma_list, run.volume_label);
}

// /C shows the usage screen after the first archive's scan (and its trim), which ends the run.
// It is no report that records replace: under them it goes to standard error as ever.
void usage(Host& host, RunState& /*run*/) {
  host.out.set_report_quiet(false);
  show_usage(host, kStatusNormal);
}

void individual(Host& host, RunState& run) {
  write_individual_archives(host, run.options, *run.catalogue, run.archive_path);
}

void partition(Host& host, RunState& run) {
  partition_archive(host, run.options, *run.catalogue, run.run_number, run.archive_path);
}

void directory_duplicates(Host& host, RunState& run) {
  delete_directory_duplicates(host, run.options, *run.catalogue, run.archive_path);
}

void archive_duplicates(Host& host, RunState& run) {
  delete_archive_duplicates(host, run.options, *run.catalogue, run.archive_path);
}

std::string_view output_directory(const OptionSet& options) {
  return options.output_directory;
}

// Without a job option the archive has only been scanned (and trimmed under /A).
void scan_only(Host& /*host*/, RunState& /*run*/) {}

// A listing wins over every other job; then the first whose option is given.
constexpr std::array kJobs = {
    Job{.flag = &OptionSet::list,
        .run = list,
        .hold = ArchiveHold::none,
        .may_read_ahead = true,
        .sums_up = false},
    Job{.flag = &OptionSet::option_c, .run = usage, .hold = ArchiveHold::none},
    Job{.flag = &OptionSet::individual,
        .run = individual,
        .hold = ArchiveHold::shared,
        .directory = output_directory,
        .progress_verb = "copied"},
    Job{.flag = &OptionSet::partition,
        .run = partition,
        .hold = ArchiveHold::shared,
        .directory = output_directory,
        .progress_verb = "copied"},
    Job{.flag = &OptionSet::delete_from_directory,
        .run = directory_duplicates,
        .hold = ArchiveHold::shared,
        .directory = comparison_directory,
        .asks_under_verify = true,
        .progress_verb = "compared"},
    Job{.flag = &OptionSet::delete_from_archive,
        .run = archive_duplicates,
        .hold = ArchiveHold::rewrite,
        .directory = comparison_directory,
        .asks_under_verify = true,
        .progress_verb = "compared"},
    Job{.flag = nullptr, .run = scan_only, .hold = ArchiveHold::none, .may_read_ahead = true},
};

// A file opened ahead is closed later by another thread, so a lock taken on it would outlive
// its close: no job that reads ahead may hold its archive.
constexpr bool reading_ahead_holds_nothing() {
  for (const Job& job : kJobs) {
    if (job.may_read_ahead && job.hold != ArchiveHold::none) return false;
  }
  return true;
}
static_assert(reading_ahead_holds_nothing());
static_assert(kJobs.back().flag == nullptr, "the plain scan takes every run left");

}  // namespace

std::span<const Job> jobs() {
  return kJobs;
}

const Job& chosen_job(const OptionSet& options) {
  for (const Job& job : kJobs) {
    if (job.flag == nullptr || options.*job.flag) return job;
  }
  return kJobs.back();
}

bool run_changes_archive(const OptionSet& options) {
  // The scan trims under /A, whatever the job.
  return !options.test && (options.trim || chosen_job(options).hold == ArchiveHold::rewrite);
}

bool run_may_read_ahead(const OptionSet& options) {
  // The scan trims under /A, whatever the job.
  return !options.trim && chosen_job(options).may_read_ahead;
}

// /S sends the jobs to the directory being searched.
bool job_uses_current_directory(const OptionSet& options) {
  return chosen_job(options).directory != nullptr && !options.output_given &&
         !options.subdirectories;
}

bool job_asks(const OptionSet& options) {
  return options.verify && chosen_job(options).asks_under_verify;
}

// A run that changes the archive holds it alone; one whose job reads it again after the scan, or
// decides on its members, shares it, so that no other run can change the archive between its
// scan and its end: runs on one archive then take effect one after another.
std::optional<LockKind> archive_lock_kind(const OptionSet& options) {
  if (run_changes_archive(options)) return LockKind::exclusive;
  if (chosen_job(options).hold == ArchiveHold::none) return std::nullopt;
  return LockKind::shared;
}

}  // namespace korvelin
