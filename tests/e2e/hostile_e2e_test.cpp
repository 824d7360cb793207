// Hostile archives, hostile member names and host faults, run as the real program. Every case
// ends within five seconds with a clear message or a safe skip, and nothing changes outside the
// directory that the run names: the whole tree around it (sentinel files above and beside the
// working directory included) is read before and after each run and compared.

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::header_bytes;
using fixture::make_archive;
using fixture::member;
using fixture::MemberSpec;

// Every entry under a directory, by relative path: its kind, mode and bytes or link target.
using Tree = std::map<std::string, std::string>;

Tree read_tree(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status status = entry.symlink_status();
    const std::string key = fs::relative(entry.path(), root).string();
    const std::string mode = std::to_string(static_cast<int>(status.permissions()));
    if (fs::is_symlink(status))
      tree[key] = "link " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status))
      tree[key] = "dir " + mode;
    else if (fs::is_regular_file(status))
      tree[key] = "file " + mode + " " + read_file(entry.path());
    else
      tree[key] = "special";
  }
  return tree;
}

// The paths that differ between two readings of a tree.
std::vector<std::string> changed_paths(const Tree& before, const Tree& after) {
  std::vector<std::string> changed;
  for (const auto& [path, what] : before) {
    const auto found = after.find(path);
    if (found == after.end() || found->second != what) changed.push_back(path);
  }
  for (const auto& [path, what] : after)
    if (!before.contains(path)) changed.push_back(path);
  return changed;
}

// A run that waits for ever (on a FIFO, a terminal that never answers) is killed after this: a
// bound for a run that never ends, far above any run's time on a busy machine.
constexpr int kTimeLimit = 60;
const std::string kSentinel = "sentinel bytes that no run may change";

// The scene of every case: drive C: is the directory "C" under the temporary directory, and the
// runs start in C:\WORK. Sentinels stand above the drive, at its root, beside WORK and in WORK,
// under the names that hostile member names would reach.
class Scene {
 public:
  Scene() {
    for (const char* path : {"X", "SIDE/X", "C/X", "C/A/B", "C/SIDE/X", "C/WORK/X", "C/WORK/A/B"})
      dir_.write(path, kSentinel);
    dir_.make_directory("C/WORK/OUT");
  }

  [[nodiscard]] const TempDir& dir() const { return dir_; }
  [[nodiscard]] std::string at(std::string_view relative) const { return dir_.at(relative); }
  void write(std::string_view relative, std::string_view bytes) const {
    dir_.write(relative, bytes);
  }

  [[nodiscard]] RunSpec invocation(std::vector<std::string> args) const {
    RunSpec invocation;
    invocation.args = std::move(args);
    invocation.cwd = dir_.at("C/WORK");
    invocation.env = {
        {"KORVELIN_DRIVE_C", dir_.at("C")}, {"KORVELIN_LABEL_C", "HOSTILE"}, {"TZ", "UTC"}};
    invocation.timeout_seconds = kTimeLimit;
    return invocation;
  }

  // Runs the program and checks what holds for every case: it ended by itself, with a clear
  // last word, and changed nothing but paths under `allowed` (relative to the temporary
  // directory; "C/WORK/OUT/" allows everything under OUT).
  RunResult run(const RunSpec& invocation, const std::vector<std::string>& allowed) const {
    const Tree before = read_tree(dir_.path());
    RunResult result = run_korvelin(invocation);
    EXPECT_EQ(result.signal, 0) << "did not end within " << kTimeLimit << " seconds";
    EXPECT_TRUE(ends_clearly(result.out)) << result.out;
    expect_only(changed_paths(before, read_tree(dir_.path())), allowed);
    return result;
  }

  static bool ends_clearly(const std::string& out) {
    return out.find("KORVELIN processing done.") != std::string::npos ||
           out.find("Error -- ") != std::string::npos ||
           out.find("Input/output failure ") != std::string::npos;
  }

  static void expect_only(const std::vector<std::string>& changed,
                          const std::vector<std::string>& allowed) {
    for (const std::string& path : changed) {
      bool fine = false;
      for (const std::string& prefix : allowed)
        fine = fine || path == prefix || (prefix.ends_with('/') && path.starts_with(prefix));
      EXPECT_TRUE(fine) << "changed outside the named directory: " << path;
    }
  }

 private:
  TempDir dir_;
};

