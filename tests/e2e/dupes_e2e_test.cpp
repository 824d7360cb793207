// The duplicate jobs end to end: real files, real peers (arc, nomarch), the
// /V question on a pseudo-terminal, and the /DA rewrite killed at many moments.

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A time zone far from UTC, the same for the peers and for the program.
constexpr const char* kZone = "CET-1";
constexpr time_t kStampSeconds = 1577880000;  // 2020-01-01 12:00:00 UTC, an even second

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes, time_t mtime = kStampSeconds) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string lower_case(std::string name) {
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

time_t modified(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtime;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "korvelin-dupes-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// The child's side of every run: environment, working directory, then exec.
[[noreturn]] void exec_in(const fs::path& cwd, const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env) {
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
};

int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `argv` in `cwd` without a terminal (a new session), standard output caught in a file.
Outcome run_plain(const fs::path& cwd, const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env) {
  const fs::path out = cwd / ".stdout";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = open("/dev/null", O_RDWR);
    dup2(none, 0);
    dup2(fd, 1);
    dup2(none, 2);
    exec_in(cwd, argv, env);
  }
  Outcome run;
  run.status = wait_status(pid);
  run.out = read_file(out);
  fs::remove(out);
  return run;
}

std::map<std::string, std::string> program_env(const fs::path& drive_c) {
  return {{"KORVELIN_DRIVE_C", drive_c.string()}, {"TZ", kZone}, {"LC_ALL", "C"}};
}

Outcome korvelin(const fs::path& drive_c, std::vector<std::string> args) {
  args.insert(args.begin(), KORVELIN_BINARY);
  return run_plain(drive_c, args, program_env(drive_c));
}

// A peer archiver, run in `cwd`; its output is of no interest, its status is.
int peer(const fs::path& cwd, const std::vector<std::string>& argv) {
  return run_plain(cwd, argv, {{"TZ", kZone}}).status;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> member_names(int count, const char* stem = "FILE") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(100 + i) + ".TXT");
  return names;
}

// Files of distinct contents in `dir`, and the archive that `arc a` makes of them.
void make_arc_archive(const fs::path& dir, const fs::path& archive,
                      const std::vector<std::string>& names, size_t size = 3000) {
  std::mt19937 random(7);
  for (const std::string& name : names) {
    std::string bytes(size + names.size(), ' ');
    for (char& byte : bytes) byte = static_cast<char>('a' + random() % 26);
    write_file(dir / name, bytes);
  }
  std::vector<std::string> argv = {"arc", "a", archive.string()};
  argv.insert(argv.end(), names.begin(), names.end());
  ASSERT_EQ(peer(dir, argv), 0);
}

