/*
 * Checks how a path is walked through symbolic links when the owner of each link decides whether
 * it may be followed. The fixture builds a fresh folder tree for each test and holds a descriptor
 * on its top, from which the relative paths start. The tests then cover links of the running user,
 * links handed to another uid, and the search for the folder and name where a link ends. The
 * ownership test needs root and is skipped otherwise.
 */
#include "host/posix/trusted_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace korvelin {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

// A folder of the test's own: REAL/FILE, and links to it in several ways.
class TrustedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvelin-links-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so `pattern` holds the real path only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "REAL");
    std::ofstream(root_ / "REAL" / "FILE") << "bytes";
    fs::create_symlink("REAL/FILE", root_ / "DIRECT");
    fs::create_symlink("DIRECT", root_ / "CHAIN");
    fs::create_symlink(root_ / "REAL", root_ / "ABSOLUTE");
    fs::create_directory(root_ / "SUB");
    // The target is resolved from SUB, where the link lies, so ".." leads to the top and "." stays
    // in REAL.
    fs::create_symlink("../REAL/./FILE", root_ / "SUB" / "UP");
    fs::create_symlink("LOOP2", root_ / "LOOP1");
    fs::create_symlink("LOOP1", root_ / "LOOP2");
    folder_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
  }
  void TearDown() override {
    close(folder_);
    fs::remove_all(root_);
  }

  // Walks `path`; the error, and what it reached when there is none.
  int walk(const std::string& path, struct stat& seen, std::optional<LinkRefusal>& refused,
           bool follow_last = true) const {
    int fd = -1;
    const int error = walk_trusted(folder_, path, follow_last, fd, seen, refused);
    if (fd >= 0) close(fd);
    return error;
  }

  fs::path root_;
  int folder_ = -1;
};

TEST_F(TrustedLinks, FollowsTheLinksOfThisUserToWhatTheyLeadTo) {
  struct stat file {};
  ASSERT_EQ(stat((root_ / "REAL" / "FILE").c_str(), &file), 0);
  for (const std::string path : {"DIRECT", "CHAIN", "SUB/UP", "ABSOLUTE/FILE", "SUB/../CHAIN"}) {
    SCOPED_TRACE(path);
    struct stat seen {};
    std::optional<LinkRefusal> refused;
    ASSERT_EQ(walk(path, seen, refused), 0);
    EXPECT_EQ(seen.st_ino, file.st_ino);
    EXPECT_FALSE(refused);
  }
  struct stat seen {};
  std::optional<LinkRefusal> refused;
  // A loop and a refusal both answer ELOOP; only `refused` tells them apart, and it stays empty
  // here.
  EXPECT_EQ(walk("LOOP1", seen, refused), ELOOP);
  EXPECT_FALSE(refused);
  EXPECT_EQ(walk("DIRECT", seen, refused, false), 0);
  EXPECT_TRUE(S_ISLNK(seen.st_mode));
  // DIRECT ends at a regular file, so a further component has no folder to be looked up in.
  EXPECT_EQ(walk("DIRECT/FILE", seen, refused), ENOTDIR);
}

// The rule: another user's link leads only to what that user owns. A refusal inside what a
// trusted link leads to names the link met on the way.
TEST_F(TrustedLinks, AnotherUsersLinkLeadsOnlyToWhatThatUserOwns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links to uid 65534";
  // lchown changes the link itself; chown would follow it and give away REAL/FILE, which must stay
  // root's for the refusal.
  ASSERT_EQ(lchown((root_ / "DIRECT").c_str(), kOther, kOther), 0);
  ASSERT_EQ(lchown((root_ / "ABSOLUTE").c_str(), kOther, kOther), 0);
  struct stat seen {};
  std::optional<LinkRefusal> refused;
  EXPECT_EQ(walk("DIRECT", seen, refused), ELOOP);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path, "DIRECT");
  EXPECT_EQ(refused->link_owner, kOther);
  EXPECT_EQ(refused->target_owner, 0U);
  EXPECT_FALSE(refused->target_folder);
  EXPECT_EQ(walk("CHAIN", seen, refused), ELOOP);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path, "CHAIN");
  EXPECT_EQ(walk("ABSOLUTE/FILE", seen, refused), ELOOP);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path, "ABSOLUTE");
  EXPECT_TRUE(refused->target_folder);
  int fd = -1;
  EXPECT_EQ(open_trusted_folder(folder_, (root_ / "ABSOLUTE").string(), fd, refused), ELOOP);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path, (root_ / "ABSOLUTE").string());
  // Once the file is theirs too, the link leads there.
  ASSERT_EQ(lchown((root_ / "REAL" / "FILE").c_str(), kOther, kOther), 0);
  // CHAIN is root's, DIRECT and FILE are now both uid 65534's, so each step passes although the
  // folder REAL is still root's. `refused` held the previous refusal and must come back empty.
  EXPECT_EQ(walk("CHAIN", seen, refused), 0);
  EXPECT_FALSE(refused);
}

TEST_F(TrustedLinks, FindsTheFolderAndNameThatALinkLeadsTo) {
  int folder = -1;
  std::string name;
  std::optional<LinkRefusal> refused;
  const int sub = open((root_ / "SUB").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(find_link_target_place(sub, "UP", folder, name, refused), 0);
  close(sub);
  EXPECT_EQ(name, "FILE");
  struct stat place {};
  struct stat real {};
  ASSERT_EQ(fstat(folder, &place), 0);
  ASSERT_EQ(stat((root_ / "REAL").c_str(), &real), 0);
  EXPECT_EQ(place.st_ino, real.st_ino);
  close(folder);
  // Two links are followed here, CHAIN to DIRECT to REAL/FILE, so the name is that of the final
  // file, not DIRECT. The caller closes each `folder` it receives, hence the close before this
  // reuse.
  ASSERT_EQ(find_link_target_place(folder_, "CHAIN", folder, name, refused), 0);
  EXPECT_EQ(name, "FILE");
  close(folder);
}

}  // namespace
}  // namespace korvelin
