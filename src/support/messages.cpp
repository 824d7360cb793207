#include "support/messages.h"

#include <string>

#include "support/run_end.h"

namespace korvelin {

void fatal_error(Host& host, std::string_view message, int status) {
  // Who redirected standard output still sees why the run stopped. Written first, so that it
  // is not lost when standard output has no reader any more.
  if (!host.console.error_is_out()) {
    host.console.write_error(std::string(message) + std::string(kLineEnd));
  }
  host.out.bell();
  host.out.end_line();
  host.out.line(message);
  host.out.end_line();
  throw RunEnded{status};
}

void closing_notice(Host& host, std::string_view message) {
  host.out.end_line();
  host.out.line(message);
  host.out.end_line();
  host.console.tone(560, 50);
}

}  // namespace korvelin
