#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>

#include "host/cp437.h"
#include "host/dos.h"
#include "host/posix/posix_host.h"
#include "host/posix/progress_line.h"
#include "host/terminal_text.h"

namespace korvelin {

namespace {

static_assert(kReaderGone == EPIPE);

constexpr char kEscape = 27;
// The clock of the PC's timer, which KDMKTONE counts its period in.
constexpr int kTimerHertz = 1193180;

// Writes all of `bytes` to `fd`; 0 or the failure number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A full disk is a write that put fewer bytes than asked, as for any file.
    if (n < 0) return (errno == ENOSPC || errno == EDQUOT) ? kShortWrite : errno;
    if (n == 0) return kShortWrite;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return kOk;
}

// Whether the locale's character set is UTF-8; the process's locale is left as it was.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

// A note's UTF-8 as the terminal is to show it: in the locale's encoding, with every control
// character (a host name may hold any) and whatever the encoding lacks as '?'.
std::string note_text(std::string_view text, bool utf8) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  if (!utf8) std::setlocale(LC_CTYPE, "");
  std::string shown;
  while (!text.empty()) {
    const std::optional<char32_t> character = take_utf8(text);
    if (!character || *character < 0x20 || (*character >= 0x7F && *character < 0xA0)) {
      shown += '?';
    } else if (utf8) {
      append_utf8(shown, *character);
    } else {
      std::array<char, MB_LEN_MAX> bytes{};
      std::mbstate_t state{};
      const size_t length = std::wcrtomb(bytes.data(), static_cast<wchar_t>(*character), &state);
      if (length == static_cast<size_t>(-1)) {
        shown += '?';
      } else {
        shown.append(bytes.data(), length);
      }
    }
  }
  if (!utf8) std::setlocale(LC_CTYPE, saved.c_str());
  return shown;
}

// A note's text as UTF-8 readers take it: a byte that begins no well-formed character (a host
// name may hold any) as U+FFFD, and every control character (ESC, BEL, the C1 controls) as its
// escape, "\x1b", so that a log read with cat replays nothing a host name held.
std::string well_formed_utf8(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string formed;
  formed.reserve(text.size());
  while (!text.empty()) {
    const char32_t character = take_utf8(text).value_or(U'\uFFFD');
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
      formed += "\\x";
      formed += kHex[character >> 4];
      formed += kHex[character & 15];
    } else {
      append_utf8(formed, character);
    }
  }
  return formed;
}

void sleep_milliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// The terminal mode to put back if a signal ends the run while a key is awaited.
int raw_fd = -1;
termios raw_saved{};

extern "C" void restore_terminal_and_end(int signal_number) {
  if (raw_fd >= 0) ::tcsetattr(raw_fd, TCSANOW, &raw_saved);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Puts a terminal into non-canonical mode without echo, and back when it goes, also when Ctrl-C
// ends the run meanwhile.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    raw_fd = fd_;
    raw_saved = saved_;
    struct sigaction action {};
    action.sa_handler = restore_terminal_and_end;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    active_ = set(1, 0);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() {
    if (raw_fd < 0) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    raw_fd = -1;
  }
  /// From now on a read waits at most a tenth of a second and may return nothing.
  void briefly() { set(0, 1); }
  [[nodiscard]] bool active() const { return active_; }

 private:
  bool set(cc_t minimum, cc_t tenths) {
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = minimum;
    raw.c_cc[VTIME] = tenths;
    return ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }

  int fd_;
  termios saved_{};
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool active_ = false;
};

