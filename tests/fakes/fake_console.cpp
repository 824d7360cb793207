/*
 * Keeps output in memory for tests and feeds back scripted keys; with `linux_text` set, write_out
 * and write_error convert their text first, while write_data records bytes as given.
 */
#include "fakes/fake_console.h"

namespace korvelin {

int FakeConsole::write_out(std::string_view bytes) {
  if (!linux_text) return write_data(bytes);
  return write_data(terminal_text(out_text_, bytes));
}

int FakeConsole::write_data(std::string_view bytes) {
  ++writes;
  // A failed write still counts in `writes`, but leaves `out` and `written` unchanged.
  if (fail_writes_with != 0) return fail_writes_with;
  out.append(bytes);
  written.emplace_back(bytes);
  return 0;
}

void FakeConsole::write_error(std::string_view bytes) {
  if (!linux_text) {
    errors.append(bytes);
    return;
  }
  errors.append(terminal_text(error_text_, bytes));
}

int FakeConsole::read_key() {
  // Noted before the empty check, so reads answered 0 are recorded too.
  out_at_key_read.push_back(out.size());
  if (keys.empty()) return 0;
  const int key = keys.front();
  keys.pop_front();
  return key;
}

void FakeConsole::pause(int milliseconds) {
  ++pauses;
  paused_ms += milliseconds;
  if (on_pause) on_pause(pauses);
}

}  // namespace korvelin
