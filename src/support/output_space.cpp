#include "support/output_space.h"

#include <string>

#include "support/messages.h"

namespace korvelin {

namespace {

// The drive is asked this often while the prompt for another diskette is shown.
constexpr int kQueryPauseMs = 250;

int drive_number(std::string_view drive_text) {
  return drive_text.empty() ? 0 : static_cast<unsigned char>(drive_text[0]) - 64;
}

bool has_room(Host& host, std::string_view drive_text, int32_t space_needed) {
  return host.fs.free_space(drive_number(drive_text)) >= space_needed;
}

// Standard output that holds records has no room for a word to the user: it goes to standard
// error, where the user looks while the run waits.
bool says_on_error(Host& host) {
  return host.out.form().records;
}

// Tells why the diskette will not do: none in the drive, or one without room.
void report_diskette(Host& host, std::string_view drive_text) {
  const bool free_space_known = host.fs.free_space(drive_number(drive_text)) >= 0;
  if (says_on_error(host)) {
    host.console.write_error((free_space_known
                                  ? "Not enough space on diskette -- try another"
                                  : "No diskette in drive " + std::string(drive_text)) +
                             std::string(kLineEnd));
    return;
  }
  host.out.bell();
  if (!free_space_known) {
    host.out.write("No diskette in drive ");
    host.out.line(drive_text);
    return;
  }
  host.out.write("Not enough space on diskette");
  host.out.line(" -- try another");
  host.out.end_line();
}

// Rewrites the prompt on the same screen line until the drive has room. The console sends what
// the stream holds before it writes on the screen, so nothing written before the wait is held
// back during it. On standard error the prompt is one line, written once.
void wait_for_diskette(Host& host, std::string_view drive_text, int32_t space_needed) {
  const std::string prompt =
      "Please put another diskette in drive " + std::string(drive_text) + std::string(kLineEnd);
  const bool on_error = says_on_error(host);
  if (on_error && !has_room(host, drive_text, space_needed)) host.console.write_error(prompt);
  while (!has_room(host, drive_text, space_needed)) {
    if (!on_error) {
      host.console.cursor_up();
      host.console.screen_write(prompt);
    }
    host.console.pause(kQueryPauseMs);
  }
}

}  // namespace

bool is_diskette_drive(std::string_view drive_text) {
  return !drive_text.empty() && (drive_text[0] == 'A' || drive_text[0] == 'B');
}

bool check_output_space(Host& host, std::string_view drive_text, int32_t space_needed) {
  if (has_room(host, drive_text, space_needed)) return true;
  if (!is_diskette_drive(drive_text)) {
    if (says_on_error(host)) {
      host.console.write_error("Not enough space on drive " + std::string(drive_text) +
                               " for next output ARC file." + std::string(kLineEnd));
      return false;
    }
    host.out.bell();
    host.out.write("Not enough space on drive ");
    host.out.write(drive_text);
    host.out.line(" for next output ARC file.");
    return false;
  }
  host.out.end_line();
  report_diskette(host, drive_text);
  // Nobody would see the prompt or could change the diskette for it: the wait would never end.
  if (!host.console.has_terminal()) {
    fatal_error(host, "Error -- drive " + std::string(drive_text) +
                          " needs another diskette, and there is no terminal to ask for it");
  }
  wait_for_diskette(host, drive_text, space_needed);
  host.out.end_line();
  return true;
}

}  // namespace korvelin
