// Archives that the process may read but not write, end to end: a file without write permission,
// a file of another user, and a file on a read-only mount. Every job that only reads the archive
// gives what it gives on a writable copy; the trim and the rewrite are refused and change nothing.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"
#include "unit/report_text.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::make_archive;
using fixture::member;

// The user that the run of another user's archive runs as (nobody).
constexpr unsigned kOtherUser = 65534;

// The archive, with bytes after its end that a trim would cut, a directory to compare it with
// (one member's name taken by a file of other bytes) and an empty directory for outputs.
void lay_out(const TempDir& dir) {
  dir.write("ARCS/A.ARC",
            make_archive({member("ONE.TXT", std::string(700, '1')),
                          member("TWO.TXT", std::string(900, '2')), member("THREE.TXT", "3")},
                         true, "trailing bytes"));
  dir.write("CMP/TWO.TXT", "other bytes");
  dir.write("CMP/THREE.TXT", "3");
  dir.make_directory("OUT");
}

// Every file below `dir` with its bytes and permission bits.
std::map<std::string, std::string> tree_of(const TempDir& dir) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string relative = fs::relative(entry.path(), dir.path()).string();
    const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
    tree[relative] =
        std::to_string(mode) + ":" + (entry.is_regular_file() ? read_file(entry.path()) : "");
  }
  return tree;
}

// How one kind of unwritable archive is made, and how a run reaches it.
struct UnwritableKind {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::function<RunSpec(const TempDir&, std::vector<std::string>)> call;
  bool needs_mount = false;
};

RunSpec plain(const TempDir& dir, std::vector<std::string> args) {
  return dir.invocation(std::move(args));
}

// The run in a mount namespace of its own, where ARCS is bound onto itself read-only: nothing
// outlives the run, whatever becomes of the test.
RunSpec in_read_only_mount(const TempDir& dir, std::vector<std::string> args) {
  RunSpec call = dir.invocation({});
  call.program = "/usr/bin/unshare";
  const std::string script =
      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
  call.args = {"-m", "sh", "-c", script, "sh", dir.at("ARCS"), KORVELIN_BINARY};
  call.args.insert(call.args.end(), args.begin(), args.end());
  return call;
}

// Whether this machine lets a test bind a directory read-only in a namespace of its own.
bool read_only_mounts_work() {
  TempDir probe;
  probe.make_directory("ARCS");
  RunSpec call = in_read_only_mount(probe, {});
  call.args.back() = "/bin/true";
  return run_korvelin(call).status == 0;
}

RunSpec as_other_user(const TempDir& dir, std::vector<std::string> args) {
  RunSpec call = dir.invocation({});
  call.program = "/usr/bin/setpriv";
  const std::string id = std::to_string(kOtherUser);
  call.args = {"--reuid=" + id, "--regid=" + id, "--clear-groups", KORVELIN_BINARY};
  call.args.insert(call.args.end(), args.begin(), args.end());
  return call;
}

// The archive stays root's, readable by all; the directories the jobs write in are the user's.
void give_to_other_user(const TempDir& dir) {
  for (const std::string& path : {dir.path(), dir.at("ARCS")}) {
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  ASSERT_EQ(chmod(dir.at("ARCS/A.ARC").c_str(), 0644), 0);
  for (const char* directory : {"CMP", "OUT"}) {
    ASSERT_EQ(chown(dir.at(directory).c_str(), kOtherUser, kOtherUser), 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.at(directory))) {
      ASSERT_EQ(chown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
    }
  }
}

const std::vector<std::vector<std::string>> kReadingRuns = {
    {"ARCS\\A.ARC", "/L"},           {"ARCS\\A.ARC", "/,"},
    {"ARCS\\A.ARC", "/A", "/T"},     {"ARCS\\A.ARC", "OUT\\", "/P1"},
    {"ARCS\\A.ARC", "OUT\\", "/I"},  {"ARCS\\A.ARC", "CMP\\", "/DA", "/T"},
    {"ARCS\\A.ARC", "CMP\\", "/DD"},
};

const std::vector<std::vector<std::string>> kChangingRuns = {
    {"ARCS\\A.ARC", "/A"},
    {"ARCS\\A.ARC", "/A", "/L"},
    {"ARCS\\A.ARC", "CMP\\", "/DA"},
    {"ARCS\\A.ARC", "CMP\\", "/DA", "/F"},
};

std::string args_text(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

TEST(ReadOnlyArchiveEndToEnd, IsReadByEveryJobThatDoesNotChangeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the archive to another user";
  const UnwritableKind setups[] = {
      {"mode 0444",
       [](const TempDir& dir) { ASSERT_EQ(chmod(dir.at("ARCS/A.ARC").c_str(), 0444), 0); }, plain},
      {"another user's", give_to_other_user, as_other_user},
      {"on a read-only mount", [](const TempDir&) {}, in_read_only_mount, true},
  };
  const bool mounts = read_only_mounts_work();
  for (const UnwritableKind& setup : setups) {
    SCOPED_TRACE(setup.name);
    if (setup.needs_mount && !mounts) {
      std::cout << "[  SKIPPED ] " << setup.name
                << ": this machine does not let a test mount a directory read-only\n";
      continue;
    }
    TempDir reference;
    TempDir dir;
    lay_out(reference);
    lay_out(dir);
    setup.prepare(dir);
    for (const std::vector<std::string>& args : kReadingRuns) {
      SCOPED_TRACE(args_text(args));
      const RunResult expected = run_korvelin(reference.invocation(args));
      const RunResult run = run_korvelin(setup.call(dir, args));
      EXPECT_EQ(run.status, expected.status);
      EXPECT_EQ(run.out, expected.out);
      EXPECT_EQ(run.err, expected.err);
    }
    // Outputs and erasures alike, the archive left as it was.
    std::map<std::string, std::string> left = tree_of(dir);
    std::map<std::string, std::string> wanted = tree_of(reference);
    left.erase("ARCS/A.ARC");
    wanted.erase("ARCS/A.ARC");
    EXPECT_EQ(left, wanted);

    const std::map<std::string, std::string> before = tree_of(dir);
    for (const std::vector<std::string>& args : kChangingRuns) {
      SCOPED_TRACE(args_text(args));
      const RunResult run = run_korvelin(setup.call(dir, args));
      EXPECT_EQ(run.status, 1);
      const std::string message = "Error -- cannot open input file C:\\ARCS\\A.ARC";
      EXPECT_EQ(run.out, fixture::fatal_report(message));
      EXPECT_EQ(run.err, message + "\r\nkorvelin: while reading C:\\ARCS\\A.ARC (" +
                             dir.at("ARCS/A.ARC") + ")\n");
      EXPECT_EQ(tree_of(dir), before);
    }
  }
}

}  // namespace
}  // namespace korvelin::e2e
