#pragma once
// The PC console services: standard output, the screen (the terminal
// itself, never redirected), one key without echo, and the tone.

#include <cstdint>
#include <string_view>

namespace korvelin {

/// How far a run is, as its progress line shows it.
struct ProgressFigures {
  int64_t archives_done = 0;
  int64_t archives_total = -1;  ///< -1 when not known (under /S)
  std::string_view archive;     ///< the current archive's DOS path (code page 437); may be empty
  int64_t bytes = 0;            ///< bytes compared or copied so far
  std::string_view bytes_verb;  ///< "compared", "copied"; empty: the job handles no bytes
};

/// When a progress line begins.
enum class ProgressStart {
  on_terminal,  ///< only when standard error is a terminal, once the run has gone on a second
  at_once,      ///< at once: in place on a terminal, else a full line at most once a second
};

/// write_out's failure number when the reader of standard output has gone (a closed pipe).
inline constexpr int kReaderGone = 32;

class Console {
 public:
  virtual ~Console() = default;

  /// Writes bytes (code page 437, CR LF) to standard output at once. Returns 0 or the failure
  /// number (101 for a short write).
  [[nodiscard]] virtual int write_out(std::string_view bytes) = 0;
  /// Writes bytes that are already UTF-8 with LF line ends (the rows of a JSON listing) to
  /// standard output as they are, also on a terminal. Returns as write_out.
  [[nodiscard]] virtual int write_data(std::string_view bytes) = 0;
  /// From now on standard output and standard error get their text as Linux tools read it:
  /// code page 437 decoded to UTF-8 (control bytes as their glyphs), LF in place of CR LF. A
  /// terminal keeps its own translation and gets only the LF line ends.
  virtual void use_linux_text() = 0;
  /// Writes the program's own bell (code 7) to standard output: on a terminal it sounds, while a
  /// bell among the bytes of write_out shows as its glyph. Returns as write_out.
  [[nodiscard]] virtual int write_bell() = 0;
  /// Writes bytes (code page 437, CR LF) to standard error: failure reports and the lines that
  /// scripts and users see besides a redirected standard output. Failures are ignored.
  virtual void write_error(std::string_view bytes) = 0;
  /// Writes a note for the user on standard error: `text`, one line of UTF-8 without its end, and
  /// a line feed; on a terminal in the locale's encoding (what it cannot show, and every control
  /// character, as '?'), else as UTF-8. Failures are ignored.
  virtual void write_note(std::string_view text) = 0;
  /// True when standard error is the same file as standard output (same device and inode).
  [[nodiscard]] virtual bool error_is_out() = 0;
  /// True when standard output is a terminal (each line is then sent at its end).
  [[nodiscard]] virtual bool out_is_terminal() = 0;
  /// True when a terminal can answer key reads.
  [[nodiscard]] virtual bool has_terminal() = 0;
  /// Blanks the screen and puts the cursor top left; nothing without a terminal.
  virtual void clear_screen() = 0;
  /// Moves the cursor up one row in the same column; nothing without a terminal.
  virtual void cursor_up() = 0;
  /// Writes text on the screen at the cursor; nothing without a terminal.
  virtual void screen_write(std::string_view text) = 0;
  /// Waits for one key without echo and returns its character; 0 for a key without one, at the
  /// end of input, or without a terminal.
  [[nodiscard]] virtual int read_key() = 0;
  /// Sounds a tone of `hertz` for `milliseconds`; nothing without a terminal.
  virtual void tone(int hertz, int milliseconds) = 0;
  /// Sleeps for `milliseconds` (the diskette wait between two queries of the drive).
  virtual void pause(int milliseconds) = 0;
  /// Begins the progress line on standard error, shown from then on by a timer of the console's
  /// own (no clock is read for the figures handed to it): on a terminal rewritten in place at
  /// most ten times a second, and cleared before anything else is written to the terminal.
  /// False when no line will be shown (ProgressStart::on_terminal off a terminal).
  [[nodiscard]] virtual bool start_progress(ProgressStart start) = 0;
  /// Hands the progress line its figures; they are shown at the next tick of the timer.
  virtual void show_progress(const ProgressFigures& figures) = 0;
  /// Ends the progress line: cleared on a terminal, a last full line elsewhere.
  virtual void end_progress() = 0;
};

}  // namespace korvelin
