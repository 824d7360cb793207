#include "host/posix/open_regular.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own that holds a regular file, a FIFO, a link to each and a
// directory, watched for opens of its entries.
class OpenRegularTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvelin-open-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::ofstream(root_ / "file", std::ios::binary) << "bytes";
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", root_ / "to-fifo");
    fs::create_symlink("file", root_ / "to-file");
    fs::create_directory(root_ / "dir");
    folder_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(inotify_add_watch(watch_, root_.c_str(), IN_OPEN), 0);
  }
  void TearDown() override {
    close(watch_);
    close(folder_);
    fs::remove_all(root_);
  }

  // The entries opened since the last call.
  std::vector<std::string> opened() const {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0) names.emplace_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

  fs::path root_;
  int folder_ = -1;
  int watch_ = -1;
};

// A folder is its owner's alone when no one but its owner (this process's user, or the
// superuser) may write in it: group and others' write bits, or an access list's mask, let others.
TEST_F(OpenRegularTest, AFolderIsItsOwnersAloneWithoutWriteBitsForOthers) {
  struct Case {
    fs::perms mode;
    FolderWriters expected;
  };
  using P = fs::perms;
  const Case cases[] = {
      {P::owner_all, FolderWriters::owner_only},
      {P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec,
       FolderWriters::owner_only},
      {P::owner_read | P::owner_exec, FolderWriters::owner_only},
      {P::owner_all | P::group_all, FolderWriters::others},
      {P::owner_all | P::others_write | P::others_exec, FolderWriters::others},
      {P::all | P::sticky_bit, FolderWriters::others},  // as /tmp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    fs::permissions(root_, c.mode);
    EXPECT_EQ(folder_writers(folder_), c.expected);
  }
  fs::permissions(root_, P::owner_all);
  const int file = openat(folder_, "file", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(folder_writers(file), FolderWriters::others);  // not a folder
  close(file);
  // Another user's folder is not this user's alone, even with no write bit for others; the
  // superuser can give one away to see it.
  if (geteuid() == 0) {
    ASSERT_EQ(fchown(folder_, 65534, 65534), 0);
    EXPECT_EQ(folder_writers(folder_), FolderWriters::others);
  }
}

// A name that the listing showed as a regular file, in a folder that is its owner's alone, is
// opened at once and what was opened is looked at: what only the owner could have put there
// since, a FIFO or a directory, is refused as it is anywhere else, without blocking, and only
// a regular file is kept. A link is never followed, and an open that follows links or writes
// looks first as in any folder: then the FIFO is never opened.
TEST_F(OpenRegularTest, AfterTheOpenTheCheckRefusesWhatOnlyTheOwnerCouldPutThere) {
  struct Case {
    const char* name;
    int flags;
    bool follow;
    OpenCheck check;
    int expected;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"file", O_RDONLY, false, OpenCheck::after_open, 0, {"file"}},
      {"fifo", O_RDONLY, false, OpenCheck::after_open, EACCES, {"fifo"}},
      {"dir", O_RDONLY, false, OpenCheck::after_open, EISDIR, {"dir"}},
      {"to-fifo", O_RDONLY, false, OpenCheck::after_open, ELOOP, {}},
      {"to-file", O_RDONLY, false, OpenCheck::after_open, ELOOP, {}},
      {"fifo", O_RDONLY, true, OpenCheck::after_open, EACCES, {}},
      {"to-fifo", O_RDONLY, true, OpenCheck::after_open, EACCES, {}},
      {"fifo", O_RDWR, false, OpenCheck::after_open, EACCES, {}},
      {"fifo", O_RDONLY, false, OpenCheck::look_first, EACCES, {}},
      {"file", O_RDONLY, false, OpenCheck::look_first, 0, {"file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow ? ", followed" : "") +
                 ((c.flags & O_ACCMODE) == O_RDWR ? ", for writing" : "") +
                 (c.check == OpenCheck::look_first ? ", looked at first" : ""));
    int fd = -1;
    struct stat seen {};
    const int flags = c.flags | O_NONBLOCK | O_NOCTTY;
    EXPECT_EQ(open_regular(folder_, c.name, flags, c.follow, c.check, fd, seen), c.expected);
    EXPECT_EQ(fd >= 0, c.expected == 0);
    if (fd >= 0) {
      EXPECT_TRUE(S_ISREG(seen.st_mode));
      close(fd);
    }
    EXPECT_EQ(opened(), c.opened);
  }
  EXPECT_EQ(open_check(FolderWriters::owner_only, true), OpenCheck::after_open);
  EXPECT_EQ(open_check(FolderWriters::owner_only, false), OpenCheck::look_first);
  EXPECT_EQ(open_check(FolderWriters::others, true), OpenCheck::look_first);
}

// The open that reads a listed file's start in the same go looks at what it opened by that read:
// a file shorter than the block is taken at the size read without a call more, a longer one is
// looked at by the host; a FIFO, a directory and a link are refused and closed, the FIFO without
// blocking.
TEST_F(OpenRegularTest, TheFirstReadLooksAtWhatWasOpened) {
  std::ofstream(root_ / "long", std::ios::binary) << std::string(20000, 'x');
  std::ofstream(root_ / "dir" / "inner", std::ios::binary) << "inner";
  static_cast<void>(opened());
  struct Case {
    const char* name;
    int expected;
    size_t bytes;
    bool looked;
  };
  const Case cases[] = {
      {"file", 0, 5, false},     {"long", 0, 4096, true},      {"fifo", EACCES, 0, false},
      {"dir", EISDIR, 0, false}, {"to-file", ELOOP, 0, false}, {"none", ENOENT, 0, false},
  };
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block;
    int fd = -1;
    struct stat seen {};
    bool looked = false;
    EXPECT_EQ(open_listed_and_read(folder_, c.name, O_RDONLY, 4096, block, fd, seen, looked),
              c.expected);
    EXPECT_EQ(fd >= 0, c.expected == 0);
    EXPECT_EQ(block.size(), c.bytes);
    EXPECT_EQ(looked, c.looked);
    if (c.looked) {
      EXPECT_EQ(seen.st_size, 20000);
    }
    if (fd >= 0) close(fd);
  }
  // Nothing but a name of the folder, for reading, is opened this way.
  for (const auto& [name, flags] : {std::pair{"dir/inner", O_RDONLY}, std::pair{"file", O_RDWR}}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> block;
    int fd = -1;
    struct stat seen {};
    bool looked = false;
    EXPECT_EQ(open_listed_and_read(folder_, name, flags, 4096, block, fd, seen, looked), EINVAL);
    EXPECT_EQ(fd, -1);
  }
  EXPECT_EQ(opened(), (std::vector<std::string>{"file", "long", "fifo", "dir"}));
  EXPECT_EQ(open_descriptors(), before);  // what was refused was closed
}

}  // namespace
}  // namespace korvelin
