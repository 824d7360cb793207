#pragma once
// The jobs, one row each: what chooses a job, what it does with the scanned archive, how it
// holds the archive, and whether its run may read ahead. A new job is one row and its option
// letter.

#include <optional>
#include <span>
#include <string_view>

#include "driver/option_set.h"
#include "driver/run_state.h"
#include "host/file.h"
#include "support/host_services.h"

namespace korvelin {

/// How a job holds the archive against other runs from its scan to its end.
enum class ArchiveHold {
  none,     ///< reads it once, in the scan
  shared,   ///< reads it again after the scan, or decides on its members
  rewrite,  ///< changes it: holds it alone, and shares it under /T, where it changes nothing
};

struct Job {
  /// The option that chooses the job; none for the plain scan, the last row, which takes the rest.
  bool OptionSet::*flag = nullptr;
  /// Does the job on the archive just scanned into the catalogue.
  void (*run)(Host& host, RunState& run) = nullptr;
  ArchiveHold hold = ArchiveHold::none;
  /// Whether its run changes no file, so that the coming archives may be opened ahead of it.
  bool may_read_ahead = false;
  /// The directory that it compares with or writes into ("C:\\OUT\\"), when it has one.
  std::string_view (*directory)(const OptionSet& options) = nullptr;
  /// Whether /V makes it ask before each deletion: a run whose standard output holds records
  /// cannot show the questions among them.
  bool asks_under_verify = false;
  /// Whether its run ends with the summary record; a listing's records are the rows alone.
  bool sums_up = true;
  /// What its progress line says of the bytes it handles ("compared"); empty when it reads none.
  std::string_view progress_verb{};
};

/// Every job, in the order in which the first one whose option is given is chosen.
[[nodiscard]] std::span<const Job> jobs();

/// The job that the options choose: exactly one per run.
[[nodiscard]] const Job& chosen_job(const OptionSet& options);

/// Whether the run changes the archive: the /A trim in the scan, or its job's rewrite, never
/// under /T. Every other run opens the archive for reading only.
[[nodiscard]] bool run_changes_archive(const OptionSet& options);

/// True for the runs that change no file and so may read ahead: those whose job's row says so
/// (the listings and the plain scans), without /A. Every other job keeps its effects in order.
[[nodiscard]] bool run_may_read_ahead(const OptionSet& options);

/// True when the job writes into or compares with the current directory: it has a directory,
/// and neither an output path nor /S gives another.
[[nodiscard]] bool job_uses_current_directory(const OptionSet& options);

/// True when the job would ask its questions (/V), which a run of records cannot show.
[[nodiscard]] bool job_asks(const OptionSet& options);

/// How the run holds each archive while it scans it and does its job; none for a run that reads
/// it once.
[[nodiscard]] std::optional<LockKind> archive_lock_kind(const OptionSet& options);

}  // namespace korvelin
