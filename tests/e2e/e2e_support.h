#pragma once
// Running the built program for end-to-end tests.
//
//   TempDir dir;                          // a fresh directory, removed afterwards
//   dir.write("ARCS/A.ARC", bytes);       // host files under it
//   RunSpec invocation = dir.invocation({"ARCS\\*.ARC", "/L"});   // C: mapped to it, started in it
//   RunResult r = run_korvelin(invocation);
//   EXPECT_EQ(r.status, 0); EXPECT_EQ(r.out, "...");
//
// run_korvelin starts the program with standard input from /dev/null, in a session of its own
// with no controlling terminal, so screen operations do nothing and key reads answer 0.
// run_on_terminal starts it on a pseudo-terminal and types keys when prompts appear.
// Both start from this process's environment without any KORVELIN_ variable, then add `env`;
// the program is killed (SIGALRM) when it runs longer than `timeout_seconds`.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace korvelin::e2e {

/// Environment variables to set for one run, e.g. {{"KORVELIN_DRIVE_C", "/tmp/x"}}.
using Environment = std::vector<std::pair<std::string, std::string>>;

/// How to start the program.
struct RunSpec {
  std::vector<std::string> args;  ///< the parameters after the program name
  std::string program;            ///< empty: the built korvelin
  Environment env;                ///< added to (or replacing) the inherited environment
  std::string cwd;                ///< working directory; empty keeps the test's own
  std::string stdout_path;        ///< when set, standard output goes to this file (created or
                                  ///< emptied, e.g. "/dev/full") and is not captured
  int timeout_seconds = 60;       ///< a safety net for a run that hangs, not a time limit
  bool error_to_stdout = false;   ///< standard error goes where standard output goes (2>&1)
  long read_out_then_close = -1;  ///< when 0 or more, standard output is a pipe whose reader
                                  ///< takes that many bytes (into `out`), then closes it
  /// On a terminal, whether the program may show its progress line, which a run that lasts a
  /// second (a slow machine's) would otherwise put among the bytes a test compares: without it,
  /// run_on_terminal adds --no-progress to a run of the program that has parameters.
  bool progress_line = false;
  /// Calls that the kernel refuses the program (and a tracer it runs under), as a kernel or file
  /// system without them does, through a seccomp filter (see can_refuse_calls): when not 0, the
  /// opens of unnamed files (O_TMPFILE) fail with this error, and the links (linkat) whose flags
  /// share a bit with `refused_link_flags` with ENOENT.
  int refused_unnamed_open = 0;
  int refused_link_flags = 0;
};

/// Whether runs here can have calls refused (refused_unnamed_open, refused_link_flags).
[[nodiscard]] bool can_refuse_calls();

/// How a run ended.
struct RunResult {
  std::string out;  ///< standard output, byte for byte (empty when stdout_path was set)
  std::string err;  ///< standard error
  int status = -1;  ///< exit status, or -1 when a signal ended the program
  int signal = 0;   ///< the signal that ended it, 0 when it exited
};

/// Runs the program without a terminal and waits for it.
[[nodiscard]] RunResult run_korvelin(const RunSpec& invocation);

/// The same run under strace (found through PATH) with `tracer_args` before the program, e.g.
/// {"-o", trace_file, "-e", "trace=write"}. The leak check of a sanitizer build cannot run under
/// a tracer, so it is off for such a run.
[[nodiscard]] RunSpec under_strace(RunSpec invocation, std::vector<std::string> tracer_args);

/// The run under strace, stopped each time a call of `call` (e.g. "openat") returns, until the
/// Bystander that reads the trace at `trace_path` lets it go on.
[[nodiscard]] RunSpec stopped_after_each(RunSpec invocation, const std::string& call,
                                         const std::string& trace_path);

