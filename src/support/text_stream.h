#pragma once
// The text stream on standard output, which the main and the support texts share, so that they
// appear in the order written. Text is held in one buffer and sent when it fills, at every line
// end when standard output is a terminal, and whenever the order of the text against something
// else can be seen: before every change to a file and every wait (the host services given to
// the jobs see to that, see run_host.h), before a fatal message or a failure report, and at
// the end of the run. A failed write to standard output ends the run as an unhandled
// input/output failure, or quietly when its reader has gone.

#include <cstddef>
#include <string>
#include <string_view>

#include "host/console.h"
#include "support/output_form.h"
#include "support/record.h"

namespace korvelin {

inline constexpr std::string_view kLineEnd = "\r\n";

/// The buffer is sent once it holds this many bytes: a listing to a file or a pipe takes one
/// write for this much text.
inline constexpr size_t kStreamBufferBytes = 65536;

class TextStream {
 public:
  explicit TextStream(Console& console) : console_(console) {
    pending_.reserve(kStreamBufferBytes);
  }
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  /// Sets the form of everything written from now on, and the console's with it. Under a form
  /// of records the text goes to standard error, and standard output holds the records alone.
  void set_form(const OutputForm& form);
  [[nodiscard]] const OutputForm& form() const { return *form_; }
  /// Under a form of records, leaves out the text written while `quiet` holds: the report of a
  /// job, which its records replace. Fatal errors and notes do not pass through here.
  void set_report_quiet(bool quiet) { quiet_ = quiet && form_->records; }
  /// Writes `record` as the form writes records, after the text written before it; nothing in
  /// a text form.
  void record(const Record& record);
  /// Appends text that is already UTF-8 with LF line ends (the rows of a JSON listing, the help
  /// of the long options), sent to standard output as it is. Under --json it is the only thing
  /// that goes there. Sent as text is, after the text written before it.
  void write_data(std::string_view data);
  /// Appends text; sends the buffer when it is full, or on a terminal when the text holds a
  /// line feed.
  void write(std::string_view text);
  /// Writes CR LF.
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
  const OutputForm* form_ = &dos_form();
  bool quiet_ = false;
  std::string data_;
  std::string pending_;
  bool line_open_ = false;
};

}  // namespace korvelin
