#include "host/posix/progress_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace korvelin {
namespace {

// Standard error on a pipe for the test's span, and what went there.
class ErrorOnAPipe {
 public:
  ErrorOnAPipe() {
    if (pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    saved_ = dup(2);
    dup2(ends_[1], 2);
  }
  ErrorOnAPipe(const ErrorOnAPipe&) = delete;
  ErrorOnAPipe& operator=(const ErrorOnAPipe&) = delete;
  ~ErrorOnAPipe() { restore(); }
  // What the pipe holds now.
  std::string read_now() {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(ends_[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }
  // Puts standard error back and returns what was written to it since the last read.
  std::string taken() {
    restore();
    return read_now();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
    close(ends_[1]);
    saved_ = -1;
  }
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

ProgressFigures figures(int64_t done, std::string_view archive, int64_t bytes) {
  return {.archives_done = done,
          .archives_total = 500,
          .archive = archive,
          .bytes = bytes,
          .bytes_verb = "compared"};
}

TEST(ProgressLine, OnATerminalOnlyWhenAskedOnOneAndNeverOffIt) {
  ProgressLine off_terminal(false, 80, true);
  EXPECT_FALSE(off_terminal.start(ProgressStart::on_terminal));
  ProgressLine on_terminal(true, 80, true);
  EXPECT_TRUE(on_terminal.start(ProgressStart::on_terminal));
  on_terminal.end();
}

// The program's thread hands figures on and writes under the line's lock while the timer's
// thread draws them: each draw comes out whole, and the program's text only where no line stands.
// The program goes on until the timer has drawn the line anew a few times.
TEST(ProgressLine, DrawnByTheTimerNeverInsideTheProgramsText) {
  ErrorOnAPipe error;
  std::string seen;
  {
    ProgressLine line(true, 80, true);
    ASSERT_TRUE(line.start(ProgressStart::at_once));
    const std::string text_out = "text\n";
    size_t draws = 0;
    for (int64_t i = 0; draws < 4 && i < 100000000; ++i) {
      line.show(figures(i % 500, "C:\\ARCS\\A.ARC", i));
      ProgressLine::Hold hold(line, true);
      (void)!write(2, text_out.data(), text_out.size());
      hold.wrote(text_out);
      if (i % 1000 == 0) {
        seen += error.read_now();
        draws = 0;
        for (size_t at = seen.find("\rkorvelin"); at != std::string::npos;
             at = seen.find("\rkorvelin", at + 1)) {
          ++draws;
        }
      }
    }
    line.end();
  }
  seen += error.taken();
  for (size_t at = seen.find("\rkorvelin"); at != std::string::npos;
       at = seen.find("\rkorvelin", at + 1)) {
    const size_t end = seen.find("\x1b[K", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(seen.substr(at, end - at).find('\n'), std::string::npos) << seen.substr(at, 80);
    // Cleared before the next text.
    EXPECT_TRUE(seen.compare(end + 3, 4, "\r\x1b[K") == 0) << seen.substr(at, 80);
  }
}

// Off a terminal, whole lines: the first at once, the last at the end.
TEST(ProgressLine, OffATerminalWholeLinesTheFirstAtOnceAndTheLast) {
  ErrorOnAPipe error;
  {
    ProgressLine line(false, 80, true);
    ASSERT_TRUE(line.start(ProgressStart::at_once));
    for (int i = 0; i < 500; ++i) line.show(figures(i, "C:\\ARCS\\A.ARC", int64_t{10} * i));
    line.show(figures(500, "", 5000));
    line.end();
  }
  const std::string text = error.taken();
  EXPECT_TRUE(text.starts_with("korvelin: 0 of 500 archives, C:\\ARCS\\A.ARC, 0 bytes compared\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\nkorvelin: 500 of 500 archives, 5,000 bytes compared\n")) << text;
}

// In place: drawn from the line's start, cleared before the console writes, and at the end.
TEST(ProgressLine, OnATerminalClearedBeforeOtherTextAndAtTheEnd) {
  ErrorOnAPipe error;
  const std::string text_out = "some text\n";
  {
    ProgressLine line(true, 40, true);
    ASSERT_TRUE(line.start(ProgressStart::at_once));
    line.show(figures(3, "C:\\A_LONG_DIRECTORY_NAME\\ANOTHER\\ARCHIVE.ARC", 12345));
    {
      ProgressLine::Hold hold(line, true);
      (void)!write(2, text_out.data(), text_out.size());
      hold.wrote(text_out);
    }
    line.end();
  }
  const std::string text = error.taken();
  // Cut to the terminal's width less one, so that it never wraps.
  const std::string drawn = "\rkorvelin: 3 of 500 archives, C:\\A_LONG_\x1b[K";
  ASSERT_TRUE(text.starts_with(drawn + "\r\x1b[K" + text_out)) << text;
  // A line the timer drew again since is cleared at the end.
  const std::string after = text.substr(drawn.size() + 4 + text_out.size());
  EXPECT_TRUE(after.empty() || after.ends_with("\r\x1b[K")) << after;
}

}  // namespace
}  // namespace korvelin