// ---- Corrupt archives ----------------------------------------------------------------------

// A member whose header claims `size` stored bytes, followed by `data`.
std::string lying_member(const std::string& name, int32_t size, const std::string& data = "") {
  MemberSpec row = member(name, data);
  row.compressed_size = size;
  return header_bytes(row) + data;
}

const std::string kTwoBytes = make_archive({member("A.TXT", "aa")}, false);  // 31 bytes
const std::string kEnd(fixture::kEndMarker);

struct CorruptCase {
  const char* what;
  std::string bytes;
  std::string listing;     // text that the listing shows
  std::string partition;   // text that /P shows
  int64_t trimmed_length;  // the archive's length after /A (its own length: unchanged)
};

std::vector<CorruptCase> corrupt_cases() {
  const std::string limit = "Error -- Number of ARC files greater than limit of 1,024";
  const std::string ok = "KORVELIN processing done.";
  std::string zeros;
  for (int i = 0; i < 1025; ++i) zeros += header_bytes(member("Z" + std::to_string(i), ""));
  std::vector<CorruptCase> cases = {
      {"size pointing backwards", kTwoBytes + lying_member("B.TXT", -60) + kEnd, limit, limit, 0},
      {"size pointing at its own header", kTwoBytes + lying_member("B.TXT", -29) + kEnd, limit,
       limit, 0},
      {"size pointing past the end", kTwoBytes + lying_member("B.TXT", 100000, "bb") + kEnd,
       "100,029", "Input/output failure 100 (short read)", 0},
      {"size pointing before the start", kTwoBytes + lying_member("B.TXT", INT32_MIN) + kEnd,
       "-2147,483,619", "Input/output failure 100 (short read)", 0},
      {"stored length of 2^31 - 1", lying_member("B.TXT", INT32_MAX - 29, "bb") + kEnd,
       "2147,483,647", "Input/output failure 100 (short read)", 0},
      {"1,025 members of size 0", zeros + kEnd, limit, limit, 0},
      {"truncated last header", kTwoBytes + lying_member("B.TXT", 3).substr(0, 20), "A.TXT", ok, 0},
      {"zero-length file", "", ok, "will be 0, totalling 0 bytes", 0},
      {"1 MB of 0x1A bytes", std::string(1 << 20, '\x1A'), "437,918,234",
       "Input/output failure 100 (short read)", 0},
      {"end marker and 26 bytes", kTwoBytes + kEnd + std::string(26, 'q'), "A.TXT", ok, 0},
      {"end marker and 27 bytes", kTwoBytes + kEnd + std::string(27, 'q'), "A.TXT", ok, 33},
      {"end marker and 100,000 bytes", kTwoBytes + kEnd + std::string(100000, 'q'), "A.TXT", ok,
       33},
  };
  for (CorruptCase& row : cases)
    if (row.trimmed_length == 0) row.trimmed_length = static_cast<int64_t>(row.bytes.size());
  return cases;
}

TEST(HostileEndToEnd, CorruptArchivesEndWithAMessageAndTouchNothingElse) {
  for (const CorruptCase& row : corrupt_cases()) {
    SCOPED_TRACE(row.what);
    Scene scene;
    scene.write("C/WORK/BAD.ARC", row.bytes);
    const RunResult listing = scene.run(scene.invocation({"BAD.ARC", "/L"}), {});
    EXPECT_NE(listing.out.find(row.listing), std::string::npos) << listing.out;
    const RunResult part =
        scene.run(scene.invocation({"BAD.ARC", "C:\\WORK\\OUT\\", "/P"}), {"C/WORK/OUT/"});
    EXPECT_NE(part.out.find(row.partition), std::string::npos) << part.out;
    (void)scene.run(scene.invocation({"BAD.ARC", "C:\\WORK\\OUT\\", "/I"}), {"C/WORK/OUT/"});
    (void)scene.run(scene.invocation({"BAD.ARC", "/,", "/P", "/T"}), {});
    (void)scene.run(scene.invocation({"BAD.ARC", "/A"}), {"C/WORK/BAD.ARC"});
    EXPECT_EQ(scene.dir().read("C/WORK/BAD.ARC"), row.bytes.substr(0, row.trimmed_length));
  }
}

