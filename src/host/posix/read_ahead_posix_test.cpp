#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/posix/host_files.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/read_ahead_opener.h"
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
  const Case cases[] =
      {
          {"a.arc", true, {"open a.arc"}}, {"a.arc", false, {"open a.arc"}},
          {"pipe.arc", false, {}},         {"topipe.arc", false, {}},
          {"topipe.arc", true, {}},        {"toa.arc", false, {}},
          {"toa.arc", true, {}},           {"dir.arc", false, {}},
          {"missing.arc", false, {}},      {"missing.arc", true, {}},
          {"pipe.arc", true, {}},  // replaced since it was listed: never opened
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.listed_regular ? " listed regular" : ""));
    static_cast<void>(warm_file({host(c.name), c.listed_regular}));
    EXPECT_EQ(events(), c.expected);
  }
  // Read from the first time on, as the block was missing or not; a second time it is there.
  EXPECT_TRUE(warm_file({host("a.arc"), true}));
}

// A FIFO that takes an archive's name after the search found a regular file is never opened:
// not by the program's open of either kind, nor by an open ahead, nor by the contents check.
TEST_F(ReadAheadTest, AFifoSwappedInAfterTheSearchIsNeverOpened) {
  PosixFileSystem fs;
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\A.ARC", 0, found), 0);
  ASSERT_EQ(found.size(), 1u);
  fs::rename(root_ / "pipe.arc", root_ / "a.arc");
  (void)events();
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("C:\\A.ARC", file), 0);
  EXPECT_NE(fs.open_read_only("C:\\A.ARC", file), 0);
  ASSERT_EQ(fs.search("C:\\*.ARC", 0, found), 0);
  fs::rename(root_ / "a.arc", root_ / "b.arc");
  ASSERT_EQ(mkfifo((root_ / "a.arc").c_str(), 0644), 0);
  (void)events();
  EXPECT_NE(fs.open_read_only("C:\\A.ARC", file), 0);
  EXPECT_NE(fs.open("C:\\A.ARC", file), 0);
  OpenedAhead opened;
  EXPECT_NE(open_ahead(host("a.arc"), 4096, opened), 0);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(events(), Events{});
}

// The file system hands on what the listing shows as a regular file, by its host name, and
// nothing else, also for a pattern. A single file is opened ahead as the program's own open of a
// run that writes nothing opens it, for reading only: nothing else happens to it, not even the
// close of a descriptor that could write.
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
  EXPECT_EQ(events(), Events{});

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

// The bytes of a file `size` long whose every byte tells its place.
std::string numbered_bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

std::string read_all(File& file, int64_t position, size_t size) {
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_EQ(file.read_at(position, std::span(reinterpret_cast<uint8_t*>(bytes.data()), size), got),
            0);
  bytes.resize(got);
  return bytes;
}

// The open of a path that was opened ahead takes that open file: it names the file that was
// there when the thread opened it (here removed since), and gives the same size, identity and
// bytes as an open of its own, from the block read ahead and past it from the file.
TEST_F(ReadAheadTest, TheOpenTakesTheFileOpenedAhead) {
  const std::string content = numbered_bytes(20000);
  std::ofstream(root_ / "big.arc", std::ios::binary) << content;
  // Opened ahead as the program's own open of a run that writes nothing opens it: for reading.
  fs::permissions(root_ / "big.arc", fs::perms::owner_read | fs::perms::group_read);
  struct stat before {};
  ASSERT_EQ(stat(host("big.arc").c_str(), &before), 0);
  static_cast<void>(events());
  PosixFileSystem fs;
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
  fs.read_ahead("C:\\BIG.ARC");
  ASSERT_EQ(events(5000), Events{"open big.arc"});
  ASSERT_EQ(unlink(host("big.arc").c_str()), 0);

  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open_read_only("C:\\BIG.ARC", file), 0);
  int64_t size = 0;
  ASSERT_EQ(file->size(size), 0);
  EXPECT_EQ(size, 20000);
  FileId id;
  ASSERT_EQ(file->id(id), 0);
  EXPECT_EQ(id, (FileId{before.st_dev, before.st_ino}));
  const size_t block = ReadAheadOpener::kBlockBytes;
  for (const auto& [position, length] : std::vector<std::pair<int64_t, size_t>>{
           {0, 16384}, {0, 29}, {block - 10, 29}, {block, 100}, {19990, 29}, {20000, 29}}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(read_all(*file, position, length),
              content.substr(std::min<size_t>(position, content.size()), length));
  }
  // The next open of the path is the program's own: the file is gone.
  std::unique_ptr<File> again;
  EXPECT_EQ(fs.open_read_only("C:\\BIG.ARC", again), ENOENT);
}

