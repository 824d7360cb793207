#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/read_ahead_pool.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// A directory mapped as drive C: that holds a regular archive, a FIFO, links to both and a
// directory, all with names that match *.ARC, watched for what is done to its entries.
class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvelin-ra-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    setenv("KORVELIN_DRIVE_C", root_.c_str(), 1);
    std::ofstream(root_ / "a.arc", std::ios::binary) << std::string(5000, 'a');
    ASSERT_EQ(mkfifo((root_ / "pipe.arc").c_str(), 0644), 0);
    fs::create_symlink("pipe.arc", root_ / "topipe.arc");
    fs::create_symlink("a.arc", root_ / "toa.arc");
    fs::create_directory(root_ / "dir.arc");
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(inotify_add_watch(watch_, root_.c_str(),
                                IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                    IN_MOVE | IN_ATTRIB),
              0);
  }
  void TearDown() override {
    close(watch_);
    fs::remove_all(root_);
  }

  std::string host(const std::string& name) const { return (root_ / name).string(); }

  // What happened to the entries since the last call: "open a.arc", "close a.arc" (of a
  // descriptor that could write), "change a.arc" (the directory's own events left out). Waits up
  // to `wait_ms` for the first.
  std::vector<std::string> events(int wait_ms = 0) const {
    std::vector<std::string> seen;
    for (int waited = 0;; waited += 10) {
      alignas(inotify_event) char buffer[4096];
      for (ssize_t got; (got = read(watch_, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          const std::string name = event->len > 0 ? event->name : "";
          const char* what = (event->mask & IN_OPEN) != 0          ? "open "
                             : (event->mask & IN_CLOSE_WRITE) != 0 ? "close "
                                                                   : "change ";
          if (!name.empty()) seen.push_back(what + name);
          p += sizeof(inotify_event) + event->len;
        }
      }
      if (!seen.empty() || waited >= wait_ms) return seen;
      pollfd ready{watch_, POLLIN, 0};
      static_cast<void>(poll(&ready, 1, 10));
    }
  }

  fs::path root_;
  int watch_ = -1;
};

using Events = std::vector<std::string>;

// Opening a FIFO could block and opening a device could act on it: only a regular file is opened,
// never through a link, and nothing is ever written. A request that vouches for a regular file
// (as the directory read showed it) is still checked after the open, which does not block.
TEST_F(ReadAheadTest, WarmsOnlyRegularFilesAndChangesNothing) {
  struct Case {
    std::string name;
    bool listed_regular;
    Events expected;
  };
  const Case cases[] = {
      {"a.arc", true, {"open a.arc"}},
      {"a.arc", false, {"open a.arc"}},
      {"pipe.arc", false, {}},
      {"topipe.arc", false, {}},
      {"topipe.arc", true, {}},
      {"toa.arc", false, {}},
      {"toa.arc", true, {}},
      {"dir.arc", false, {}},
      {"missing.arc", false, {}},
      {"missing.arc", true, {}},
      {"pipe.arc", true, {"open pipe.arc"}},  // replaced since it was listed: opened, not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.listed_regular ? " listed regular" : ""));
    static_cast<void>(warm_file({host(c.name), c.listed_regular}));
    EXPECT_EQ(events(), c.expected);
  }
  // Read from the first time on, as the block was missing or not; a second time it is there.
  EXPECT_TRUE(warm_file({host("a.arc"), true}));
}

// The file system hands on what the listing shows as a regular file, by its host name, and
// nothing else, also for a pattern. A single file is opened ahead as the program's own open would
// open it (for reading and writing): its close is the only other thing that happens to it.
TEST_F(ReadAheadTest, TheFileSystemWarmsListedRegularFilesOnly) {
  {
    PosixFileSystem fs;
    std::vector<DirEntry> found;
    ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
    ASSERT_EQ(events(), Events{});
    for (const char* path : {"C:\\PIPE.ARC", "C:\\TOPIPE.ARC", "C:\\TOA.ARC", "C:\\DIR.ARC",
                             "C:\\NONE.ARC", "C:\\A.ARC"}) {
      fs.read_ahead(path);
    }
    // The threads take requests in order: once the last is done, the others were begun.
    EXPECT_EQ(events(5000), Events{"open a.arc"});
  }
  EXPECT_EQ(events(), Events{"close a.arc"});

  PosixFileSystem fs;
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
  ASSERT_EQ(events(), Events{});
  fs.read_ahead("C:\\*.ARC");
  EXPECT_EQ(events(5000), Events{"open a.arc"});
}

// Destroying the pool drops what still waits and joins its threads, however much is queued.
TEST_F(ReadAheadTest, ThePoolStopsWithRequestsWaiting) {
  {
    ReadAheadPool pool;
    for (int i = 0; i < 2000; ++i) pool.add({host("none" + std::to_string(i)), false});
    pool.add({host("pipe.arc"), true});
  }
  const Events seen = events();
  for (const std::string& event : seen) EXPECT_EQ(event, "open pipe.arc");
}

}  // namespace
}  // namespace korvelin
