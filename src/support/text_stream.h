#pragma once
// The text stream on standard output. Text is held only until the end of
// its line: every CR LF empties the buffer, and so does every key read,
// wait, screen write, bell and the end of the run. A failed write to standard
// output ends the run as an unhandled input/output failure, or quietly when
// its reader has gone.

#include <string>
#include <string_view>

#include "host/console.h"

namespace korvelin {

inline constexpr std::string_view kLineEnd = "\r\n";

class TextStream {
 public:
  explicit TextStream(Console& console) : console_(console) {}
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  /// Appends text; empties the buffer when the text holds a line feed.
  void write(std::string_view text);
  /// Writes CR LF (and so empties the buffer).
  void end_line() { write(kLineEnd); }
  /// Writes text followed by CR LF.
  void line(std::string_view text) {
    write(text);
    end_line();
  }
  /// Sends the buffer, then the program's own bell, which sounds on a terminal (a bell among the
  /// written text shows as its glyph there).
  void bell();
  /// Sends what the buffer holds to standard output.
  void flush();
  /// Sends what it can without ever ending the run; used while the run is already ending.
  int flush_quietly();
  /// True when text has been written since the last line end.
  [[nodiscard]] bool line_open() const { return line_open_; }

 private:
  Console& console_;
  std::string pending_;
  bool line_open_ = false;
};

}  // namespace korvelin