// The member names that `arc l` lists.
std::vector<std::string> arc_listing(const fs::path& archive) {
  const Outcome run = run_plain(archive.parent_path(), {"arc", "l", archive.string()}, {});
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string name = line.substr(0, line.find(' '));
    if (name.find('.') != std::string::npos && name.find('=') == std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(DupesWithPeers, DirectoryFilesThatNomarchExtractedAreAllErased) {
  if (!have("arc") || !have("nomarch")) GTEST_SKIP() << "arc and nomarch are needed";
  TempDir c;
  const std::vector<std::string> names = member_names(12);
  make_arc_archive(c.path / "SRC", c.path / "ARCS" / "DOCS.ARC", names);
  fs::create_directories(c.path / "OUT");
  ASSERT_EQ(peer(c.path / "OUT", {"nomarch", (c.path / "ARCS" / "DOCS.ARC").string()}), 0);
  ASSERT_TRUE(fs::exists(c.path / "OUT" / "file100.txt"));  // nomarch writes lower case

  const Outcome run = korvelin(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DD"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.out, " -- File deleted \xF0\r\n"), names.size()) << run.out;
  EXPECT_TRUE(fs::is_empty(c.path / "OUT"));
  EXPECT_TRUE(fs::exists(c.path / "ARCS" / "DOCS.ARC"));
}

TEST(DupesWithPeers, ArchiveKeepsExactlyTheMembersWhoseFilesChanged) {
  if (!have("arc") || !have("nomarch")) GTEST_SKIP() << "arc and nomarch are needed";
  TempDir c;
  const std::vector<std::string> names = member_names(15);
  const fs::path archive = c.path / "ARCS" / "DOCS.ARC";
  make_arc_archive(c.path / "SRC", archive, names);
  fs::create_directories(c.path / "OUT");
  ASSERT_EQ(peer(c.path / "OUT", {"nomarch", archive.string()}), 0);
  // A third of the files change: in size, in date, in time.
  std::vector<std::string> changed;
  for (size_t i = 0; i < names.size(); i += 3) {
    const fs::path file = c.path / "OUT" / lower_case(names[i]);
    const std::string bytes = read_file(file);
    const time_t mtime = modified(file);
    if (i % 9 == 0) write_file(file, bytes + "x", mtime);
    if (i % 9 == 3) write_file(file, bytes, mtime - 86400);
    if (i % 9 == 6) write_file(file, bytes, mtime + 2);
    changed.push_back(names[i]);
  }
  const Outcome run = korvelin(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("New size of C:\\ARCS\\DOCS.ARC is "), std::string::npos) << run.out;
  EXPECT_EQ(peer(archive.parent_path(), {"arc", "t", archive.string()}), 0);
  EXPECT_EQ(arc_listing(archive), changed);
  EXPECT_FALSE(fs::exists(c.path / "ARCS" / "~!~.ARC"));
}

// --- Archives made here, byte for byte, for the tests that need no peer. ---

// kStampSeconds in the packed form, as the program sees it in kZone (13:00:00 local).
constexpr uint32_t kPackedStamp = (40u * 512 + 1 * 32 + 1) << 16 | (13u * 2048);

struct Member {
  std::string name;
  std::string data;
};

void put_le(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// One stored member (method 2): header and data; its file has the same bytes and kStampSeconds.
std::string member_bytes(const Member& member) {
  std::string bytes = {'\x1A', '\x02'};
  std::string name = member.name;
  name.resize(13, '\0');
  bytes += name;
  put_le(bytes, static_cast<uint32_t>(member.data.size()), 4);
  put_le(bytes, kPackedStamp >> 16, 2);
  put_le(bytes, kPackedStamp & 0xFFFF, 2);
  put_le(bytes, 0, 2);
  put_le(bytes, static_cast<uint32_t>(member.data.size()), 4);
  return bytes + member.data;
}

std::string archive_bytes(const std::vector<Member>& members) {
  std::string bytes;
  for (const Member& member : members) bytes += member_bytes(member);
  return bytes + std::string("\x1A\x00", 2);
}

std::vector<Member> members_of(const std::vector<std::string>& names, size_t size) {
  std::vector<Member> members;
  std::mt19937 random(11);
  for (const std::string& name : names) {
    std::string data(size, ' ');
    for (char& byte : data) byte = static_cast<char>(random());
    members.push_back({name, data});
  }
  return members;
}

// --- The /V question on a terminal. ---

bool terminal_is_raw(int master) {
  termios mode{};
  return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

// Runs the program with a pseudo-terminal as its controlling terminal, where it reads its keys,
// and standard output in a file. Each key is typed once one more question is out and the
// terminal waits for a single key.
Outcome korvelin_on_terminal(const fs::path& c, std::vector<std::string> args,
                             const std::string& keys) {
  args.insert(args.begin(), KORVELIN_BINARY);
  const fs::path out = c / ".stdout";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(fd, 1);
    exec_in(c, args, program_env(c));
  }
  close(fd);
  fcntl(master, F_SETFL, O_NONBLOCK);
  size_t typed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    char screen[512];
    while (read(master, screen, sizeof screen) > 0) {
    }
    const size_t asked = count_of(read_file(out), "(Y or N) ");
    if (typed < keys.size() && asked > typed && terminal_is_raw(master)) {
      EXPECT_EQ(write(master, &keys[typed], 1), 1);
      ++typed;
    }
    if (std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(master);
  Outcome run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(out);
  fs::remove(out);
  return run;
}

// Four members with identical files in C:\OUT\ and the answers y, Y, n, Enter.
struct Question : ::testing::Test {
  TempDir c;
  std::vector<Member> members = members_of(member_names(4), 100);
  void SetUp() override {
    write_file(c.path / "ARCS" / "DOCS.ARC", archive_bytes(members));
    for (const Member& member : members) write_file(c.path / "OUT" / member.name, member.data);
  }
  std::string asked(const Member& member, std::string_view answer) {
    return member.name + "  -- Delete file?  (Y or N) " + std::string(answer) + "\r\n";
  }
};

TEST_F(Question, DirectoryFilesGoOnYesOnly) {
  const Outcome run =
      korvelin_on_terminal(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DD", "/V"}, "yYn\r");
  EXPECT_EQ(run.status, 0);
  const std::string deleted = " -- File deleted \xF0";
  EXPECT_NE(run.out.find(asked(members[0], deleted) + asked(members[1], deleted) +
                         asked(members[2], "") + asked(members[3], "") + "\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(c.path / "OUT" / members[0].name));
  EXPECT_FALSE(fs::exists(c.path / "OUT" / members[1].name));
  EXPECT_TRUE(fs::exists(c.path / "OUT" / members[2].name));
  EXPECT_TRUE(fs::exists(c.path / "OUT" / members[3].name));
}

TEST_F(Question, ArchiveMembersGoOnYesOnly) {
  const Outcome run =
      korvelin_on_terminal(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA", "/V"}, "yYn\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(asked(members[0], " -- marked") + asked(members[1], " -- marked") +
                         asked(members[2], "") + asked(members[3], "")),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(c.path / "ARCS" / "DOCS.ARC"), archive_bytes({members[2], members[3]}));
  for (const Member& member : members) EXPECT_TRUE(fs::exists(c.path / "OUT" / member.name));
}

TEST_F(Question, WithoutATerminalNothingGoes) {
  const Outcome run = korvelin(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DD", "/V"});
  EXPECT_EQ(count_of(run.out, "(Y or N) \r\n"), 4u) << run.out;
  for (const Member& member : members) EXPECT_TRUE(fs::exists(c.path / "OUT" / member.name));
}

// --- The /DA rewrite on the host. ---

// Six members; the files of the first three are in C:\OUT\, unchanged.
struct Rewrite : ::testing::Test {
  TempDir c;
  std::vector<Member> members = members_of(member_names(6), 500);
  std::string old_archive = archive_bytes(members);
  std::string new_archive = archive_bytes({members[3], members[4], members[5]});
  void SetUp() override {
    for (int i = 0; i < 3; ++i) write_file(c.path / "OUT" / members[i].name, members[i].data);
    fs::create_directories(c.path / "ARCS");
  }
};

TEST_F(Rewrite, ThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  write_file(c.path / "REAL" / "DOCS.ARC", old_archive);
  fs::create_symlink("../REAL/DOCS.ARC", c.path / "ARCS" / "LINK.ARC");
  const Outcome run = korvelin(c.path, {"C:\\ARCS\\LINK.ARC", "C:\\OUT\\", "/DA"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("New size of C:\\ARCS\\LINK.ARC is " + std::to_string(new_archive.size()) +
                         " bytes.\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::is_symlink(c.path / "ARCS" / "LINK.ARC"));
  EXPECT_EQ(read_file(c.path / "REAL" / "DOCS.ARC"), new_archive);
  EXPECT_FALSE(fs::exists(c.path / "ARCS" / "~!~.ARC"));
}

TEST_F(Rewrite, NeverWritesThroughWhatStandsAtTheTemporaryName) {
  write_file(c.path / "ARCS" / "DOCS.ARC", old_archive);
  write_file(c.path / "ELSEWHERE", "keep");
  ASSERT_EQ(mkfifo((c.path / "ARCS" / "~!~.ARC").c_str(), 0600), 0);
  const Outcome fifo = korvelin(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"});
  EXPECT_NE(fifo.out.find("Error -- cannot open output file C:\\ARCS\\~!~.ARC"), std::string::npos)
      << fifo.out;
  fs::remove(c.path / "ARCS" / "~!~.ARC");
  fs::create_symlink("../ELSEWHERE", c.path / "ARCS" / "~!~.ARC");
  const Outcome link = korvelin(c.path, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"});
  EXPECT_NE(link.out.find("Error -- cannot open output file C:\\ARCS\\~!~.ARC"), std::string::npos)
      << link.out;
  EXPECT_EQ(read_file(c.path / "ELSEWHERE"), "keep");
  EXPECT_EQ(read_file(c.path / "ARCS" / "DOCS.ARC"), old_archive);
}

TEST_F(Rewrite, AnArchiveNamedLikeTheTemporaryIsNotItsOwnOutput) {
  write_file(c.path / "ARCS" / "~!~.ARC", old_archive);
  const Outcome run = korvelin(c.path, {"C:\\ARCS\\~!~.ARC", "C:\\OUT\\", "/DA"});
  EXPECT_NE(run.out.find("Error -- output file C:\\ARCS\\~!~.ARC is the input ARC file"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(c.path / "ARCS" / "~!~.ARC"), old_archive);
}

// --- A kill at any moment of the rewrite. ---

struct Syscall {
  std::string name;
  int occurrence = 0;  // 1 for the first call of that name
};

// Every system call of one run of `argv`, in order, as strace reports them.
std::vector<Syscall> system_calls(const fs::path& cwd, std::vector<std::string> argv,
                                  const std::map<std::string, std::string>& env) {
  const fs::path trace = cwd / ".trace";
  argv.insert(argv.begin(), {"strace", "-o", trace.string()});
  run_plain(cwd, argv, env);
  std::vector<Syscall> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(read_file(trace));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0 || !std::islower(line[0])) continue;
    const std::string name = line.substr(0, paren);
    calls.push_back({name, ++seen[name]});
  }
  fs::remove(trace);
  return calls;
}

TEST(CrashSafety, AfterAKillTheArchiveIsTheOldOrTheNewInFull) {
  if (!have("strace")) GTEST_SKIP() << "strace is needed";
  TempDir c;
  const std::vector<Member> members = members_of(member_names(160), 65536);
  std::vector<Member> kept;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i % 2 == 0) write_file(c.path / "OUT" / members[i].name, members[i].data);
    if (i % 2 == 1) kept.push_back(members[i]);
  }
  const std::string old_archive = archive_bytes(members);
  const std::string new_archive = archive_bytes(kept);
  const fs::path archive = c.path / "ARCS" / "BIG.ARC";
  const std::vector<std::string> program = {KORVELIN_BINARY, "C:\\ARCS\\BIG.ARC", "C:\\OUT\\",
                                            "/DA"};
  write_file(archive, old_archive);
  const std::vector<Syscall> calls = system_calls(c.path, program, program_env(c.path));
  ASSERT_EQ(read_file(archive), new_archive) << "the run without a kill";
  ASSERT_GT(calls.size(), 50u);

  // Moments spread evenly over the run, and every one of the last calls, where the replace is.
  std::vector<size_t> moments;
  for (size_t i = 0; i < 60; ++i) moments.push_back(i * calls.size() / 60);
  for (size_t i = calls.size() > 25 ? calls.size() - 25 : 0; i < calls.size(); ++i) {
    moments.push_back(i);
  }
  int old_seen = 0;
  int new_seen = 0;
  for (const size_t moment : moments) {
    write_file(archive, old_archive);
    const Syscall& call = calls[moment];
    std::vector<std::string> argv = {
        "strace",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call.name,
        "-e",
        "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.occurrence)};
    argv.insert(argv.end(), program.begin(), program.end());
    run_plain(c.path, argv, program_env(c.path));
    const std::string left = read_file(archive);
    EXPECT_TRUE(left == old_archive || left == new_archive)
        << "killed at call " << moment << " (" << call.name << " #" << call.occurrence
        << "): the archive holds " << left.size() << " bytes";
    old_seen += left == old_archive;
    new_seen += left == new_archive;
  }
  // The kills fell both before and after the moment the new archive took the name.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
