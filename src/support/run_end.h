#pragma once
// Ending the run. The run is ended by throwing one of these; only the run
// driver's entry turns them into an exit status, so unit tests can observe
// an end on the fakes and every open file is closed on the way out.

#include <string>
#include <string_view>

namespace korvelin {

struct Host;

/// A normal end, or the usage screen asked for.
inline constexpr int kStatusNormal = 0;
/// A fatal error ("Error -- ...").
inline constexpr int kStatusFatal = 1;
/// The usage screen shown for a parameter not understood.
inline constexpr int kStatusNotUnderstood = 2;
/// The reader of standard output has gone: what a shell shows for a process ended by SIGPIPE.
inline constexpr int kStatusReaderGone = 141;

/// The program itself ended the run (fatal error, usage screen) with `status`.
struct RunEnded {
  int status = kStatusNormal;
  bool archive_refused = false;  ///< the archive in hand could not be taken (--keep-going)
};

/// The reader of standard output has gone: the run ends without a report, with status 141.
struct ReaderGone {};

/// An input/output failure that no job handles: a one-line report, and `code` as exit status.
struct IoFailure {
  int code = 0;      ///< 1 to 255: 100 short read, 101 short write, else the host's errno
  std::string what;  ///< what was being done, for the report
  bool archive_refused = false;  ///< a damaged member refused before any output (--keep-going)
};

/// Ends the run as an unhandled input/output failure with `code` while doing `what`.
[[noreturn]] void io_failure(int code, std::string_view what);

/// Ends the run as a short read while doing `what`, for a member that does not lie wholly in its
/// archive, found before anything was created: a run that keeps going passes over the archive.
[[noreturn]] void refuse_damaged_archive(std::string_view what);

/// Ends the run with `code` unless it is 0.
inline void check_io(int code, std::string_view what) {
  if (code != 0) io_failure(code, what);
}

/// The one-line report of an unhandled failure, CR LF included.
std::string io_failure_report(const IoFailure& failure);

}  // namespace korvelin
