#pragma once
// The progress line on standard error: a timer of its own, on a thread that does nothing but
// wake ten times a second, shows the figures last handed to it. On a terminal it is rewritten in
// place, and cleared before the console writes anything else there; elsewhere it is a full
// line at most once a second. Every write of the console to a terminal holds the line's lock, so
// that the line is never drawn inside another text.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "host/console.h"

namespace korvelin {

class ProgressLine {
 public:
  /// `error_terminal`: standard error is a terminal of `columns` columns, showing UTF-8 when
  /// `utf8`.
  ProgressLine(bool error_terminal, int columns, bool utf8)
      : in_place_(error_terminal), columns_(columns), utf8_(utf8) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { end(); }

  /// False when nothing will be shown: ProgressStart::on_terminal off a terminal.
  bool start(ProgressStart start);
  void show(const ProgressFigures& figures);
  void end();

  /// Held while the console writes `bytes` to a descriptor that reaches the terminal (or, off a
  /// terminal, standard error): the line is cleared first, and after the write the lock knows
  /// whether the cursor stands at the start of a line, where alone the line may be drawn.
  class Hold {
   public:
    Hold(ProgressLine& line, bool reaches_terminal);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    /// Called with the bytes that went out.
    void wrote(std::string_view bytes);

   private:
    ProgressLine& line_;
    bool reaches_terminal_;
    std::unique_lock<std::mutex> lock_;
  };

 private:
  void tick_until_stopped();
  void draw();         // with the lock held
  void clear();        // with the lock held
  std::string text();  // with the lock held

  const bool in_place_;
  const int columns_;
  const bool utf8_;
  bool running_ = false;  // read and written by the program's thread alone
  bool at_once_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
  // Under the mutex:
  bool stopping_ = false;
  bool shown_ = false;         // the line stands on the terminal now
  bool at_line_start_ = true;  // the terminal's cursor stands at the start of a line
  bool changed_ = true;        // figures not yet shown
  bool drawn_ = false;         // the line was drawn at least once
  int ticks_ = 0;
  ProgressFigures figures_{};
  std::string archive_;
  std::string bytes_verb_;
};

}  // namespace korvelin
