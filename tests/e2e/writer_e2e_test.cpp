// Splitting real archives made by `arc`: every output passes `arc t` and `nomarch -t`, and the
// members across all outputs are exactly the original's. Then /P onto a diskette drive that is
// full until the prompt for another diskette has been seen on the terminal.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/peers.h"
#include "unit/arc_fixture.h"
#include "unit/report_text.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;

// The members of an archive as they stand (header and stored bytes), in order; `complete` is
// false unless the chain ends in exactly the two bytes of the end marker.
struct Members {
  std::vector<std::string> bytes;
  bool complete = false;
};

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

Members members_of(const std::string& archive) {
  Members found;
  size_t at = 0;
  while (at + 2 <= archive.size() && archive[at] == '\x1A') {
    if (archive[at + 1] == '\0') {
      found.complete = at + 2 == archive.size();
      break;
    }
    if (at + 29 > archive.size()) break;
    const size_t length = 29 + le32(archive, at + 15);
    found.bytes.push_back(archive.substr(at, length));
    at += length;
  }
  return found;
}

int shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

// A real archive: text that arc crunches or squeezes, and random bytes that it stores.
std::string make_archive(const TempDir& dir) {
  std::mt19937 random(5);
  std::vector<std::string> names;
  for (int k = 0; k < 6; ++k) {
    std::string text;
    for (int line = 0; line < 400 + 300 * k; ++line)
      text += "line " + std::to_string(line) + " of text\n";
    names.push_back("text" + std::to_string(k) + ".txt");
    dir.write("src/" + names.back(), text);
    std::string noise(1500 + 2500 * k, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    names.push_back("noise" + std::to_string(k) + ".bin");
    dir.write("src/" + names.back(), noise);
  }
  std::string command = "cd " + quoted(dir.at("src")) + " && arc a ../IN.ARC";
  for (const std::string& name : names) command += " " + name;
  EXPECT_EQ(shell(command), 0);
  return read_file(dir.at("IN.ARC"));
}

bool passes_peers(const std::string& path) {
  return shell("arc t " + quoted(path) + " | grep -q 'No errors detected'") == 0 &&
         shell("nomarch -t " + quoted(path)) == 0;
}

// Every output in `directory` is a whole archive the peers accept; answers all their members.
std::vector<std::string> output_members(const std::string& directory, size_t& outputs) {
  std::vector<std::string> all;
  outputs = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string path = entry.path().string();
    const Members found = members_of(read_file(path));
    EXPECT_TRUE(found.complete) << path;
    EXPECT_TRUE(passes_peers(path)) << path;
    all.insert(all.end(), found.bytes.begin(), found.bytes.end());
    ++outputs;
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<std::string> sorted_members(const std::string& archive) {
  std::vector<std::string> members = members_of(archive).bytes;
  std::sort(members.begin(), members.end());
  return members;
}

TEST(WriterEndToEnd, SplitsArcArchivesIntoArchivesThePeersAccept) {
  KORVELIN_NEED_PEERS("arc", "nomarch");
  TempDir dir;
  const std::string archive = make_archive(dir);
  const Members original = members_of(archive);
  ASSERT_TRUE(original.complete);
  ASSERT_EQ(original.bytes.size(), 12u);
  const auto stored = std::count_if(original.bytes.begin(), original.bytes.end(),
                                    [](const std::string& member) { return member[1] == 2; });
  ASSERT_GT(stored, 0);                                         // random bytes: stored
  ASSERT_LT(stored, static_cast<long>(original.bytes.size()));  // text: squeezed or crunched
  dir.make_directory("part");
  dir.make_directory("each");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"IN.ARC", "C:\\PART\\", "/P10"},
        std::vector<std::string>{"IN.ARC", "C:\\EACH\\", "/I"}}) {
    const RunResult run = run_korvelin(dir.invocation(args));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("KORVELIN processing done."), std::string::npos) << run.out;
  }
  size_t outputs = 0;
  EXPECT_EQ(output_members(dir.at("part"), outputs), sorted_members(archive));
  EXPECT_GE(outputs, 4u);  // 10 K outputs, raised for the largest member
  EXPECT_EQ(output_members(dir.at("each"), outputs), sorted_members(archive));
  EXPECT_EQ(outputs, 12u);
  EXPECT_EQ(read_file(dir.at("IN.ARC")), archive);
}

