#include "driver/run_driver.h"

#include <cassert>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "arc/scan_archive.h"
#include "driver/command_line_text.h"
#include "driver/jobs.h"
#include "driver/long_options.h"
#include "driver/match_list.h"
#include "driver/name_hints.h"
#include "driver/parse_command_line.h"
#include "driver/read_ahead_window.h"
#include "driver/run_state.h"
#include "host/dos.h"
#include "support/archive_lock.h"
#include "support/fixed_text.h"
#include "support/messages.h"
#include "support/notes.h"
#include "support/output_form.h"
#include "support/progress.h"
#include "support/run_end.h"
#include "support/run_tally.h"

namespace korvelin {

namespace {

// A mistyped directory makes every member "not found" (or every output fail) without a word on
// why: one note, before the first job's first line. The job runs as it would.
void check_job_directory(Host& host, RunState& run) {
  if (std::exchange(run.directory_checked, true)) return;
  const auto directory_of = chosen_job(run.options).directory;
  if (directory_of == nullptr) return;
  const std::string_view directory = directory_of(run.options);
  if (note_unmapped_drive(host, directory)) return;
  // A drive's root is there whenever the drive is.
  if (directory.size() <= 3) return;
  // Asked as a directory, so that a link to one that may be followed counts as one.
  const std::string path(directory.back() == '\\' ? directory : std::string(directory) + '\\');
  const bool exists = (host.fs.attributes(path) & kAttrDirectory) != 0;
  note_refused_links(host);
  if (exists) return;
  write_note(host, "directory " + typed_text_shown(directory) + " does not exist");
  give_folder_hints(host, directory);
}

// Exactly one job per archive: the first row whose option is given.
void dispatch(Host& host, RunState& run) {
  chosen_job(run.options).run(host, run);
}

// Under a form of records the report of the scan and the job is left out: their records say it.
// Notes and fatal errors still reach standard error.
class QuietReport {
 public:
  explicit QuietReport(TextStream& out) : out_(out) { out_.set_report_quiet(true); }
  QuietReport(const QuietReport&) = delete;
  QuietReport& operator=(const QuietReport&) = delete;
  ~QuietReport() { out_.set_report_quiet(false); }

