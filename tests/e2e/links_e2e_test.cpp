// Symbolic links planted by another user, end to end: as the archive, a folder on the template's
// path, the comparison folder or the output folder. Such a link is followed only when its owner
// is this user or root, or owns what it leads to; otherwise nothing outside the drive is read or
// changed, and standard error names the link. The other user is uid 65534, given the links and
// files with lchown, which needs root.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::make_archive;
using fixture::member;

constexpr uid_t kOther = 65534;

const std::string kPrivate =
    make_archive({member("PRIVATE.TXT", "root's own"), member("B.TXT", "b")});
const std::string kJunk(40, 'j');  // after the end marker, so that /A would cut it

// Every file below `root` with its bytes, and every folder: what the runs must leave alone.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    tree[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
  }
  return tree;
}

void give_to(const std::string& path, uid_t owner) {
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// Where the link stands and what each job is given, the link's place used as the job uses it.
struct Row {
  const char* what;
  std::string link;  // in the drive
  bool folder;       // the link leads to a folder
  std::vector<std::vector<std::string>> jobs;
  int refused_status;        // the status of a run that does not follow the link
  std::string refused_text;  // what such a run writes besides the note (out and err)
};

const std::vector<Row>& rows() {
  // Every job, on the archives that the template names.
  const std::vector<std::vector<std::string>> every_job = {
      {"C:\\F\\*.ARC", "/L"},
      {"C:\\F\\*.ARC", "/A"},
      {"C:\\F\\*.ARC", "C:\\OUT\\", "/P"},
      {"C:\\F\\*.ARC", "C:\\OUT\\", "/I"},
      {"C:\\F\\*.ARC", "C:\\CMP\\", "/DD", "/F"},
      {"C:\\F\\*.ARC", "C:\\CMP\\", "/DA", "/F"}};
  static const std::vector<Row> table = {
      {"archive", "F/EVIL.ARC", false, every_job, 1,
       "Error -- cannot open input file C:\\F\\EVIL.ARC"},
      {"template folder", "F", true, every_job, 0, "No ARC file matches C:\\F\\*.ARC"},
      {"comparison folder",
       "CMP",
       true,
       {{"C:\\A.ARC", "C:\\CMP\\", "/DD", "/F"}, {"C:\\A.ARC", "C:\\CMP\\", "/DA", "/F"}},
       0,
       "korvelin: directory C:\\CMP\\ does not exist"},
      {"output folder",
       "OUT",
       true,
       {{"C:\\A.ARC", "C:\\OUT\\", "/P"}, {"C:\\A.ARC", "C:\\OUT\\", "/I"}},
       1,
       "Error -- cannot open output file C:\\OUT\\"},
  };
  return table;
}

// Who owns the link and what it leads to.
enum class Target { roots_outside, the_users_own, link_of_root };

// One drive and one place outside it, a 0700 folder of root's: PRIV/ with a 0600 archive
// (with junk after it) and the files named like its members.
struct Scene {
  TempDir drive;
  TempDir outside;

  Scene(const Row& row, Target target) {
    drive.write("A.ARC", kPrivate);
    drive.make_directory("F");
    drive.make_directory("OUT");
    drive.make_directory("CMP");
    const std::string priv = outside.make_directory("PRIV");
    ::chmod(priv.c_str(), 0700);
    const std::string archive = outside.write("PRIV/SECRET.ARC", kPrivate + kJunk);
    ::chmod(archive.c_str(), 0600);
    outside.write("PRIV/PRIVATE.TXT", "root's own");
    outside.write("PRIV/B.TXT", "b");
    const std::string at = drive.at(row.link);
    fs::remove_all(at);
    fs::create_symlink(row.folder ? priv : archive, at);
    if (target != Target::link_of_root) give_to(at, kOther);
    if (target == Target::the_users_own) give_to(row.folder ? priv : archive, kOther);
  }
};

TEST(LinksEndToEnd, ALinkOfAnotherUserIsFollowedOnlyToWhatThatUserOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links and files to uid 65534";
  for (const Row& row : rows()) {
    for (const Target target :
         {Target::roots_outside, Target::the_users_own, Target::link_of_root}) {
      for (const std::vector<std::string>& words : row.jobs) {
        SCOPED_TRACE(std::string(row.what) + ", target " +
                     std::to_string(static_cast<int>(target)) + ", " + words.back());
        Scene scene(row, target);
        const std::map<std::string, std::string> before = tree_of(scene.outside.path());
        const RunResult run = run_korvelin(scene.drive.invocation(words));
        const std::string dos_link =
            "C:\\" + std::string(row.link == "F/EVIL.ARC" ? "F\\EVIL.ARC" : row.link);
        const std::string note = "korvelin: " + dos_link + " is a link of user nobody to a " +
                                 (row.folder ? "folder" : "file") + " of root; not followed\n";
        if (target == Target::roots_outside) {
          EXPECT_EQ(run.status, row.refused_status) << run.out << run.err;
          EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
          EXPECT_NE((run.out + run.err).find(row.refused_text), std::string::npos)
              << run.out << run.err;
          EXPECT_EQ(run.out.find("PRIVATE.TXT  SECRET.ARC"), std::string::npos) << run.out;
          EXPECT_EQ(tree_of(scene.outside.path()), before);
          EXPECT_TRUE(fs::is_empty(scene.drive.at("OUT")) || row.link == "OUT");
        } else {
          EXPECT_EQ(run.status, 0) << run.out << run.err;
          EXPECT_EQ(run.err.find("not followed"), std::string::npos) << run.err;
        }
      }
    }
  }
}

// The listing shows a regular file; while the run waits at a question about the archive before
// it, another user puts a link of their own to root's archive in its place. The open of that
// name meets the same rule: nothing of root's archive is read.
TEST(LinksEndToEnd, ALinkSwappedInAfterTheListingMeetsTheSameRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links and files to uid 65534";
  TempDir drive;
  TempDir outside;
  drive.write("F/A.ARC", make_archive({member("X.TXT", "x")}));
  drive.write("F/EVIL.ARC", make_archive({member("HARMLESS.TXT", "h")}));
  drive.write("CMP/X.TXT", "x");
  const std::string priv = outside.make_directory("PRIV");
  ::chmod(priv.c_str(), 0700);
  const std::string archive = outside.write("PRIV/SECRET.ARC", kPrivate);
  ::chmod(archive.c_str(), 0600);
  outside.write("PRIV/PRIVATE.TXT", "root's own");
  const std::vector<Keystrokes> script = {{.after = "(Y or N) ", .keys = "n", .when_seen = [&] {
                                             const std::string evil = drive.at("F/EVIL.ARC");
                                             fs::remove(evil);
                                             fs::create_symlink(archive, evil);
                                             give_to(evil, kOther);
                                           }}};
  RunSpec invocation = drive.invocation({"C:\\F\\*.ARC", "C:\\CMP\\", "/DD", "/V"});
  invocation.env.emplace_back("LC_ALL", "C.UTF-8");
  const TerminalResult run = run_on_terminal(invocation, script);
  EXPECT_EQ(run.steps_done, 1);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("Error -- cannot open input file C:\\F\\EVIL.ARC"), std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find("korvelin: C:\\F\\EVIL.ARC is a link of user nobody to a file of "
                            "root; not followed"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(run.screen.find("PRIVATE.TXT"), std::string::npos) << run.screen;
  EXPECT_EQ(outside.read("PRIV/PRIVATE.TXT"), "root's own");
  EXPECT_EQ(outside.read("PRIV/SECRET.ARC"), kPrivate);
}

}  // namespace
}  // namespace korvelin::e2e
