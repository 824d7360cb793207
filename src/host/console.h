#pragma once
// The PC console services: standard output, the screen (the terminal
// itself, never redirected), one key without echo, and the tone.

#include <string_view>

namespace korvelin {

class Console {
 public:
  virtual ~Console() = default;

  /// Writes bytes (code page 437, CR LF) to standard output at once. Returns 0 or the failure
  /// number (101 for a short write).
  [[nodiscard]] virtual int write_out(std::string_view bytes) = 0;
  /// Last resort for a failure report that standard output could not take.
  virtual void write_error(std::string_view bytes) = 0;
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
};

}  // namespace korvelin
