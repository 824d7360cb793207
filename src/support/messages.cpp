#include "support/messages.h"

#include "support/run_end.h"

namespace korvelin {

void fatal_error(Host& host, std::string_view message) {
  host.out.write(std::string_view(&kBell, 1));
  host.out.end_line();
  host.out.line(message);
  host.out.end_line();
  throw RunEnded{0};
}

void closing_notice(Host& host, std::string_view message) {
  host.out.end_line();
  host.out.line(message);
  host.out.end_line();
  host.console.tone(560, 50);
}

}  // namespace korvelin
