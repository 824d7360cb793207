#pragma once
// A console for unit tests: records standard output and the screen,
// answers key reads from a script.

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/terminal_text.h"

namespace korvelin {

class FakeConsole : public Console {
 public:
  /// Everything written to standard output, as bytes.
  std::string out;
  /// Everything sent to the screen: text as written, "<CLS>" for a clear, "<UP>" for cursor up.
  std::string screen;
  /// Keys that read_key answers, in order; 0 once they run out.
  std::deque<int> keys;
  /// The size of `out` at each key read (to show a question was out before the key).
  std::vector<size_t> out_at_key_read;
  /// Tones sounded: hertz and milliseconds.
  std::vector<std::pair<int, int>> tones;
  /// Pauses made, how long they took together, and a hook called after each with the number of
  /// pauses so far.
  int pauses = 0;
  int paused_ms = 0;
  std::function<void(int)> on_pause;
  /// When not 0, write_out fails with this number.
  int fail_writes_with = 0;
  /// Number of write_out calls (each one a system call on the real console), and the bytes of
  /// each.
  int writes = 0;
  std::vector<std::string> written;
  /// Everything written to standard error.
  std::string errors;
  /// The notes written, each without its line end.
  std::vector<std::string> notes;
  /// What error_is_out, out_is_terminal and has_terminal answer: by default standard output is
  /// the terminal, which sees each line at its end.
  bool error_is_out_answer = false;
  bool out_terminal = true;
  bool terminal = true;
  /// Set by use_linux_text: from then on standard output and error are recorded as a file
  /// receives them, in UTF-8 with LF line ends.
  bool linux_text = false;

  int write_out(std::string_view bytes) override;
  int write_data(std::string_view bytes) override;
  void use_linux_text() override { linux_text = true; }
  int write_bell() override { return write_out("\a"); }
  void write_error(std::string_view bytes) override;
  /// Notes are kept in `errors` too, each with its line feed, in order with the rest.
  void write_note(std::string_view text) override {
    notes.emplace_back(text);
    errors.append(text);
    errors += '\n';
  }
  bool error_is_out() override { return error_is_out_answer; }
  bool out_is_terminal() override { return out_terminal; }
  bool has_terminal() override { return terminal; }
  void clear_screen() override { screen += "<CLS>"; }
  void cursor_up() override { screen += "<UP>"; }
  void screen_write(std::string_view text) override { screen.append(text); }
  int read_key() override;
  /// How the progress line was started (nothing when it was not), the figures handed to it, and
  /// whether it was ended.
  std::vector<ProgressStart> progress_starts;
  std::vector<ProgressFigures> progress;
  std::vector<std::string> progress_archives;  ///< the archive of each figures, kept
  bool progress_ended = false;
  /// What start_progress answers for a start on a terminal: whether standard error is one.
  bool error_terminal = false;
  bool start_progress(ProgressStart start) override {
    progress_starts.push_back(start);
    return start == ProgressStart::at_once || error_terminal;
  }
  void show_progress(const ProgressFigures& figures) override {
    progress.push_back(figures);
    progress_archives.emplace_back(figures.archive);
  }
  void end_progress() override { progress_ended = true; }
  void tone(int hertz, int milliseconds) override { tones.emplace_back(hertz, milliseconds); }
  void pause(int milliseconds) override;

 private:
  TerminalText out_text_{.utf8 = true, .lf_line_ends = true};
  TerminalText error_text_{.utf8 = true, .lf_line_ends = true};
};

}  // namespace korvelin