// What the listing showed as a regular file and is something else now is not opened ahead,
// and the open gives what it gives without the read-ahead. A.ARC, asked for after it, shows when
// the threads have begun it. The same in a folder whose names are all their own DOS names, whose
// names go to the threads without a lookup.
TEST_F(ReadAheadTest, AFileReplacedSinceTheListingIsNotOpenedAhead) {
  struct Case {
    std::string name;
    void (*replace)(const fs::path& file, const fs::path& a, const fs::path& pipe);
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& file, const fs::path&,
                  const fs::path&) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }},
      {"link to a regular file", [](const fs::path& file, const fs::path& a,
                                    const fs::path&) { fs::create_symlink(a.filename(), file); }},
      {"link to a FIFO", [](const fs::path& file, const fs::path&,
                            const fs::path& pipe) { fs::create_symlink(pipe.filename(), file); }},
      {"directory",
       [](const fs::path& file, const fs::path&, const fs::path&) { fs::create_directory(file); }},
      {"removed", [](const fs::path&, const fs::path&, const fs::path&) {}},
  };
  for (const bool own_names : {false, true}) {
    const auto host_name = [&](std::string name) {
      if (!own_names) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      return name;
    };
    if (own_names) {
      // Every entry of the folder its own DOS name: the fixture's names in upper case.
      for (const char* name : {"a.arc", "pipe.arc", "topipe.arc", "toa.arc", "dir.arc"}) {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        fs::rename(root_ / name, root_ / upper);
      }
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(own_names ? "own DOS names, " : "lower-case names, ") + c.name);
      const fs::path file = root_ / host_name("R.ARC");
      std::ofstream(file, std::ios::binary) << "listed";
      PosixFileSystem ahead;
      PosixFileSystem plain;
      std::vector<DirEntry> found;
      ASSERT_EQ(ahead.search("C:\\*.ARC", kAttrAll, found), 0);
      ASSERT_EQ(plain.search("C:\\*.ARC", kAttrAll, found), 0);
      fs::remove(file);
      c.replace(file, root_ / host_name("A.ARC"), root_ / host_name("PIPE.ARC"));
      static_cast<void>(events());
      ahead.read_ahead("C:\\R.ARC");
      ahead.read_ahead("C:\\A.ARC");
      EXPECT_EQ(events(5000), Events{"open " + host_name("A.ARC")});
      EXPECT_EQ(events(100), Events{});

      std::unique_ptr<File> expected;
      std::unique_ptr<File> taken;
      const int plain_result = plain.open_read_only("C:\\R.ARC", expected);
      EXPECT_EQ(ahead.open_read_only("C:\\R.ARC", taken), plain_result);
      if (plain_result == 0) {
        EXPECT_EQ(read_all(*taken, 0, 100), read_all(*expected, 0, 100));
      }
      fs::remove_all(file);
    }
  }
}

// However many files are opened ahead, at most a bounded number is held, and destroying the file
// system closes each, taken or not, also with opens still to begin.
TEST_F(ReadAheadTest, DestroyingTheFileSystemClosesEveryFileOpenedAhead) {
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const std::string last = "F" + std::to_string(ReadAheadOpener::kHeld + 19) + ".ARC";
  for (uint32_t i = 0; i < ReadAheadOpener::kHeld + 20; ++i) {
    std::ofstream(root_ / ("f" + std::to_string(i) + ".arc"), std::ios::binary) << "f";
  }
  {
    // The one descriptor the program keeps for good, its folder of descriptors, is open from
    // its first open of a file on.
    PosixFileSystem fs;
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.open_read_only("C:\\F0.ARC", file), 0);
  }
  const auto before = open_descriptors();
  static_cast<void>(events());
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "all opened" : "opens pending");
    {
      PosixFileSystem fs;
      std::vector<DirEntry> found;
      ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
      for (uint32_t i = 0; i < ReadAheadOpener::kHeld + 20; ++i) {
        fs.read_ahead("C:\\F" + std::to_string(i) + ".ARC");
      }
      if (wait) {
        std::unique_ptr<File> file;
        ASSERT_EQ(fs.open_read_only("C:\\" + last, file), 0);
        EXPECT_EQ(file->close(), 0);
        // The directory kept open, and the files held that were asked for last.
        EXPECT_LE(open_descriptors(), before + 1 + ReadAheadOpener::kHeld);
      }
    }
    EXPECT_EQ(open_descriptors(), before);
    static_cast<void>(events());
  }
}

}  // namespace
}  // namespace korvelin