TEST(WriterEndToEnd, NeverWritesOverTheArchiveItReads) {
  KORVELIN_NEED_PEERS("arc");
  TempDir dir;
  const std::string archive = make_archive(dir);
  dir.make_directory("out");
  // A hard link: another name, the same file.
  ASSERT_EQ(link(dir.at("IN.ARC").c_str(), dir.at("out/T~01~001.ARC").c_str()), 0);
  const RunResult run = run_korvelin(dir.invocation({"IN.ARC", "C:\\OUT\\", "/P10"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.out.find("\a\r\nError -- output file C:\\OUT\\T~01~001.ARC is the input ARC file\r\n"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(dir.at("IN.ARC")), archive);
}

// The DOS form of a host name that the program made: its alpha is one byte of code page 437.
std::string dos_text(std::string name) {
  for (size_t at = name.find("\xCE\xB1"); at != std::string::npos; at = name.find("\xCE\xB1"))
    name.replace(at, 2, "\xE0");
  return name;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The names of the outputs that `job` writes of IN.ARC into a new folder FIRST, as a clean run
// makes them.
std::vector<std::string> first_output_names(TempDir& dir, const std::string& job) {
  dir.make_directory("first");
  EXPECT_EQ(run_korvelin(dir.invocation({"IN.ARC", "C:\\FIRST\\", job})).status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.at("first"))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// What stands at an output name is refused before that output is made, and left as it was: a
// name that leads to the archive being read (another hard link of it, or a symbolic link to it)
// as the input, and a link elsewhere, a read-only file or a directory as an output that cannot be
// opened. The outputs before it are whole, and no temporary file stays.
TEST(WriterEndToEnd, WhatStandsAtAnOutputNameIsRefusedAndLeftAlone) {
  KORVELIN_NEED_PEERS("arc");
  struct Case {
    const char* what;
    bool is_input;  // refused as the input archive; else as an output that cannot be opened
  };
  const std::vector<Case> cases = {{"hard link to the input", true},
                                   {"symbolic link to the input", true},
                                   {"symbolic link elsewhere", false},
                                   {"read-only file", false},
                                   {"directory", false}};
  for (const std::string job : {"/P10", "/I"}) {
    TempDir dir;
    const std::string archive = make_archive(dir);
    const std::vector<std::string> names = first_output_names(dir, job);
    ASSERT_GE(names.size(), 4u);
    const std::string& name = names[names.size() / 2];
    const std::string planted = dir.at("out/" + name);
    const std::string elsewhere = dir.write("elsewhere.txt", "elsewhere");
    for (const Case& c : cases) {
      SCOPED_TRACE(job + " " + c.what);
      fs::remove_all(dir.at("out"));
      dir.make_directory("out");
      const std::string_view what = c.what;
      if (what == "hard link to the input") fs::create_hard_link(dir.at("IN.ARC"), planted);
      if (what == "symbolic link to the input") fs::create_symlink(dir.at("IN.ARC"), planted);
      if (what == "symbolic link elsewhere") fs::create_symlink(elsewhere, planted);
      if (what == "read-only file") {
        dir.write("out/" + name, "kept");
        fs::permissions(planted, fs::perms::owner_read);
      }
      if (what == "directory") dir.make_directory("out/" + name);
      const fs::file_type type = fs::symlink_status(planted).type();
      const RunResult run = run_korvelin(dir.invocation({"IN.ARC", "C:\\OUT\\", job}));
      EXPECT_EQ(run.status, 1);
      const std::string path = "C:\\OUT\\" + dos_text(name);
      const std::string refusal = c.is_input
                                      ? "Error -- output file " + path + " is the input ARC file"
                                      : "Error -- cannot open output file " + path;
      // /I shows the member's own name, in the case it has in the archive.
      EXPECT_NE(upper(run.out).find(upper("\a\r\n" + refusal + "\r\n")), std::string::npos)
          << run.out;
      EXPECT_EQ(fs::symlink_status(planted).type(), type);
      if (what == "read-only file") {
        EXPECT_EQ(read_file(planted), "kept");
      }
      EXPECT_EQ(read_file(elsewhere), "elsewhere");
      EXPECT_EQ(read_file(dir.at("IN.ARC")), archive);
      EXPECT_TRUE(temporary_files(dir.at("out")).empty());
      for (const auto& entry : fs::directory_iterator(dir.at("out"))) {
        if (entry.path() == planted) continue;
        EXPECT_EQ(read_file(entry.path()), dir.read("first/" + entry.path().filename().string()));
      }
    }
  }
}

size_t link_count(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_nlink : 0;
}

// Every output of /P and /I is a new file: a hard link at an output name to a file outside the
// drive loses its name there and nothing else.
TEST(WriterEndToEnd, HardLinksAtOutputNamesKeepTheirFiles) {
  KORVELIN_NEED_PEERS("arc");
  // A user's files of the names other writers use for their temporary files stay; a temporary
  // file that a killed run left, here another name of a file outside, goes, its file untouched.
  const std::vector<std::string> users = {"~!~.ARC", "~!~.arc"};
  const std::string stale = ".korvelin-0123456789abcdef.tmp";
  for (const std::string job : {"/P10", "/I"}) {
    SCOPED_TRACE(job);
    TempDir dir;
    TempDir outside;
    const std::string archive = make_archive(dir);
    std::vector<std::string> names = first_output_names(dir, job);
    ASSERT_GE(names.size(), 4u);
    const size_t outputs = names.size();
    names.insert(names.end(), users.begin(), users.end());
    names.push_back(stale);
    dir.make_directory("again");
    for (const std::string& name : names) {
      const std::string kept = outside.write(name, "outside " + name);
      ASSERT_EQ(link(kept.c_str(), dir.at("again/" + name).c_str()), 0) << name;
    }
    const RunResult run = run_korvelin(dir.invocation({"IN.ARC", "C:\\AGAIN\\", job}));
    EXPECT_EQ(run.status, 0) << run.out;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      EXPECT_EQ(outside.read(name), "outside " + name);
      const bool user = i >= outputs && name != stale;
      EXPECT_EQ(link_count(outside.at(name)), user ? 2u : 1u) << name;
      if (i < outputs) {
        EXPECT_EQ(dir.read("again/" + name), dir.read("first/" + name)) << name;
      }
    }
    EXPECT_FALSE(dir.exists("again/" + stale));
    const auto left = fs::directory_iterator(dir.at("again"));
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::begin(left), fs::end(left))),
              outputs + users.size());
    EXPECT_EQ(read_file(dir.at("IN.ARC")), archive);
  }
}

// The run ended with failure 102, another process having come between, at the step `step`.
void expect_failure_102(const RunResult& run, const std::string& step) {
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("Input/output failure 102 (another process has changed the new file or "
                         "taken its name) " +
                         step),
            std::string::npos)
      << run.out;
}

