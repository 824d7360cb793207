#pragma once
// Ending the run. The run is ended by throwing one of these; only the run
// driver's entry turns them into an exit status, so unit tests can observe
// an end on the fakes and every open file is closed on the way out.

#include <string>
#include <string_view>

namespace korvelin {

struct Host;

/// The program itself ended the run (fatal error, usage screen): exit status 0.
struct RunEnded {
  int status = 0;
};

/// An input/output failure that no job handles: a one-line report, and `code` as exit status.
struct IoFailure {
  int code = 0;          ///< 1 to 255: 100 short read, 101 short write, else the host's errno
  std::string what;      ///< what was being done, for the report
};

/// Ends the run as an unhandled input/output failure with `code` while doing `what`.
[[noreturn]] void io_failure(int code, std::string_view what);

/// Ends the run with `code` unless it is 0.
inline void check_io(int code, std::string_view what) {
  if (code != 0) io_failure(code, what);
}

/// The one-line report of an unhandled failure, CR LF included.
std::string io_failure_report(const IoFailure& failure);

}  // namespace korvelin