/// Another process at work beside a run that stopped_after_each holds: on a thread of its own,
/// at each stop of the run that the trace at `trace_path` shows, asks `ready`; at the first stop
/// where it holds it runs `act` once, with the run held. Every stop is let go on. Nothing waits
/// for a time: the thread wakes on the trace's growth, and a minute without it only ends a run
/// that never stops. Joined when destroyed; `acted` tells whether `act` ran.
class Bystander {
 public:
  Bystander(std::string trace_path, std::function<bool()> ready, std::function<void()> act);
  ~Bystander();
  Bystander(const Bystander&) = delete;
  Bystander& operator=(const Bystander&) = delete;
  /// Ends the watch (call it once the run has ended) and waits for the thread; true when `act`
  /// ran.
  bool acted();

 private:
  void watch(const std::string& trace_path, const std::function<bool()>& ready,
             const std::function<void()>& act);
  bool acted_ = false;
  int wake_[2] = {-1, -1};  // a pipe: a byte written ends the watch
  std::thread thread_;
};

/// True when an entry whose name starts with `prefix` stands in the host directory `directory`.
[[nodiscard]] bool has_entry_starting(const std::string& directory, std::string_view prefix);

/// One step of a terminal session: when the terminal has shown `after` (counted from where the
/// previous step's text was found) and the program waits for a key, `keys` are typed.
/// With `at_key_read` off the keys go as soon as the text is seen (Ctrl-C during a wait).
/// `when_seen`, when set, runs just before the keys go (a change to the files the program waits
/// on, say).
struct Keystrokes {
  std::string after;
  std::string keys{};
  bool at_key_read = true;
  std::function<void()> when_seen{};
};

/// What a terminal session showed.
struct TerminalResult {
  std::string screen;  ///< every byte the terminal received: standard output (unless
                       ///< redirected by stdout_path) and what was written on /dev/tty
  int status = -1;     ///< as in RunResult
  int signal = 0;
  int steps_done = 0;  ///< how many steps found their text; fewer means a prompt never came
};

/// Runs the program on a pseudo-terminal of 80 x 25 (TERM=vt100 unless `env` sets it), typing
/// the steps of `script` in order, and reads the terminal until the program ends. The terminal
/// does not turn LF into CR LF, so `screen` holds the bytes as the program sent them; it echoes
/// what is typed unless the program turned echo off.
[[nodiscard]] TerminalResult run_on_terminal(const RunSpec& invocation,
                                             const std::vector<Keystrokes>& script);

/// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory's host path, without a final slash.
  [[nodiscard]] const std::string& path() const { return path_; }
  /// The host path of `relative` (with "/" separators) inside the directory.
  [[nodiscard]] std::string at(std::string_view relative) const;
  /// Writes a file (creating its parent directories) and returns its host path.
  std::string write(std::string_view relative, std::string_view bytes) const;
  /// Creates a directory (and its parents) and returns its host path.
  std::string make_directory(std::string_view relative) const;
  /// A file's bytes; empty when it cannot be read.
  [[nodiscard]] std::string read(std::string_view relative) const;
  /// True when something exists at `relative`.
  [[nodiscard]] bool exists(std::string_view relative) const;
  /// The environment that maps `drive` to this directory: KORVELIN_DRIVE_<drive>=path().
  [[nodiscard]] Environment as_drive(char drive) const;
  /// A run of `args` with this directory as drive C: and as working directory (so C:\).
  [[nodiscard]] RunSpec invocation(std::vector<std::string> args) const;

 private:
  std::string path_;
};

/// The lock a run takes on a folder while it writes there, as another run holds it: taken at
/// once, held until let go.
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& path);
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { let_go(); }
  [[nodiscard]] bool held() const { return fd_ >= 0; }
  void let_go();

 private:
  int fd_;
};

/// The check word of `bytes` as an ARC header carries it, worked out a bit at a time, apart
/// from the program's own.
[[nodiscard]] uint16_t check_word(std::string_view bytes);

/// The bytes of a host file; empty when it cannot be read.
[[nodiscard]] std::string read_file(const std::string& path);

/// The name prefix of the program's temporary files.
inline constexpr std::string_view kTemporaryPrefix = ".korvelin-";

/// The host paths of the program's temporary files in `directory`, in no order.
[[nodiscard]] std::vector<std::string> temporary_files(const std::string& directory);

}  // namespace korvelin::e2e
