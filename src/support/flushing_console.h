#pragma once
// The console that every job is given: before the program waits (for a key, a diskette, the
// tone) or writes on the screen, it empties the text stream, so that nothing written before is
// held back meanwhile. Standard output and error pass straight through: the stream itself
// writes standard output, and a fatal message goes to standard error before the stream is sent,
// so that a closed pipe cannot swallow it.
//
// A call the Console interface gains must be forwarded here too (the build fails until it is).

#include <string_view>

#include "host/console.h"
#include "support/text_stream.h"

namespace korvelin {

class FlushingConsole : public Console {
 public:
  FlushingConsole(Console& inner, TextStream& out) : inner_(inner), out_(out) {}

  int write_out(std::string_view bytes) override { return inner_.write_out(bytes); }
  int write_data(std::string_view bytes) override { return inner_.write_data(bytes); }
  void use_linux_text() override { inner_.use_linux_text(); }
  int write_bell() override { return inner_.write_bell(); }
  void write_error(std::string_view bytes) override { inner_.write_error(bytes); }
  void write_note(std::string_view text) override { inner_.write_note(text); }
  bool error_is_out() override { return inner_.error_is_out(); }
  bool out_is_terminal() override { return inner_.out_is_terminal(); }
  bool has_terminal() override { return inner_.has_terminal(); }
  // Text for Linux tools clears no screen and sounds no tone.
  void clear_screen() override {
    if (out_.form().linux_text) return;
    out_.flush();
    inner_.clear_screen();
  }
  void cursor_up() override {
    out_.flush();
    inner_.cursor_up();
  }
  void screen_write(std::string_view text) override {
    out_.flush();
    inner_.screen_write(text);
  }
  int read_key() override {
    out_.flush();
    return inner_.read_key();
  }
  void tone(int hertz, int milliseconds) override {
    if (out_.form().linux_text) return;
    out_.flush();
    inner_.tone(hertz, milliseconds);
  }
  void pause(int milliseconds) override {
    out_.flush();
    inner_.pause(milliseconds);
  }
  // The line is on standard error, rewritten in place: it needs no text sent before it.
  bool start_progress(ProgressStart start) override { return inner_.start_progress(start); }
  void show_progress(const ProgressFigures& figures) override { inner_.show_progress(figures); }
  void end_progress() override {
    out_.flush();
    inner_.end_progress();
  }

 private:
  Console& inner_;
  TextStream& out_;
};

}  // namespace korvelin
