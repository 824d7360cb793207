// A drive mapped to a host directory whose path is longer than the host takes in one call
// (PATH_MAX, 4,096 bytes): every job still finds, reads, writes, erases and replaces there.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::make_archive;
using fixture::member;

// Removes the entry `name` of the open directory `at`, and all it holds.
void remove_tree_at(int at, const char* name) {
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlinkat(at, name, 0);
    return;
  }
  DIR* listing = fdopendir(fd);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  for (const std::string& child : names) remove_tree_at(dirfd(listing), child.c_str());
  closedir(listing);
  unlinkat(at, name, AT_REMOVEDIR);
}

// Directories of 250-byte names nested below a temporary directory, each made below the one
// before, until the innermost one's path is longer than PATH_MAX; removed the same way.
class DeepTree {
 public:
  DeepTree() {
    const std::string name(250, 'd');
    int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path_ = dir_.path();
    while (path_.size() <= PATH_MAX + 100) {
      mkdirat(fd, name.c_str(), 0755);
      const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = inner;
      path_ += "/" + name;
    }
    inner_ = fd;
  }
  ~DeepTree() {
    close(inner_);
    const int top = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    remove_tree_at(top, std::string(250, 'd').c_str());
    close(top);
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  void make_directory(const char* name) const { mkdirat(inner_, name, 0755); }
  void write(const char* name, const std::string& bytes) const {
    const int fd = openat(inner_, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  [[nodiscard]] std::string read(const char* name) const {
    const int fd = openat(inner_, name, O_RDONLY | O_CLOEXEC);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0) close(fd);
    return bytes;
  }
  [[nodiscard]] bool exists(const char* name) const {
    struct stat st {};
    return fstatat(inner_, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  // The program's run with drive D: mapped to the innermost directory.
  [[nodiscard]] RunResult run(std::vector<std::string> args) const {
    RunSpec invocation = dir_.invocation(std::move(args));
    invocation.env.emplace_back("KORVELIN_DRIVE_D", path_);
    invocation.env.emplace_back("TZ", "UTC");
    return run_korvelin(invocation);
  }

 private:
  TempDir dir_;
  std::string path_;
  int inner_ = -1;
};

TEST(DeepDrive, EveryJobWorksOnADriveDeeperThanTheHostsPathLimit) {
  const DeepTree tree;
  ASSERT_GT(tree.path().size(), static_cast<size_t>(PATH_MAX));
  const std::string one = make_archive({member("ONE.TXT", "one")});
  const std::string both = make_archive({member("ONE.TXT", "one"), member("TWO.TXT", "two")});
  tree.write("A.ARC", both + std::string(40, 'j'));
  tree.make_directory("SUB");
  tree.write("SUB/B.ARC", one);
  tree.make_directory("OUT");
  tree.make_directory("DOCS");
  tree.write("DOCS/one.txt", "one");
  tree.make_directory("TWOS");
  tree.write("TWOS/two.txt", "two");

  RunResult run = tree.run({"D:\\*.ARC", "/L/S"});
  EXPECT_NE(run.out.find("TWO.TXT      A.ARC "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ONE.TXT      B.ARC "), std::string::npos) << run.out;

  run = tree.run({"D:\\A.ARC", "/A"});
  EXPECT_NE(run.out.find("    40 non-ARC bytes trimmed from: D:\\A.ARC"), std::string::npos)
      << run.out;
  EXPECT_EQ(tree.read("A.ARC"), both);

  run = tree.run({"D:\\A.ARC", "D:\\OUT\\", "/P1"});
  EXPECT_EQ(tree.read("OUT/T~01~001.ARC"), both) << run.out;

  run = tree.run({"D:\\A.ARC", "D:\\DOCS\\", "/DD/F"});
  EXPECT_FALSE(tree.exists("DOCS/one.txt")) << run.out;

  run = tree.run({"D:\\A.ARC", "D:\\TWOS\\", "/DA/F"});
  EXPECT_EQ(tree.read("A.ARC"), one) << run.out;
  EXPECT_TRUE(tree.exists("TWOS/two.txt"));
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace korvelin::e2e