 private:
  TextStream& out_;
};

// Scans the archive at the archive path and does its job.
void take_archive(Host& host, RunState& run) {
  const QuietReport quiet(host.out);
  const std::optional<LockKind> kind = archive_lock_kind(run.options);
  const ArchiveUse use = run_changes_archive(run.options) ? ArchiveUse::change : ArchiveUse::read;
  const std::unique_ptr<File> held =
      kind ? lock_archive(host, run.archive_path, *kind, use) : std::unique_ptr<File>();
  scan_archive(host, *run.catalogue, run.archive_path, run.options.trim, run.options.test, use);
  check_job_directory(host, run);
  dispatch(host, run);
}

// Whoever reads the end of the run learns which archive was left.
void pass_over(Host& host, RunState& run) {
  ++host.tally.passed_over;
  host.out.flush();
  name_failed_archive(host, run.archive_path);
}

// Under --keep-going an archive that cannot be taken ends its own handling, not the run: its
// message has been written as ever, the note names it, and the next archive follows. Everything
// else (a fatal error about an output, a failure of the host) still ends the run.
void take_or_pass_over(Host& host, RunState& run) {
  if (!run.options.keep_going) return take_archive(host, run);
  try {
    take_archive(host, run);
  } catch (const RunEnded& end) {
    if (!end.archive_refused) throw;
    pass_over(host, run);
  } catch (const IoFailure& failure) {
    if (!failure.archive_refused) throw;
    if (host.out.line_open()) host.out.end_line();
    host.out.write(io_failure_report(failure));
    pass_over(host, run);
  }
}

// Scans and dispatches every archive of the search directory, in name order. The list lives
// for this pass only.
void search_pass(Host& host, RunState& run) {
  const MatchList archives =
      build_match_list(host, run.options.search_directory, run.options.template_, kAttrAll, false);
  note_refused_links(host);
  ReadAheadWindow window(host, archives, run_may_read_ahead(run.options));
  // Under /S the archives of the directories to come are not known yet.
  const auto total = run.options.subdirectories ? -1 : static_cast<int64_t>(archives.size());
  for (size_t index = 0; index < archives.size(); ++index) {
    window.advance(index);
    window.take_path(index, run.archive_path);
    progress_archive(host, host.tally.archives, total, run.archive_path);
    ++host.tally.archives;
    take_or_pass_over(host, run);
    run.archive_path.clear();
  }
}

// Under /S: one pass per directory of the tree, the search directory first, then in path order.
void walk_tree(Host& host, RunState& run) {
  const bool may_read_ahead = run_may_read_ahead(run.options);
  if (may_read_ahead) host.fs.read_ahead_folders(run.options.search_directory);
  const MatchList directories =
      build_match_list(host, run.options.search_directory, "*.*", kAttrDirectory, true);
  DirectoryReadAhead ahead(host, directories, run.options.template_, may_read_ahead);
  for (size_t index = 0; index < directories.size(); ++index) {
    const std::string path = full_name(directories[index]) + "\\";
    ahead.advance(index);
    // The directory list leaves out (and reports) every directory too deep for a DOS path, and
    // the parser refuses a search directory that is: no path here needs cutting.
    assert(path.size() <= kDirectoryLimit);
    run.options.search_directory = path;
    search_pass(host, run);
  }
}

// A mistyped name, or a Linux path read as options, would otherwise end with the closing notice
// alone. Standard error only: standard output stays as it always was.
void report_no_match(Host& host, const std::string& template_path,
                     std::span<const std::string> parameters) {
  host.out.flush();
  if (template_path.empty()) {
    host.console.write_error("No ARC file template given" + std::string(kLineEnd));
  } else {
    host.console.write_error("No ARC file matches " + template_path + std::string(kLineEnd));
    give_name_hints(host, template_path, template_word(parameters));
  }
}

// A question among records would reach no one who could answer it.
void refuse_what_the_form_cannot_show(Host& host, const OptionSet& options) {
  if (!host.out.form().records || !job_asks(options)) return;
  write_note(host, std::string(host.out.form().option) +
                       " cannot show the questions of /V: review the run with /T " +
                       std::string(host.out.form().option) + " instead");
  throw RunEnded{kStatusNotUnderstood};
}

// Unless --no-progress, a terminal sees how far a long run is; --progress shows it at once, and
// also to a file or a pipe.
void start_progress(Host& host, const OptionSet& options) {
  if (options.no_progress) return;
  const ProgressStart start =
      options.progress ? ProgressStart::at_once : ProgressStart::on_terminal;
  if (!host.console.start_progress(start)) return;
  host.progress.on = true;
  host.progress.figures.bytes_verb = chosen_job(options).progress_verb;
}

// The last figures: every archive done, none in hand.
void end_progress(Host& host) {
  if (!std::exchange(host.progress.on, false)) return;
  host.progress.figures.archives_done = host.tally.archives;
  host.progress.figures.archive = {};
  host.console.show_progress(host.progress.figures);
  host.console.end_progress();
}

// What the run did: the summary record, unless it listed, and the line that --summary asks for.
void sum_up(Host& host, const RunState& run) {
  if (!run.searched) return;
  if (chosen_job(run.options).sums_up) {
    host.out.record(summary_record(host.tally, run.options.test));
  }
  if (run.options.summary) write_note(host, summary_text(host.tally, run.options.test));
}

// The exit status of a run that came to its end.
int run(Host& host, std::span<const std::string> parameters, RunState& run) {
  // What the run writes for is known before anything is written, the usage screen included.
  host.out.set_form(choose_output_form(parameters));
  if (!asks_for_version(parameters)) host.console.clear_screen();  // sends what the stream holds
  run.options = parse_command_line(host, parameters);
  refuse_what_the_form_cannot_show(host, run.options);
  run.searched = true;
  start_progress(host, run.options);
  // Under /S the walk moves the search directory; the template is named from where it began.
  const std::string template_path =
      run.options.template_.empty() ? "" : run.options.search_directory + run.options.template_;
  // Without a template no archive can match: there is nothing to search for.
  if (!run.options.template_.empty()) {
    if (run.options.subdirectories) {
      walk_tree(host, run);
    } else {
      // Its archives are warmed while the search looks at each of them.
      if (run_may_read_ahead(run.options)) host.fs.read_ahead(template_path, 0);
      search_pass(host, run);
    }
  }
  if (host.tally.archives == 0) report_no_match(host, template_path, parameters);
  note_refused_links(host);
  closing_notice(host, "KORVELIN processing done.");
  return host.tally.passed_over == 0 ? kStatusNormal : kStatusFatal;
}

// The report goes where it can: standard output, after the text held before it, or the last
// resort when that failed too. It is a line of its own, also when the failure came in the middle
// of a line. Text held back meets a closed pipe before the report would: the run ends as it
// would have, had the text gone out as it was written.
int report_failure(Host& host, const IoFailure& failure) {
  const std::string report = io_failure_report(failure);
  const std::string line_end(host.out.line_open() ? kLineEnd : "");
  const int held = host.out.flush_quietly();
  if (held == kReaderGone) return kStatusReaderGone;
  // Standard output holds records alone.
  if (host.out.form().records) {
    host.console.write_error(line_end + report);
    return failure.code;
  }
  if (held != 0 || host.console.write_out(line_end + report) != 0) {
    host.console.write_error(report);
  }
  return failure.code;
}

// Every end that the program brings about, and the stream emptied after it, fatal or not.
// A fatal error while an archive is at hand names it on standard error, after the fatal message
// has gone out (standard error may be the same terminal or file), and whether or not standard
// output still has a reader.
int run_to_end(Host& host, std::span<const std::string> parameters) {
  int status = kStatusNormal;
  RunState run;
  try {
    status = korvelin::run(host, parameters, run);
  } catch (const RunEnded& end) {
    status = end.status;
  }
  end_progress(host);
  // Also a run that a fatal error ended says what it had done by then.
  sum_up(host, run);
  const int held = host.out.flush_quietly();
  if (status == kStatusFatal && !run.archive_path.empty()) {
    name_failed_archive(host, run.archive_path);
  }
  if (held == kReaderGone) throw ReaderGone{};
  check_io(held, "writing to standard output");
  return status;
}

}  // namespace

int run_program(Host& host, std::span<const std::string> parameters) {
  try {
    return run_to_end(host, parameters);
  } catch (const ReaderGone&) {
    // Nobody is left to read a report: the run ends as quietly as one killed by SIGPIPE.
    return kStatusReaderGone;
  } catch (const IoFailure& failure) {
    return report_failure(host, failure);
  } catch (const std::bad_alloc&) {
    return report_failure(host, IoFailure{ENOMEM, "allocating memory"});
  } catch (...) {
    // A failure the program has no report for still leaves the text written before it out.
    (void)host.out.flush_quietly();
    throw;
  }
}

}  // namespace korvelin
