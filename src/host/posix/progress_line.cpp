#include "host/posix/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "host/cp437.h"

namespace korvelin {

namespace {

// The timer's period, and how many of them a run goes on before a terminal sees the line.
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kTicksBeforeTheLine = 10;
// Off a terminal a line is written at most this often.
constexpr int kTicksPerLine = 10;

constexpr std::string_view kClear = "\r\x1b[K";

void write_error(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(2, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string comma_number(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (auto at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return (value < 0 ? "-" : "") + digits;
}

// The text cut to `columns` - 1 characters, so that the terminal never wraps it: a wrapped line
// could not be rewritten in place.
std::string fitted(std::string text, int columns) {
  int shown = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (++shown == columns) return text.substr(0, at);
  }
  return text;
}

}  // namespace

bool ProgressLine::start(ProgressStart start) {
  if (running_ || (start == ProgressStart::on_terminal && !in_place_)) return false;
  running_ = true;
  at_once_ = start == ProgressStart::at_once;
  ticker_ = std::thread([this] { tick_until_stopped(); });
  return true;
}

void ProgressLine::show(const ProgressFigures& figures) {
  if (!running_) return;
  const std::lock_guard lock(mutex_);
  figures_ = figures;
  archive_.assign(figures.archive);
  bytes_verb_.assign(figures.bytes_verb);
  changed_ = true;
  // --progress shows its first figures at once.
  if (at_once_ && !drawn_) draw();
}

void ProgressLine::end() {
  if (!std::exchange(running_, false)) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  const std::lock_guard lock(mutex_);
  if (in_place_) {
    clear();
  } else {
    changed_ = true;
    draw();
  }
}

void ProgressLine::tick_until_stopped() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
    ++ticks_;
    if (in_place_) {
      if (at_once_ || ticks_ >= kTicksBeforeTheLine) draw();
    } else if (ticks_ % kTicksPerLine == 0) {
      draw();
    }
  }
}

std::string ProgressLine::text() {
  std::string line = "korvelin: " + comma_number(figures_.archives_done);
  if (figures_.archives_total >= 0) line += " of " + comma_number(figures_.archives_total);
  line += figures_.archives_done == 1 && figures_.archives_total < 0 ? " archive" : " archives";
  if (!archive_.empty()) {
    std::string path = archive_;
    // A terminal in another encoding gets what it may not show as '?'.
    if (!utf8_) {
      for (char& c : path) {
        if ((static_cast<unsigned char>(c) & 0x80) != 0 || static_cast<unsigned char>(c) < 32)
          c = '?';
      }
    }
    line += ", " + (utf8_ ? cp437_to_utf8(path) : path);
  }
  if (!bytes_verb_.empty()) line += ", " + comma_number(figures_.bytes) + " bytes " + bytes_verb_;
  return line;
}

void ProgressLine::draw() {
  if (!changed_ && (shown_ || !in_place_)) return;
  if (!in_place_) {
    write_error(text() + "\n");
    changed_ = false;
    shown_ = true;
    drawn_ = true;
    return;
  }
  // Never inside a line of other text: a question waiting for its key, say.
  if (!at_line_start_) return;
  write_error("\r" + fitted(text(), columns_) + "\x1b[K");
  changed_ = false;
  shown_ = true;
  drawn_ = true;
}

void ProgressLine::clear() {
  if (!shown_ || !in_place_) return;
  write_error(kClear);
  shown_ = false;
  changed_ = true;
}

ProgressLine::Hold::Hold(ProgressLine& line, bool reaches_terminal)
    : line_(line), reaches_terminal_(reaches_terminal) {
  if (!line.running_) return;
  lock_ = std::unique_lock(line.mutex_);
  if (reaches_terminal) line.clear();
}

void ProgressLine::Hold::wrote(std::string_view bytes) {
  if (!lock_.owns_lock() || !reaches_terminal_ || bytes.empty()) return;
  line_.at_line_start_ = bytes.back() == '\n';
}

}  // namespace korvelin