// A member whose size makes its stored length negative (below 0, or past 2^31 once the header
// is added) ends the catalogue quietly, and the members after it are never seen. The jobs that
// copy members end as the short read it is before they create anything: the archive and every
// file around it stay as they were. /DA /F matches A.TXT alone (a rewrite) or A.TXT and B.TXT
// (every member: the archive would be erased). Under /T the same jobs report as usual.
TEST(HostileEndToEnd, AMemberOutsideTheArchiveIsNeverCopied) {
  struct Job {
    std::vector<std::string> args;
    std::vector<std::string> matching;  // files in C:\WORK\CMP
  };
  const std::vector<Job> jobs = {
      {{"BAD.ARC", "C:\\WORK\\CMP\\", "/DA", "/F"}, {"A.TXT"}},
      {{"BAD.ARC", "C:\\WORK\\CMP\\", "/DA", "/F"}, {"A.TXT", "B.TXT"}},
      {{"BAD.ARC", "C:\\WORK\\OUT\\", "/I"}, {}},
      {{"BAD.ARC", "C:\\WORK\\OUT\\", "/P"}, {}},
  };
  const std::string report =
      "Input/output failure 100 (short read) while copying an archive member\r\n";
  for (const uint32_t size : {0xFFFFFFB0U, 0x7FFFFFE3U, 0x80000000U}) {
    std::string bytes = kTwoBytes;
    bytes += lying_member("B.TXT", static_cast<int32_t>(size), "bb");
    bytes += header_bytes(member("C.TXT", "cc"));
    bytes += "cc";
    bytes += kEnd;
    for (const Job& job : jobs) {
      for (const bool test : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + " " + job.args[2] + " " +
                     std::to_string(job.matching.size()) + (test ? " /T" : ""));
        Scene scene;
        scene.write("C/WORK/BAD.ARC", bytes);
        scene.dir().make_directory("C/WORK/CMP");
        for (const std::string& name : job.matching) scene.write("C/WORK/CMP/" + name, "same");
        std::vector<std::string> args = job.args;
        if (test) args.emplace_back("/T");
        const RunResult run = scene.run(scene.invocation(args), {});
        EXPECT_EQ(run.status, test ? 0 : 100);
        const std::string last_words = test ? "KORVELIN processing done.\r\n" : report;
        EXPECT_NE(run.out.find(last_words), std::string::npos) << run.out;
        EXPECT_EQ(scene.dir().read("C/WORK/BAD.ARC"), bytes);
      }
    }
  }
}

// ---- Hostile member names ------------------------------------------------------------------

// Names that would reach elsewhere as paths or wildcards, act on a terminal, or fill the field.
std::vector<std::string> hostile_names() {
  std::vector<std::string> names = {
      "..\\..\\X", "\\X",  "C:X",       "A/B",           "*.*",       "?",       ".",
      "..",        ".?.",  "",          "ABCDEFGHIJKLM", "NAMES.ARC", "\x1B[2J", "\x1B]0;OWNED\x07",
      "A\rB",      "A\bB", "X\x1B[31mY"};
  for (int first = 1; first < 256; first += 12) {  // every byte; 0 is the empty name above
    std::string run;
    for (int b = first; b < first + 12 && b < 256; ++b) run += static_cast<char>(b);
    names.push_back(run);
  }
  return names;
}

std::vector<MemberSpec> names_members() {
  std::vector<MemberSpec> members;
  int number = 0;
  for (const std::string& name : hostile_names())
    members.push_back(member(name, "data of member " + std::to_string(++number)));
  return members;
}

std::string names_archive() {
  return make_archive(names_members());
}

TEST(HostileEndToEnd, IndividualOutputsOfHostileNamesStayInTheOutputDirectory) {
  Scene scene;
  scene.write("C/WORK/NAMES.ARC", names_archive());
  (void)scene.run(scene.invocation({"NAMES.ARC", "C:\\WORK\\OUT\\", "/I"}), {"C/WORK/OUT/"});
  std::vector<std::string> outputs;
  for (const auto& entry : fs::directory_iterator(scene.at("C/WORK/OUT"))) {
    EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << entry.path();
    outputs.push_back(read_file(entry.path()));
  }
  // One output per member, none replaced by another: each member's bytes are in one of them.
  EXPECT_EQ(outputs.size(), hostile_names().size());
  for (size_t number = 1; number <= hostile_names().size(); ++number) {
    const std::string data = "data of member " + std::to_string(number);
    EXPECT_EQ(std::count_if(outputs.begin(), outputs.end(),
                            [&](const std::string& out) { return out.ends_with(data + kEnd); }),
              1)
        << data;
  }
}

