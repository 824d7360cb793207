#include "support/run_end.h"

#include <cstring>

#include "host/dos.h"

namespace korvelin {

void io_failure(int code, std::string_view what) {
  // Exit statuses are 1 to 255; a number outside that range still must not read as success.
  if (code <= 0 || code > 255) code = 255;
  throw IoFailure{code, std::string(what)};
}

void refuse_damaged_archive(std::string_view what) {
  throw IoFailure{kShortRead, std::string(what), true};
}

std::string io_failure_report(const IoFailure& failure) {
  std::string report = "Input/output failure " + std::to_string(failure.code);
  if (failure.code < 100) report += std::string(" (") + std::strerror(failure.code) + ")";
  if (failure.code == 100) report += " (short read)";
  if (failure.code == 101) report += " (short write)";
  if (failure.code == kNameTaken)
    report += " (another process has changed the new file or taken its name)";
  if (!failure.what.empty()) report += " while " + failure.what;
  report += "\r\n";
  return report;
}

}  // namespace korvelin
