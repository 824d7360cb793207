/*
 * Runs a program as a child process for end-to-end tests and hands back its output, exit status or
 * fatal signal. Both ways of running it share one path: argument, environment and filter data are
 * prepared before the fork, the child redirects its descriptors and executes, and the parent
 * collects output and then waits. One way captures output in temporary files or a pipe; the other
 * gives the child a pseudo-terminal and types scripted keys as text appears. A run can also go
 * under strace, where a watcher thread acts while the program is stopped and then lets it
 * continue. The rest prepares and inspects files in throwaway directories.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

#include "e2e/peers.h"

namespace korvelin::e2e {

namespace {

namespace fs = std::filesystem;

// Everything the child needs, built before the fork: after it only async-signal-safe calls.
struct ChildPlan {
  std::vector<std::string> argv_text;
  std::vector<std::string> env_text;
  // Points into argv_text, as envp does into env_text, so neither text vector may change once
  // these are filled. Both end with a null pointer, as execve requires.
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::vector<sock_filter> refusals;  // a seccomp filter to install, when not empty
};

// The filter that refuses the calls `invocation` asks to refuse, for x86-64 (empty elsewhere).
std::vector<sock_filter> refusal_filter(const RunSpec& invocation) {
  if (invocation.refused_unnamed_open == 0 && invocation.refused_link_flags == 0) return {};
#if defined(__x86_64__)
  // O_TMPFILE contains the O_DIRECTORY bit, so that bit is taken out of the mask; otherwise
  // opening an ordinary directory would be refused too.
  const auto unnamed =
      static_cast<uint32_t>(invocation.refused_unnamed_open != 0 ? O_TMPFILE & ~O_DIRECTORY : 0);
  const auto open_error = static_cast<uint32_t>(invocation.refused_unnamed_open);
  // A mask of 0 matches no flags, so a refusal that was not asked for lets its call through.
  // Counting instructions from 0, the last one, 11, allows the call: the architecture test at 1
  // gets there by passing over 9, and the openat test at 3 passes over 3 to reach the linkat test
  // at 7.
  const auto link_flags = static_cast<uint32_t>(invocation.refused_link_flags);
  // Each jump counts the instructions it passes over; the flags are the low words of the
  // arguments (little-endian).
  return {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 9),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamed, 0, 5),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (open_error & SECCOMP_RET_DATA)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, link_flags, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
#else
  return {};
#endif
}

bool overridden(std::string_view entry, const Environment& env) {
  // Inherited variables with this prefix are always dropped, so a run sees only those its test
  // sets.
  if (entry.starts_with("KORVELIN_")) return true;
  for (const auto& [name, value] : env) {
    // The equals sign keeps TERM from also matching TERMINAL=x.
    if (entry.starts_with(name + "=")) return true;
  }
  return false;
}

ChildPlan plan_child(const RunSpec& invocation, const Environment& extra) {
  ChildPlan plan;
  plan.argv_text.push_back(invocation.program.empty() ? KORVELIN_BINARY : invocation.program);
  plan.argv_text.insert(plan.argv_text.end(), invocation.args.begin(), invocation.args.end());
  Environment env = extra;
  env.insert(env.end(), invocation.env.begin(), invocation.env.end());
  // Inherited entries come first, less those that are set anew, so a replaced name does not also
  // appear with its old value.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!overridden(*entry, env)) plan.env_text.emplace_back(*entry);
  }
  for (const auto& [name, value] : env) plan.env_text.emplace_back(name).append("=").append(value);
  // Pointers are taken only after the last string is added: growth of the vectors would move the
  // strings and leave the pointers dangling.
  for (std::string& text : plan.argv_text) plan.argv.push_back(text.data());
  plan.argv.push_back(nullptr);
  for (std::string& text : plan.env_text) plan.envp.push_back(text.data());
  plan.envp.push_back(nullptr);
  plan.refusals = refusal_filter(invocation);
  return plan;
}

// In the child, after its descriptors are set up.
[[noreturn]] void exec_child(const RunSpec& invocation, const ChildPlan& plan) {
  // The exit codes tell apart what failed before the program ran: 126 for the directory, 125 for
  // the filter, 127 for the execve. The directory changes first, so a relative program path is
  // resolved from there.
  if (!invocation.cwd.empty() && chdir(invocation.cwd.c_str()) != 0) _exit(126);
  // The alarm outlives execve, so a program that hangs is ended by SIGALRM unless it handles that
  // signal; 0 seconds sets no limit.
  alarm(static_cast<unsigned>(invocation.timeout_seconds));
  if (!plan.refusals.empty()) {
    const sock_fprog filter{.len = static_cast<unsigned short>(plan.refusals.size()),
                            .filter = const_cast<sock_filter*>(plan.refusals.data())};
    // Without privileges, the kernel accepts a filter only after no_new_privs is set, so the order
    // matters. The filter stays in force across execve.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
      _exit(125);
    }
  }
  // execve does not search PATH, so the program must be given as a path.
  execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  _exit(127);
}

// Returns -1 when no path is asked for. It runs before the fork, so a failure to open throws in
// the test and not in the child.
int open_stdout_path(const RunSpec& invocation) {
  if (invocation.stdout_path.empty()) return -1;
  const int fd =
      open(invocation.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + invocation.stdout_path);
  return fd;
}

// Sets just one of the two results and leaves the other at the caller's initial value, which is
// how an exit is told from a death by signal.
void decode_status(int wait_status, int& status, int& signal) {
  if (WIFEXITED(wait_status)) {
    status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    signal = WTERMSIG(wait_status);
  }
}

int wait_for(pid_t child) {
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return wait_status;
}

std::string read_all(std::FILE* file) {
  std::string bytes;
  // The child wrote through a duplicate of this descriptor, which shares the file offset, so
  // reading has to go back to the start.
  std::rewind(file);
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, got);
  return bytes;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Closed on exec: the program gets only the copy on its descriptor 1 or 2.
FilePtr temporary_file() {
  FilePtr file(std::tmpfile(), &std::fclose);
  if (!file) throw std::runtime_error("cannot make a temporary file");
  fcntl(fileno(file.get()), F_SETFD, FD_CLOEXEC);
  return file;
}

// True when the terminal is in the mode of a key read: not line by line.
bool waits_for_key(int master) {
  // On Linux, asking the master side gives the mode the program set on its own side. A failed
  // query counts as not waiting.
  termios mode{};
  return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

void write_keys(int master, std::string_view keys) {
  // The terminal may take only part of the keys at a time; what is left is tried again, and an
  // error ends the typing silently.
  while (!keys.empty()) {
    const ssize_t put = write(master, keys.data(), keys.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    keys.remove_prefix(static_cast<size_t>(put));
  }
}

// Reads what is there within 20 ms; false once the program's side of the terminal is closed.
bool read_some(int master, std::string& screen) {
  pollfd ready{master, POLLIN, 0};
  // Nothing to read within the wait is no end: it returns true so the caller can check its script
  // and deadline again.
  if (poll(&ready, 1, 20) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(master, buffer, sizeof buffer);
  if (got > 0) screen.append(buffer, static_cast<size_t>(got));
  // On Linux, reading the master fails with EIO once the other side is closed, which gives false
  // here.
  return got > 0 || (got < 0 && errno == EINTR);
}

// Types each step's keys once its text has shown; reads until the terminal closes.
int drive_terminal(int master, const std::vector<Keystrokes>& script, std::string& screen,
                   std::chrono::steady_clock::time_point deadline, pid_t child) {
  size_t step = 0;
  size_t search_from = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (step < script.size()) {
      const size_t found = screen.find(script[step].after, search_from);
      // When the text is there but the program is not yet reading keys, the step stays pending and
      // is tried again after the next read. Keys typed too early could be handled in line mode.
      if (found != std::string::npos && (!script[step].at_key_read || waits_for_key(master))) {
        if (script[step].when_seen) script[step].when_seen();
        write_keys(master, script[step].keys);
        // The next search begins after this match, so one showing of a text serves one step: a
        // 5-character text found at 10 moves the start to 15.
        search_from = found + script[step].after.size();
        ++step;
        // Goes round without reading, because the next step's text may already be on the screen.
        continue;
      }
    }
    if (!read_some(master, screen)) return static_cast<int>(step);
  }
  // Past the deadline the child is killed, so that the caller's wait for it ends. The step count
  // returned shows how far the script came.
  kill(child, SIGKILL);
  return static_cast<int>(step);
}

// A pipe for standard output whose reader goes away early, as `head -c` does.
struct EarlyClosedPipe {
  // Both ends stay -1 when no early close is asked for, and callers test them for that.
  int read_end = -1;
  int write_end = -1;
};

EarlyClosedPipe open_early_closed_pipe(const RunSpec& invocation) {
  EarlyClosedPipe pipe_ends;
  if (invocation.read_out_then_close < 0) return pipe_ends;
  int fds[2];
  // Closed on exec so the program does not inherit the reading end; while it held one itself, its
  // writes would not fail after the test closes its own.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  pipe_ends.read_end = fds[0];
  pipe_ends.write_end = fds[1];
  return pipe_ends;
}

// Reads `count` bytes (fewer when the writer ends first), then closes the reading end.
std::string read_then_close(int fd, long count) {
  std::string bytes;
  char buffer[4096];
  while (static_cast<long>(bytes.size()) < count) {
    // Never asks for more than is left: for a count of 5000, full reads take 4096 and then 904
    // bytes. A count of 0 closes without reading.
    const size_t want = std::min(sizeof buffer, static_cast<size_t>(count) - bytes.size());
    const ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

}  // namespace

Bystander::Bystander(std::string trace_path, std::function<bool()> ready,
                     std::function<void()> act) {
  // The trace is there before the run, for the watch to be on the file that strace writes.
  std::ofstream(trace_path, std::ios::trunc).close();
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  // Started last, since the thread uses the wake pipe and the trace file. It holds a pointer to
  // this object, which must therefore stay in place until the thread is joined.
  thread_ = std::thread([this, trace_path = std::move(trace_path), ready = std::move(ready),
                         act = std::move(act)] { watch(trace_path, ready, act); });
}

bool has_entry_starting(const std::string& directory, std::string_view prefix) {
  std::error_code error;
  // A directory that cannot be opened gives an empty iteration, hence false.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

void Bystander::watch(const std::string& trace_path, const std::function<bool()>& ready,
                      const std::function<void()>& act) {
  const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // The watch is set before the first read of the trace, so a line written in between is either
  // read or reported as a change.
  if (changes < 0 || inotify_add_watch(changes, trace_path.c_str(), IN_MODIFY) < 0) return;
  const std::string stop_mark = " --- stopped by SIGSTOP ---";
  size_t stops_seen = 0;
  for (;;) {
    // Each stop the trace shows that was not let go yet, in order: strace writes a line whole.
    std::ifstream trace(trace_path);
    size_t stops = 0;
    for (std::string line; std::getline(trace, line);) {
      const size_t mark = line.find(stop_mark);
      // The whole trace is read anew on each round, so stops already handled are counted and
      // skipped: with 2 seen and 3 in the file, only the third goes on.
      if (mark == std::string::npos || ++stops <= stops_seen) continue;
      ++stops_seen;
      // The action runs at most once, at the first stop where the condition holds, while the
      // stopped process waits. Later stops are just let go.
      if (!acted_ && ready()) {
        act();
        acted_ = true;
      }
      // Under -f with an output file, strace starts each line with the process id, so the text
      // before the mark is the number to signal.
      kill(static_cast<pid_t>(std::stol(line.substr(0, mark))), SIGCONT);
    }
    pollfd ready_to_read[2] = {{changes, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Ends on a byte in the wake pipe, or after 60 seconds without any change to the trace.
    if (poll(ready_to_read, 2, 60000) <= 0 || (ready_to_read[1].revents & POLLIN) != 0) break;
    char drained[4096];
    // Empties the queued events before the trace is read again; the descriptor is non-blocking, so
    // the loop stops when none are left.
    while (read(changes, drained, sizeof drained) > 0) {
    }
  }
  close(changes);
}

Bystander::~Bystander() {
  // Joins the thread if nobody has asked yet; destroying a thread that is still joinable would
  // terminate the process.
  static_cast<void>(acted());
}

bool Bystander::acted() {
  // Call this after the run is over, because once the thread has ended nothing continues a stopped
  // program. The join comes before acted_ is read, so the thread's last write is seen, and a
  // second call only returns the result.
  if (thread_.joinable()) {
    const char end = 0;
    static_cast<void>(write(wake_[1], &end, 1));
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
  }
  return acted_;
}

RunSpec stopped_after_each(RunSpec invocation, const std::string& call,
                           const std::string& trace_path) {
  // For the call fsync this gives trace=fsync and inject=fsync:signal=SIGSTOP. Showing only
  // SIGSTOP among signals keeps the trace to the lines the watcher looks for and the calls
  // themselves.
  return under_strace(std::move(invocation),
                      {"-f", "-qq", "-o", trace_path, "-e", "trace=" + call, "-e", "signal=SIGSTOP",
                       "-e", "inject=" + call + ":signal=SIGSTOP"});
}

// Elsewhere the filter is empty and a refusal asked for has no effect, so a test that relies on
// one has to ask here first.
bool can_refuse_calls() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

RunSpec under_strace(RunSpec invocation, std::vector<std::string> tracer_args) {
  // The traced program becomes the last of the tracer's arguments, ahead of its own; it must be
  // read before strace takes its place below.
  tracer_args.emplace_back(invocation.program.empty() ? KORVELIN_BINARY : invocation.program);
  invocation.args.insert(invocation.args.begin(), tracer_args.begin(), tracer_args.end());
  invocation.program = find_on_path("strace");
  // LeakSanitizer does not work in a process that is being traced.
  invocation.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  return invocation;
}

RunResult run_korvelin(const RunSpec& invocation) {
  const ChildPlan plan = plan_child(invocation, {});
  const FilePtr out = temporary_file();
  const FilePtr err = temporary_file();
  const int stdout_fd = open_stdout_path(invocation);
  const EarlyClosedPipe pipe_ends = open_early_closed_pipe(invocation);
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null_fd, 0);
    // The early-closed pipe goes before a given path, and the path before the temporary file.
    const int out_fd = pipe_ends.write_end >= 0 ? pipe_ends.write_end
                       : stdout_fd >= 0         ? stdout_fd
                                                : fileno(out.get());
    dup2(out_fd, 1);
    // Comes after descriptor 1 is set, so that joined output goes wherever standard output was
    // just sent.
    dup2(invocation.error_to_stdout ? 1 : fileno(err.get()), 2);
    exec_child(invocation, plan);
  }
  if (stdout_fd >= 0) close(stdout_fd);
  // The parent's copy must go, or the read below would not see the end when the program writes
  // less than was asked for.
  if (pipe_ends.write_end >= 0) close(pipe_ends.write_end);
  if (child < 0) throw std::runtime_error("cannot fork");
  RunResult result;
  if (pipe_ends.read_end >= 0) {
    // Read before waiting: a program blocked on a full pipe would never exit.
    result.out = read_then_close(pipe_ends.read_end, invocation.read_out_then_close);
  }
  decode_status(wait_for(child), result.status, result.signal);
  // Stays empty when output went to a given path, since nothing was written to the temporary file.
  if (pipe_ends.read_end < 0) result.out = read_all(out.get());
  result.err = read_all(err.get());
  return result;
}

TerminalResult run_on_terminal(const RunSpec& asked, const std::vector<Keystrokes>& script) {
  RunSpec invocation = asked;
  // A long option, read wherever it stands: the other words mean what they meant.
  if (!invocation.progress_line && invocation.program.empty() && !invocation.args.empty()) {
    invocation.args.emplace_back("--no-progress");
  }
  const ChildPlan plan = plan_child(invocation, {{"TERM", "vt100"}});
  const int stdout_fd = open_stdout_path(invocation);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    termios mode{};
    tcgetattr(0, &mode);
    // Without this the terminal would turn each newline into a carriage return and newline, and
    // the screen text would differ from what the program wrote.
    mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(0, TCSANOW, &mode);
    // Only standard output is moved to the file; input and errors stay on the terminal.
    if (stdout_fd >= 0) dup2(stdout_fd, 1);
    exec_child(invocation, plan);
  }
  if (stdout_fd >= 0) close(stdout_fd);
  if (child < 0) throw std::runtime_error("cannot forkpty");
  TerminalResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(invocation.timeout_seconds + 5);
  result.steps_done = drive_terminal(master, script, result.screen, deadline, child);
  close(master);
  decode_status(wait_for(child), result.status, result.signal);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "korvelin-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so the pattern must be a
  // writable string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may leave directories without write permission; removing needs it back.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Permissions are restored when a directory is visited, before the iterator steps into it.
    // Links are left out because changing permissions follows them, possibly out of this tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::at(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempDir::write(std::string_view relative, std::string_view bytes) const {
  std::string path = at(relative);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempDir::make_directory(std::string_view relative) const {
  std::string path = at(relative);
  fs::create_directories(path);
  return path;
}

std::string TempDir::read(std::string_view relative) const {
  return read_file(at(relative));
}

bool TempDir::exists(std::string_view relative) const {
  std::error_code ignored;
  // Looks at the link itself, so a dangling link counts as existing.
  return fs::symlink_status(at(relative), ignored).type() != fs::file_type::not_found;
}

Environment TempDir::as_drive(char drive) const {
  return {{std::string("KORVELIN_DRIVE_") + drive, path_}};
}

RunSpec TempDir::invocation(std::vector<std::string> args) const {
  RunSpec invocation;
  invocation.args = std::move(args);
  // The directory is both drive C and the working directory, so relative names and drive paths
  // reach the same files.
  invocation.env = as_drive('C');
  invocation.cwd = path_;
  return invocation;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string, with no error.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

HeldFolder::HeldFolder(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // Waits until any other holder releases the lock. If the folder cannot be opened or locked, fd_
  // ends as -1 and nothing is held.
  if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) let_go();
}

void HeldFolder::let_go() {
  // Closing the descriptor releases the lock; resetting it makes a second call do nothing.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Reflected polynomial 0xA001, starting from 0.
uint16_t check_word(std::string_view bytes) {
  uint16_t crc = 0;
  for (const char byte : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the high half. The single
    // byte 0x01 gives 0xC0C1, and empty input gives 0.
    crc ^= static_cast<uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

std::vector<std::string> temporary_files(const std::string& directory) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().filename().string().starts_with(kTemporaryPrefix)) {
      // Gives full paths, in whatever order the directory lists them.
      found.push_back(entry.path().string());
    }
  }
  return found;
}

}  // namespace korvelin::e2e