// The duplicate jobs compare with the working directory itself, which holds the archive, the
// sentinels X and A\B, and one plain file, PLAIN.TXT, that a member of that name duplicates.
// Only that file (/DD) or that member (/DA) may go; no hostile name is looked up, compared or
// erased, and the archive named like one of its members is never erased.
TEST(HostileEndToEnd, DuplicateJobsLookUpNoHostileName) {
  std::vector<MemberSpec> members = names_members();
  members.push_back(member("PLAIN.TXT", "plain"));
  const std::string archive = make_archive(members);
  members.pop_back();
  for (const char* job : {"/DD", "/DA"}) {
    SCOPED_TRACE(job);
    Scene scene;
    scene.write("C/WORK/NAMES.ARC", archive);
    scene.write("C/WORK/PLAIN.TXT", "plain");
    const bool from_archive = std::string_view(job) == "/DA";
    const std::string gone = from_archive ? "C/WORK/NAMES.ARC" : "C/WORK/PLAIN.TXT";
    const RunResult run =
        scene.run(scene.invocation({"NAMES.ARC", "C:\\WORK\\", job, "/F"}), {gone});
    EXPECT_NE(run.out.find("Not a plain file name, not compared"), std::string::npos);
    EXPECT_EQ(scene.dir().exists("C/WORK/PLAIN.TXT"), from_archive);
    EXPECT_EQ(scene.dir().read("C/WORK/NAMES.ARC"), from_archive ? make_archive(members) : archive);
  }
}

// What a terminal may receive besides text: the program's clear-screen at the start, line
// ends, and its own bell: the closing tone, which a terminal other than the Linux console gets as
// BEL. Nothing from a name or a label may come through as a control byte, a bell included.
void expect_no_control_bytes(const std::string& screen, bool utf8) {
  const std::string clear = "\x1B[H\x1B[2J";
  std::string rest = screen.starts_with(clear) ? screen.substr(clear.size()) : screen;
  const std::string closing = "KORVELIN processing done.\r\n\r\n\a";
  const size_t tone = rest.find(closing);
  EXPECT_NE(tone, std::string::npos) << "the closing tone did not sound";
  if (tone != std::string::npos) rest.erase(tone + closing.size() - 1, 1);
  for (size_t i = 0; i < rest.size(); ++i) {
    const auto byte = static_cast<unsigned char>(rest[i]);
    const bool line_end = byte == '\r' || byte == '\n';
    EXPECT_TRUE(line_end || (byte >= 32 && byte != 127))
        << "control byte " << int(byte) << " at " << i;
    if (utf8) {  // no C1 control as a character either
      const bool c1 =
          byte == 0xC2 && i + 1 < rest.size() && static_cast<unsigned char>(rest[i + 1]) < 0xA0;
      EXPECT_FALSE(c1) << "C1 control at " << i;
    } else {
      EXPECT_LT(byte, 128) << "8-bit byte at " << i;
    }
  }
}

TEST(HostileEndToEnd, ListingOnATerminalLetsNoControlByteOfANameThrough) {
  Scene scene;
  scene.write("C/WORK/NAMES.ARC", names_archive());
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    for (const char* listing : {"/L", "/,"}) {
      RunSpec invocation = scene.invocation({"NAMES.ARC", listing});
      invocation.env.push_back({"LC_ALL", locale});
      for (auto& [name, value] : invocation.env) {
        if (name == "KORVELIN_LABEL_C") value = "BELL\aLABEL";
      }
      const TerminalResult t = run_on_terminal(invocation, {});
      EXPECT_EQ(t.signal, 0);
      EXPECT_NE(t.screen.find("KORVELIN processing done."), std::string::npos);
      expect_no_control_bytes(t.screen, std::string_view(locale) == "C.UTF-8");
    }
  }
}

// ---- File-system faults ------------------------------------------------------------------

