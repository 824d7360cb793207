#include "support/messages.h"

#include <string>

#include "support/run_end.h"

namespace korvelin {

namespace {

[[noreturn]] void end_run(Host& host, std::string_view message, RunEnded end) {
  // Standard output holds rows alone: the message goes to standard error once, after the rows
  // written before it.
  if (host.out.form().records) {
    (void)host.out.flush_quietly();
    host.console.write_error(std::string(message) + std::string(kLineEnd));
    throw end;
  }
  // Who redirected standard output still sees why the run stopped. Written first, so that it
  // is not lost when standard output has no reader any more.
  if (!host.console.error_is_out()) {
    host.console.write_error(std::string(message) + std::string(kLineEnd));
  }
  host.out.bell();
  host.out.end_line();
  host.out.line(message);
  host.out.end_line();
  throw end;
}

}  // namespace

void fatal_error(Host& host, std::string_view message, int status) {
  end_run(host, message, RunEnded{status});
}

void refuse_archive(Host& host, std::string_view message) {
  end_run(host, message, RunEnded{kStatusFatal, true});
}

void closing_notice(Host& host, std::string_view message) {
  if (host.out.form().records) return;  // nothing but rows, and no tone
  host.out.end_line();
  host.out.line(message);
  host.out.end_line();
  host.console.tone(560, 50);
}

}  // namespace korvelin