// Another process that may write in the output folder acts while /P is held after it made its
// first output's file: where an old output stood at the name (a temporary file), it puts another
// name of a file outside the drive at the temporary name, or swaps the folder for a link to a
// folder outside; where the name was free (an unnamed file), it swaps the folder, or puts another
// name of the file outside at the output's name itself. No file outside changes, nothing that the
// other process put there is replaced, and the run reports what happened: the failure, or the
// outputs in the folder it held.
TEST(WriterEndToEnd, AnotherProcessAtTheNewFilesNameOrTheFolderChangesNothingOutside) {
  KORVELIN_NEED_PEERS("arc", "strace");
  enum class Act { link_at_temporary, swap_folder, take_the_name };
  struct Case {
    const char* what;
    bool old_outputs;  // an old file at every output name: the outputs go through temporary files
    Act act;
  };
  const std::vector<Case> cases = {
      {"a hard link at the temporary name", true, Act::link_at_temporary},
      {"the folder swapped under a temporary file", true, Act::swap_folder},
      {"the folder swapped under an unnamed file", false, Act::swap_folder},
      {"a hard link at the unnamed file's name", false, Act::take_the_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempDir outside;
    (void)make_archive(dir);
    std::vector<std::string> names = first_output_names(dir, "/P10");
    std::sort(names.begin(), names.end());
    const std::string secret = outside.write("SECRET", "outside");
    for (const std::string& name : names) (void)outside.write(name, "outside " + name);
    const std::string out = dir.make_directory("out");
    if (c.old_outputs) {
      for (const std::string& name : names) (void)dir.write("out/" + name, "old " + name);
    }
    const std::string trace = dir.at("trace.txt");
    // The run is held just after the open that made its first output's file.
    const auto made = [&] {
      return c.old_outputs ? has_entry_starting(out, ".korvelin-")
                           : read_file(trace).find("O_TMPFILE") != std::string::npos;
    };
    Bystander bystander(trace, made, [&] {
      if (c.act == Act::swap_folder) {
        fs::rename(out, dir.at("held"));
        fs::create_symlink(outside.path(), out);
        return;
      }
      if (c.act == Act::take_the_name) {
        fs::create_hard_link(secret, out + "/" + names.front());
        return;
      }
      for (const auto& entry : fs::directory_iterator(out)) {
        if (!entry.path().filename().string().starts_with(".korvelin-")) continue;
        fs::remove(entry.path());
        fs::create_hard_link(secret, entry.path());
      }
    });
    const RunResult run = run_korvelin(
        stopped_after_each(dir.invocation({"IN.ARC", "C:\\OUT\\", "/P10"}), "openat", trace));
    ASSERT_TRUE(bystander.acted());
    EXPECT_EQ(outside.read("SECRET"), "outside");
    for (const std::string& name : names) EXPECT_EQ(outside.read(name), "outside " + name);
    const std::string first = "C:\\OUT\\" + names.front();
    switch (c.act) {
      case Act::swap_folder:
        EXPECT_EQ(run.status, 0) << run.out;
        for (const std::string& name : names) {
          EXPECT_EQ(dir.read("held/" + name), dir.read("first/" + name)) << name;
        }
        break;
      case Act::link_at_temporary:
        expect_failure_102(run, "while renaming the new file to " + first);
        EXPECT_EQ(dir.read("out/" + names.front()), "old " + names.front());
        break;
      case Act::take_the_name:
        expect_failure_102(run, "while naming the new file " + first);
        // The other process's link is all that stands in the folder.
        EXPECT_EQ(link_count(secret), 2u);
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
        break;
    }
  }
}

// How many times `text` occurs in `in`.
size_t occurrences(const std::string& in, std::string_view text) {
  size_t count = 0;
  for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// Where the host makes no unnamed file (the file system refuses one with any of the answers a
// kernel or file system without them gives), or the process can give it no name, /I writes
// every output through a temporary file as it does over old outputs, asking for an unnamed one
// only once. Where only the descriptor's own link is refused (a kernel that wants a privilege for
// it), the link through /proc serves.
TEST(WriterEndToEnd, WithoutUnnamedFilesTheOutputsGoThroughTemporaryOnes) {
  KORVELIN_NEED_PEERS("arc", "strace");
  if (!can_refuse_calls()) GTEST_SKIP() << "no seccomp filter for this machine";
  TempDir dir;
  (void)make_archive(dir);
  const std::vector<std::string> names = first_output_names(dir, "/I");
  const std::string out = dir.make_directory("out");
  struct Case {
    const char* what;
    int open_error;
    int link_flags;
    bool temporary;  // through temporary files; else through /proc
  };
  const std::vector<Case> cases = {
      {"EOPNOTSUPP", EOPNOTSUPP, 0, true},
      {"EISDIR", EISDIR, 0, true},
      {"EINVAL", EINVAL, 0, true},
      {"the descriptor's link refused", 0, AT_EMPTY_PATH, false},
      {"every link refused", 0, AT_EMPTY_PATH | AT_SYMLINK_FOLLOW, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    dir.make_directory("out");
    const std::string trace = dir.at("trace.txt");
    RunSpec job = dir.invocation({"IN.ARC", "C:\\OUT\\", "/I"});
    job.refused_unnamed_open = c.open_error;
    job.refused_link_flags = c.link_flags;
    const RunResult run = run_korvelin(under_strace(job, {"-qq", "-o", trace}));
    EXPECT_EQ(run.status, 0) << run.out;
    for (const std::string& name : names) {
      EXPECT_EQ(dir.read("out/" + name), dir.read("first/" + name)) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(names.size()));
    const std::string calls = read_file(trace);
    if (c.temporary) {
      EXPECT_EQ(occurrences(calls, "O_TMPFILE"), 1u);
      EXPECT_EQ(occurrences(calls, "renameat"), names.size());
    } else {
      // The one look at which way links, then one link for each output.
      EXPECT_EQ(occurrences(calls, "linkat(AT_FDCWD, \"/proc/self/fd/"), names.size() + 1);
      EXPECT_EQ(occurrences(calls, "renameat"), 0u);
    }
  }
}

// A run that only reads the archive shares it; one that changes it (here the /A trim) holds it
// alone. A run that cannot have the archive says so and creates nothing.
TEST(WriterEndToEnd, AnArchiveHeldByAnotherRunIsLeftAlone) {
  KORVELIN_NEED_PEERS("arc");
  TempDir dir;
  const std::string archive = make_archive(dir);
  dir.make_directory("out");
  const int held = open(dir.at("IN.ARC").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const std::string in_use = "Error -- ARC file C:\\IN.ARC is in use by another run\r\n";
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  const RunResult shared = run_korvelin(dir.invocation({"IN.ARC", "C:\\OUT\\", "/P10"}));
  EXPECT_EQ(shared.out.find(in_use), std::string::npos) << shared.out;
  EXPECT_TRUE(dir.exists("out/T~01~001.ARC"));
  const RunResult trim = run_korvelin(dir.invocation({"IN.ARC", "/A"}));
  EXPECT_NE(trim.out.find(in_use), std::string::npos) << trim.out;
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  fs::remove_all(dir.at("out"));
  dir.make_directory("out");
  for (const std::string job : {"/P10", "/I"}) {
    const RunResult run = run_korvelin(dir.invocation({"IN.ARC", "C:\\OUT\\", job}));
    EXPECT_NE(run.out.find(in_use), std::string::npos) << run.out;
  }
  EXPECT_TRUE(fs::is_empty(dir.at("out")));
  close(held);
  EXPECT_EQ(read_file(dir.at("IN.ARC")), archive);
}

// A small tmpfs mounted for one test, taken down again afterwards.
class Mount {
 public:
  explicit Mount(const std::string& path, const std::string& size) : path_(path) {
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~Mount() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Writes into `path` until the file system holding it has no room left.
void fill(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

// Runs the program on a pseudo-terminal, standard output to `stdout_path`; once the terminal
// shows `awaited`, calls `then`, and reads the terminal until the program ends.
TEST(WriterEndToEnd, WaitsForADisketteWithRoom) {
  KORVELIN_NEED_PEERS("arc", "nomarch");
  TempDir dir;
  const std::string archive = make_archive(dir);
  const std::string floppy = dir.make_directory("floppy");
  const Mount drive(floppy, "256k");
  if (!drive.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  fill(floppy + "/FULL.BIN");
  struct statvfs room {};
  ASSERT_EQ(statvfs(floppy.c_str(), &room), 0);
  ASSERT_LT(room.f_bavail * room.f_frsize, 10u * 1024);

  Environment env = dir.as_drive('C');
  env.emplace_back("KORVELIN_DRIVE_A", floppy);
  const std::string prompt = "Please put another diskette in drive A:";
  RunSpec invocation = dir.invocation({"C:\\IN.ARC", "A:\\", "/P10"});
  invocation.env = env;
  invocation.stdout_path = dir.at("stdout.txt");
  // The program asks the drive again and again while the prompt shows: no key is read.
  const TerminalResult run =
      run_on_terminal(invocation, {{.after = prompt, .at_key_read = false, .when_seen = [&] {
                                      fs::remove(floppy + "/FULL.BIN");
                                    }}});
  EXPECT_EQ(run.steps_done, 1) << run.screen;
  EXPECT_EQ(run.status, 0);
  // The prompt is on the screen only; standard output has the message and the job's report.
  const std::string out = read_file(dir.at("stdout.txt"));
  EXPECT_EQ(out.find(prompt), std::string::npos);
  EXPECT_NE(out.find("\aNot enough space on diskette -- try another\r\n"), std::string::npos);
  EXPECT_NE(out.find("KORVELIN processing done."), std::string::npos) << out;
  size_t outputs = 0;
  EXPECT_EQ(output_members(floppy, outputs), sorted_members(archive));
  EXPECT_GE(outputs, 4u);
}

// Without a terminal nobody sees the prompt, nor can anyone change the diskette: the run ends
// where the wait would begin, status 1; for a second diskette, the first holds its output whole.
TEST(WriterEndToEnd, WithoutATerminalTheDisketteWaitEndsTheRun) {
  TempDir dir;
  std::vector<fixture::MemberSpec> members;
  for (const char letter : {'A', 'B', 'C'}) {
    members.push_back(fixture::member(std::string(1, letter) + ".BIN", std::string(6000, letter)));
  }
  const std::string archive = fixture::make_archive(members);
  dir.write("IN.ARC", archive);
  const std::string message =
      "Error -- drive A: needs another diskette, and there is no terminal to ask for it";
  // No diskette at all: A: is not mapped.
  const RunResult unmapped = run_korvelin(dir.invocation({"C:\\IN.ARC", "A:\\", "/P10"}));
  EXPECT_EQ(unmapped.signal, 0);
  EXPECT_EQ(unmapped.status, 1);
  EXPECT_TRUE(
      unmapped.out.ends_with("\aNo diskette in drive A:\r\n" + fixture::fatal_report(message)))
      << unmapped.out;
  EXPECT_TRUE(unmapped.err.starts_with(
      "korvelin: drive A: is not mapped; set KORVELIN_DRIVE_A to a folder\n" + message + "\r\n"))
      << unmapped.err;

  const std::string floppy = dir.make_directory("floppy");
  const Mount drive(floppy, "16k");
  if (!drive.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Room for the first output of 6,031 bytes (two pages), and then too little for /P10.
  struct statvfs room {};
  ASSERT_EQ(statvfs(floppy.c_str(), &room), 0);
  const uint64_t free_bytes = room.f_bavail * room.f_frsize;
  ASSERT_GE(free_bytes, 10238u);
  ASSERT_LT(free_bytes, 10238u + 8192u);

  RunSpec invocation = dir.invocation({"C:\\IN.ARC", "A:\\", "/P10"});
  invocation.env.emplace_back("KORVELIN_DRIVE_A", floppy);
  // Standard input from /dev/null, no controlling terminal; the run's own end, not its time
  // limit, stops it.
  const RunResult run = run_korvelin(invocation);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with("\aNot enough space on diskette -- try another\r\n\r\n" +
                                fixture::fatal_report(message)))
      << run.out;
  EXPECT_TRUE(run.err.starts_with(message + "\r\n")) << run.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(floppy)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"T~01~001.ARC"});
  const Members written = members_of(read_file(floppy + "/T~01~001.ARC"));
  EXPECT_TRUE(written.complete);
  ASSERT_EQ(written.bytes.size(), 1u);
  EXPECT_NE(archive.find(written.bytes[0]), std::string::npos);
}

}  // namespace
}  // namespace korvelin::e2e
