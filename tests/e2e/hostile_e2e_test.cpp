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

#include <filesystem>
#include <functional>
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
    if (fs::is_symlink(status)) tree[key] = "link " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status)) tree[key] = "dir " + mode;
    else if (fs::is_regular_file(status)) tree[key] = "file " + mode + " " + read_file(entry.path());
    else tree[key] = "special";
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

constexpr int kTimeLimit = 5;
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
  void write(std::string_view relative, std::string_view bytes) const { dir_.write(relative, bytes); }

  [[nodiscard]] RunSpec spec(std::vector<std::string> args) const {
    RunSpec spec;
    spec.args = std::move(args);
    spec.cwd = dir_.at("C/WORK");
    spec.env = {{"KORVELIN_DRIVE_C", dir_.at("C")}, {"KORVELIN_LABEL_C", "HOSTILE"},
                {"TZ", "UTC"}};
    spec.timeout_seconds = kTimeLimit;
    return spec;
  }

  // Runs the program and checks what holds for every case: it ended by itself, with a clear
  // last word, and changed nothing but paths under `allowed` (relative to the temporary
  // directory; "C/WORK/OUT/" allows everything under OUT).
  RunResult run(const RunSpec& spec, const std::vector<std::string>& allowed) const {
    const Tree before = read_tree(dir_.path());
    RunResult result = run_korvelin(spec);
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
      {"size pointing backwards", kTwoBytes + lying_member("B.TXT", -60) + kEnd, limit,
       limit, 0},
      {"size pointing at its own header", kTwoBytes + lying_member("B.TXT", -29) + kEnd,
       limit, limit, 0},
      {"size pointing past the end", kTwoBytes + lying_member("B.TXT", 100000, "bb") + kEnd,
       "100,029", "Input/output failure 100 (short read)", 0},
      {"size pointing before the start", kTwoBytes + lying_member("B.TXT", INT32_MIN) + kEnd,
       "-2147,483,619", ok, 0},
      {"stored length of 2^31 - 1", lying_member("B.TXT", INT32_MAX - 29, "bb") + kEnd,
       "2147,483,647", "Input/output failure 100 (short read)", 0},
      {"1,025 members of size 0", zeros + kEnd, limit, limit, 0},
      {"truncated last header", kTwoBytes + lying_member("B.TXT", 3).substr(0, 20), "A.TXT",
       ok, 0},
      {"zero-length file", "", ok, "will be 0, totalling 0 bytes", 0},
      {"1 MB of 0x1A bytes", std::string(1 << 20, '\x1A'), "437,918,234",
       "Input/output failure 100 (short read)", 0},
      {"end marker and 26 bytes", kTwoBytes + kEnd + std::string(26, 'q'), "A.TXT", ok,
       0},
      {"end marker and 27 bytes", kTwoBytes + kEnd + std::string(27, 'q'), "A.TXT", ok,
       33},
      {"end marker and 100,000 bytes", kTwoBytes + kEnd + std::string(100000, 'q'), "A.TXT",
       ok, 33},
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
    const RunResult listing = scene.run(scene.spec({"BAD.ARC", "/L"}), {});
    EXPECT_NE(listing.out.find(row.listing), std::string::npos) << listing.out;
    const RunResult part = scene.run(scene.spec({"BAD.ARC", "C:\\WORK\\OUT\\", "/P"}),
                                     {"C/WORK/OUT/"});
    EXPECT_NE(part.out.find(row.partition), std::string::npos) << part.out;
    (void)scene.run(scene.spec({"BAD.ARC", "C:\\WORK\\OUT\\", "/I"}), {"C/WORK/OUT/"});
    (void)scene.run(scene.spec({"BAD.ARC", "/,", "/P", "/T"}), {});
    (void)scene.run(scene.spec({"BAD.ARC", "/A"}), {"C/WORK/BAD.ARC"});
    EXPECT_EQ(scene.dir().read("C/WORK/BAD.ARC"), row.bytes.substr(0, row.trimmed_length));
  }
}

}  // namespace
}  // namespace korvelin::e2e
