#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/posix/posix_host.h"

namespace korvelin {
namespace {

// Reads from `fd` until `marker` has arrived (or the other end is gone); what was read so far.
std::string read_until(int fd, std::string& seen, std::string_view marker) {
  while (seen.find(marker) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return seen;
}

TEST(PosixConsoleTest, RedirectedOutputGetsTheBytesExactlyAsWritten) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int saved = dup(1);
  dup2(pipe_fds[1], 1);
  const std::string bytes = "\x1b[2J\r\x01\xDB\xC4\r\nX\r";
  int result = -1;
  {
    const std::unique_ptr<Console> console = make_posix_console();
    result = console->write_out(bytes);
  }
  dup2(saved, 1);
  close(saved);
  close(pipe_fds[1]);
  std::string out;
  read_until(pipe_fds[0], out, "\xFF");
  close(pipe_fds[0]);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, bytes);
}

// In a child on a pseudo-terminal: output translated for a UTF-8 terminal, the bell, the screen
// sequences, one key, a key that sends an escape sequence, and the terminal mode put back.
void run_console_on_terminal() {
  setenv("LC_ALL", "C.UTF-8", 1);
  termios mode{};
  tcgetattr(0, &mode);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  mode.c_lflag |= ICANON;
  tcsetattr(0, TCSANOW, &mode);
  const std::unique_ptr<Console> console = make_posix_console();
  console->clear_screen();
  // A bell among the text is a name's and shows as its glyph; the program's own one sounds, after
  // the CR held back before it.
  (void)console->write_out("A\x1b[2J\xDB\a\r");
  (void)console->write_bell();
  (void)console->write_out("\r\n");
  // Standard error is this terminal too: the same file, translated alike.
  if (console->error_is_out()) console->write_error("err \x8E\a\r\n");
  (void)console->write_out("ready1\r\n");
  const int key = console->read_key();
  (void)console->write_out("key " + std::to_string(key) + "\r\nready2\r\n");
  const int arrow = console->read_key();
  termios after{};
  tcgetattr(0, &after);
  const bool restored = (after.c_lflag & ICANON) != 0 && (after.c_lflag & ECHO) == 0;
  (void)console->write_out("arrow " + std::to_string(arrow) + (restored ? " restored" : "") +
                           "\r\nend\r\n");
  _exit(0);
}

TEST(PosixConsoleTest, OnATerminalNothingWrittenCanActOnIt) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) run_console_on_terminal();
  std::string seen;
  read_until(master, seen, "ready1\r\n");
  ASSERT_EQ(write(master, "y", 1), 1);
  read_until(master, seen, "ready2\r\n");
  ASSERT_EQ(write(master, "\x1b[A", 3), 3);
  read_until(master, seen, "end\r\n");
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_EQ(seen,
            "\x1b[H\x1b[2J"
            "A←[2J█•♪\a\r\nerr Ä•\r\nready1\r\nkey 121\r\nready2\r\narrow 0 restored\r\nend\r\n");
}

}  // namespace
}  // namespace korvelin