std::optional<unsigned char> read_byte(int fd) {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

class PosixConsole : public Console {
 public:
  PosixConsole();
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;
  ~PosixConsole() override;

  int write_out(std::string_view bytes) override;
  int write_data(std::string_view bytes) override { return put(1, bytes); }
  void use_linux_text() override;
  int write_bell() override;
  void write_error(std::string_view bytes) override;
  void write_note(std::string_view text) override;
  bool error_is_out() override;
  bool out_is_terminal() override { return out_is_terminal_; }
  bool has_terminal() override { return tty_ >= 0; }
  void clear_screen() override { screen_control("\x1b[H\x1b[2J"); }
  void cursor_up() override { screen_control("\x1b[A"); }
  void screen_write(std::string_view text) override;
  int read_key() override;
  void tone(int hertz, int milliseconds) override;
  void pause(int milliseconds) override { sleep_milliseconds(milliseconds); }
  bool start_progress(ProgressStart start) override { return progress_->start(start); }
  void show_progress(const ProgressFigures& figures) override { progress_->show(figures); }
  void end_progress() override { progress_->end(); }

 private:
  void screen_control(std::string_view sequence);
  // Every write goes through here, so that the progress line is cleared before the terminal
  // shows anything else, and never drawn inside it.
  int put(int fd, std::string_view bytes) {
    const bool terminal = fd == tty_ || (fd == 1 && out_is_terminal_) || fd == 2;
    ProgressLine::Hold hold(*progress_, terminal);
    const int result = write_all(fd, bytes);
    hold.wrote(bytes);
    return result;
  }
  int key_character(RawMode& mode, unsigned char first);

  bool out_is_terminal_;
  bool error_is_terminal_;
  bool linux_text_ = false;
  int tty_ = -1;
  TerminalText out_text_;
  TerminalText error_text_;
  TerminalText screen_text_;
  std::unique_ptr<ProgressLine> progress_;
};

PosixConsole::PosixConsole()
    : out_is_terminal_(::isatty(1) == 1), error_is_terminal_(::isatty(2) == 1) {
  tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Only texts for a terminal are translated; reading the locale costs its files in memory.
  const bool utf8 = (out_is_terminal_ || error_is_terminal_ || tty_ >= 0) && locale_is_utf8();
  out_text_.utf8 = utf8;
  error_text_.utf8 = utf8;
  screen_text_.utf8 = utf8;
  winsize size{};
  const int columns = ::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
  progress_ = std::make_unique<ProgressLine>(error_is_terminal_, columns, utf8);
}

PosixConsole::~PosixConsole() {
  progress_->end();
  // A CR held back at the very end still shows, as its glyph.
  if (out_is_terminal_ || linux_text_) (void)put(1, terminal_text_end(out_text_));
  if (error_is_terminal_ || linux_text_) (void)put(2, terminal_text_end(error_text_));
  if (tty_ >= 0) {
    (void)put(tty_, terminal_text_end(screen_text_));
    ::close(tty_);
  }
}

// A file or a pipe gets what a UTF-8 terminal gets, a terminal what it got before: each only
// with LF line ends.
void PosixConsole::use_linux_text() {
  linux_text_ = true;
  if (!out_is_terminal_) out_text_.utf8 = true;
  if (!error_is_terminal_) error_text_.utf8 = true;
  out_text_.lf_line_ends = true;
  error_text_.lf_line_ends = true;
}

int PosixConsole::write_out(std::string_view bytes) {
  if (!out_is_terminal_ && !linux_text_) return put(1, bytes);
  return put(1, terminal_text(out_text_, bytes));
}

int PosixConsole::write_bell() {
  // On a terminal, a CR held back shows before the bell: no LF can follow it now.
  const std::string held = out_is_terminal_ ? terminal_text_end(out_text_) : std::string();
  return put(1, held + "\a");
}

void PosixConsole::write_error(std::string_view bytes) {
  if (!error_is_terminal_ && !linux_text_) return (void)put(2, bytes);
  (void)put(2, terminal_text(error_text_, bytes));
}

void PosixConsole::write_note(std::string_view text) {
  if (!error_is_terminal_) return (void)put(2, well_formed_utf8(text) + "\n");
  (void)put(2, terminal_text_end(error_text_) + note_text(text, error_text_.utf8) + "\n");
}

// Two descriptors of one open file, or two opens of one file, share the device and the inode.
bool PosixConsole::error_is_out() {
  struct stat out {};
  struct stat error {};
  if (::fstat(1, &out) != 0 || ::fstat(2, &error) != 0) return false;
  return out.st_dev == error.st_dev && out.st_ino == error.st_ino;
}

void PosixConsole::screen_write(std::string_view text) {
  if (tty_ >= 0) (void)put(tty_, terminal_text(screen_text_, text));
}

void PosixConsole::screen_control(std::string_view sequence) {
  if (tty_ >= 0) (void)put(tty_, sequence);
}

int PosixConsole::read_key() {
  if (tty_ < 0) return 0;
  RawMode mode(tty_);
  if (!mode.active()) return 0;
  const std::optional<unsigned char> first = read_byte(tty_);
  if (!first) return 0;
  return key_character(mode, *first);
}

// The character of a key whose first byte is `first`: a key that sends an escape sequence has
// none (the rest of the sequence is read and dropped); a UTF-8 character is given in code page
// 437, or as none when code page 437 lacks it.
int PosixConsole::key_character(RawMode& mode, unsigned char first) {
  if (first != kEscape && (first < 0x80 || !out_text_.utf8)) return first;
  mode.briefly();
  if (first == kEscape) {
    while (read_byte(tty_)) {
    }
    return 0;
  }
  std::string bytes(1, static_cast<char>(first));
  const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  while (bytes.size() < length) {
    const std::optional<unsigned char> next = read_byte(tty_);
    if (!next) break;
    bytes += static_cast<char>(*next);
  }
  std::string_view text = bytes;
  const std::optional<char32_t> character = take_utf8(text);
  const std::optional<uint8_t> byte = character ? cp437_byte(*character) : std::nullopt;
  return byte ? *byte : 0;
}

void PosixConsole::tone(int hertz, int milliseconds) {
  if (tty_ < 0) return;
  char keyboard_type = 0;
  const bool virtual_console = ::ioctl(tty_, KDGKBTYPE, &keyboard_type) == 0;
  const unsigned long period = hertz > 0 ? static_cast<unsigned long>(kTimerHertz / hertz) : 0;
  const unsigned long argument = (static_cast<unsigned long>(milliseconds) << 16) | period;
  if (!virtual_console || ::ioctl(tty_, KDMKTONE, argument) != 0) {
    (void)put(tty_, "\a");
  }
  sleep_milliseconds(milliseconds);
}

}  // namespace

std::unique_ptr<Console> make_posix_console() {
  return std::make_unique<PosixConsole>();
}

// Started with a standard descriptor closed, the next file opened would take its number: an
// archive opened as descriptor 1 would receive the listing, one opened as 2 the error lines.
void keep_standard_descriptors_taken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Standard error left closed still takes its lines somewhere harmless; standard output and
    // input opened for reading only keep failing writes as a closed descriptor would.
    const int null = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
}

}  // namespace korvelin