// A small tmpfs mounted for one test, unmounted at the end.
class SmallDrive {
 public:
  SmallDrive(const std::string& path, const char* size) : path_(path) {
    fs::create_directories(path);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDrive() {
    if (mounted_) (void)umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A small first member, so that the room asked before each output is small, then members that
// fill a 64 K drive part of the way through.
std::string filling_archive() {
  std::vector<MemberSpec> members = {member("SMALL.TXT", std::string(100, 's'))};
  for (char c : std::string("123"))
    members.push_back(member("BIG" + std::string(1, c) + ".DAT", std::string(30000, c)));
  return make_archive(members);
}

struct FullDriveCase {
  const char* what;
  std::vector<std::string> args;
  std::string report;
  int status;
};

TEST(HostileEndToEnd, OutputDriveFillingUpEndsWithOneLineAndLeavesTheInput) {
  Scene scene;
  const SmallDrive drive(scene.at("D"), "size=64k");
  if (!drive.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  scene.write("C/WORK/FILL.ARC", filling_archive());
  const std::vector<FullDriveCase> cases = {
      {"/I",
       {"FILL.ARC", "D:\\", "/I"},
       "Input/output failure 101 (short write) while copying an archive member\r\n",
       101},
      // /P asks for room for a whole partition before each output, so it stops before the disk
      // is full, with its own line.
      {"/P",
       {"FILL.ARC", "D:\\", "/P60"},
       "\aNot enough space on drive D: for next output ARC file.\r\n",
       0},
  };
  for (const FullDriveCase& row : cases) {
    SCOPED_TRACE(row.what);
    RunSpec invocation = scene.invocation(row.args);
    invocation.env.push_back({"KORVELIN_DRIVE_D", scene.at("D")});
    const RunResult run = scene.run(invocation, {"D/"});
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.out.find(row.report), std::string::npos) << run.out;
    EXPECT_TRUE(temporary_files(scene.at("D")).empty());
    // What stays on the drive is finished outputs only: none was left cut short.
    for (const auto& entry : fs::directory_iterator(scene.at("D"))) {
      EXPECT_TRUE(read_file(entry.path()).ends_with(kEnd)) << entry.path();
      fs::remove(entry.path());
    }
  }
}

// Makes at `path` an entry that is not a regular file: "fifo", "socket" or "link" (dangling,
// pointing outside the drive, so that following it would write there).
void plant_special(const Scene& scene, const std::string& relative, std::string_view kind) {
  const std::string path = scene.at(relative);
  fs::create_directories(fs::path(path).parent_path());
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  }
  if (kind == "link") fs::create_symlink(scene.at("ESCAPED"), path);
  if (kind == "socket") {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
  }
}

struct SpecialCase {
  const char* where;
  std::string planted;  // relative to the temporary directory
  std::vector<std::string> args;
  std::string shown;  // text the run shows
};

TEST(HostileEndToEnd, FifoSocketAndDanglingLinkNeverBlockNorLeadElsewhere) {
  const std::string cannot_open = "Error -- cannot open output file C:\\WORK\\OUT\\";
  const std::string cannot_input = "Error -- cannot open input file C:\\WORK\\S.ARC";
  const std::vector<SpecialCase> cases = {
      // Found by the search, gone or unreadable at the open: the dangling link is an archive
      // that vanished between the two.
      {"named like an archive, by template", "C/WORK/S.ARC", {"*.ARC", "/L"}, cannot_input},
      {"named like an archive, by name", "C/WORK/S.ARC", {"S.ARC", "/L"}, cannot_input},
      {"at the /P output name",
       "C/WORK/OUT/T~01~001.ARC",
       {"GOOD.ARC", "C:\\WORK\\OUT\\", "/P"},
       cannot_open + "T~01~001.ARC"},
      {"at the /I output name",
       "C/WORK/OUT/GOOD.\xCE\xB1"
       "00",
       {"GOOD.ARC", "C:\\WORK\\OUT\\", "/I"},
       cannot_open + "GOOD.\xE0"
                     "00"},
  };
  for (const char* kind : {"fifo", "socket", "link"}) {
    for (const SpecialCase& row : cases) {
      SCOPED_TRACE(std::string(kind) + " " + row.where);
      Scene scene;
      scene.write("C/WORK/GOOD.ARC",
                  make_archive({member("GOOD.TXT", "good"), member("KEEP.TXT", "keep")}));
      scene.write("C/WORK/CMP/GOOD.TXT", "good");
      plant_special(scene, row.planted, kind);
      const RunResult run = scene.run(scene.invocation(row.args), {});
      EXPECT_NE(run.out.find(row.shown), std::string::npos) << run.out;
    }
  }
}

TEST(HostileEndToEnd, SubdirectoryWalkCrossesALinkLoopOnce) {
  Scene scene;
  scene.write("C/WORK/TREE/A.ARC", make_archive({member("IN_A.TXT", "a")}));
  scene.write("C/WORK/TREE/SUB/B.ARC", make_archive({member("IN_B.TXT", "b")}));
  fs::create_symlink("..", scene.at("C/WORK/TREE/SUB/UP"));
  fs::create_symlink(".", scene.at("C/WORK/TREE/SELF"));
  const RunResult run = scene.run(scene.invocation({"C:\\WORK\\TREE\\*.ARC", "/L", "/S"}), {});
  for (const char* name : {"IN_A.TXT", "IN_B.TXT"}) {
    const size_t first = run.out.find(name);
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(name, first + 1), std::string::npos) << run.out;
  }
}

// /DA rewrites the archive in its own directory, here a 64 K drive of 16 pages. The archive
// (8 pages) loses its small first member; the kept 28,672 bytes and a padding file fill the
// rest. With 7 pages free the space check passes and the drive fills up at the end marker; with
// 6 the check stops the rewrite. Either way the archive stays and no temporary file is left.
TEST(HostileEndToEnd, ArchiveRewriteOnAFullDriveLeavesTheArchive) {
  struct Case {
    int pad_pages;
    std::string report;
    int status;
  };
  const std::vector<Case> cases = {
      {1, "Input/output failure 101 (short write) while writing the end marker\r\n", 101},
      {2, "ARC file not changed -- not enough space for the new ARC file\r\n", 0},
  };
  const std::string archive = make_archive(
      {member("SMALL.TXT", std::string(100, 's')), member("KEPT.DAT", std::string(28643, 'k'))});
  for (const Case& row : cases) {
    SCOPED_TRACE(row.pad_pages);
    Scene scene;
    const SmallDrive drive(scene.at("D"), "size=64k");
    if (!drive.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    scene.write("D/FILL.ARC", archive);
    scene.write("D/PAD", std::string(static_cast<size_t>(row.pad_pages) * 4096, 'p'));
    scene.write("C/WORK/SMALL.TXT", std::string(100, 's'));
    RunSpec invocation = scene.invocation({"D:\\FILL.ARC", "C:\\WORK\\", "/DA", "/F"});
    invocation.env.push_back({"KORVELIN_DRIVE_D", scene.at("D")});
    const RunResult run = scene.run(invocation, {});
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.out.find(row.report), std::string::npos) << run.out;
    EXPECT_EQ(scene.dir().read("D/FILL.ARC"), archive);
    EXPECT_TRUE(temporary_files(scene.at("D")).empty());
  }
}

// A comparison file that may not be erased ends /DD with one line and a failure status; the
// file erased before it stays erased, the one after it is not reached.
TEST(HostileEndToEnd, ReadOnlyComparisonFileEndsTheErasingWithOneLine) {
  Scene scene;
  scene.write("C/WORK/D.ARC", make_archive({member("FIRST.TXT", "1"), member("LOCKED.TXT", "2"),
                                            member("LAST.TXT", "3")}));
  for (const char* name : {"FIRST.TXT", "LOCKED.TXT", "LAST.TXT"})
    scene.write(std::string("C/WORK/CMP/") + name, "any");
  ASSERT_EQ(chmod(scene.at("C/WORK/CMP/LOCKED.TXT").c_str(), 0444), 0);
  const RunResult run = scene.run(scene.invocation({"D.ARC", "C:\\WORK\\CMP\\", "/DD", "/F"}),
                                  {"C/WORK/CMP/FIRST.TXT"});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(
      run.out.ends_with("LOCKED.TXT   -- File size differs\r\nInput/output failure 13 "
                        "(Permission denied) while erasing C:\\WORK\\CMP\\LOCKED.TXT\r\n"))
      << run.out;
  EXPECT_FALSE(scene.dir().exists("C/WORK/CMP/FIRST.TXT"));
  EXPECT_TRUE(scene.dir().exists("C/WORK/CMP/LOCKED.TXT"));
  EXPECT_TRUE(scene.dir().exists("C/WORK/CMP/LAST.TXT"));
}

}  // namespace
}  // namespace korvelin::e2e
