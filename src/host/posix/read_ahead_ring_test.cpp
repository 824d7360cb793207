#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/posix/open_ahead.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/read_ahead.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// A folder of archives of several sizes beside a FIFO that holds data, links and a directory,
// all named as archives, and read ahead as once reads waited for the disk, through the ring
// (KORVELIN_URING=on) or the plain way (off).
class ReadAheadRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvelin-ring-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::path(pattern);
    for (const size_t size : kSizes) {
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
      std::ofstream(root_ / name_of(size), std::ios::binary) << bytes;
    }
    ASSERT_EQ(mkfifo((root_ / "pipe.arc").c_str(), 0644), 0);
    // Held open for reading and writing, which never blocks: what a read would take is there.
    pipe_ = ::open((root_ / "pipe.arc").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe_, 0);
    ASSERT_EQ(::write(pipe_, "data", 4), 4);
    fs::create_symlink("pipe.arc", root_ / "topipe.arc");
    fs::create_symlink(name_of(5000), root_ / "tofile.arc");
    fs::create_directory(root_ / "dir.arc");
  }
  void TearDown() override {
    ::close(pipe_);
    ::unsetenv("KORVELIN_URING");
    fs::remove_all(root_);
  }

  static std::string name_of(size_t size) { return "s" + std::to_string(size) + ".arc"; }
  static std::string dos_name(size_t size) { return "S" + std::to_string(size) + ".ARC"; }
  std::shared_ptr<const SharedFolder> folder() const {
    return open_host_directory(root_.string()).share();
  }
  static int open_descriptors() {
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
  }

  // A file opened ahead told briefly: its size, the bytes of its first block and their hash.
  static std::string told(const OpenedAhead& file) {
    const std::string block(file.first_block.begin(), file.first_block.end());
    return std::to_string(file.size) + ":" + std::to_string(block.size()) + ":" +
           std::to_string(std::hash<std::string>{}(block));
  }
  // What the plain open ahead of each name gives, "-" for nothing.
  std::vector<std::string> opened_plainly() const {
    std::vector<std::string> seen;
    for (const std::string& name : names()) {
      OpenedAhead file;
      bool waited = false;
      const int refused =
          open_ahead(*folder(), name.c_str(), true, ReadAhead::kBlockBytes, file, waited);
      seen.push_back(refused != 0 ? "-" : told(file));
    }
    return seen;
  }
  // What the takes of every name, each asked for as a listed regular file, gave ("-" for none),
  // and whether the ring served them.
  std::vector<std::string> taken(const char* uring, bool& through_ring) const {
    ::setenv("KORVELIN_URING", uring, 1);
    ReadAhead ahead(ReadAhead::kMostThreads);
    const std::shared_ptr<const SharedFolder> shared = folder();
    for (const std::string& name : names()) ahead.open(name, name, shared, true);
    std::vector<std::string> seen;
    for (const std::string& name : names()) {
      AskedFor asked;
      const std::optional<OpenedAhead> file = ahead.take(name, asked);
      seen.push_back(!file ? "-" : told(*file));
    }
    through_ring = ahead.span(ReadAhead::kHeld) == ReadAhead::kRingSpan && ahead.threads() == 0;
    return seen;
  }
  static std::vector<std::string> names() {
    std::vector<std::string> all{"pipe.arc", "topipe.arc", "tofile.arc", "dir.arc", "none.arc"};
    for (const size_t size : kSizes) all.push_back(name_of(size));
    return all;
  }

  static constexpr size_t kSizes[] = {0, 1, ReadAhead::kBlockBytes, 5000};
  fs::path root_;
  int pipe_ = -1;
};

// Through the ring the takes give what the plain open gives, byte for byte: each regular file
// with its size and first block, and nothing for the FIFO, the links, the directory or a missing
// name. The FIFO is never read: its data stays for its reader. Every descriptor is closed.
TEST_F(ReadAheadRingTest, TheRingGivesWhatThePlainOpenGives) {
  const int before = open_descriptors();
  bool ring = false;
  const std::vector<std::string> through = taken("on", ring);
  if (!ring) GTEST_SKIP() << "io_uring is off on this host: only the plain way runs here";
  const std::vector<std::string> plain = opened_plainly();
  EXPECT_EQ(through, plain);
  ASSERT_EQ(plain.size(), names().size());
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(plain[i], "-") << names()[i];
  EXPECT_TRUE(plain[5].starts_with("0:0:"));
  EXPECT_TRUE(plain[8].starts_with("5000:2048:"));
  char data[8] = {};
  EXPECT_EQ(::read(pipe_, data, sizeof data), 4);
  EXPECT_EQ(open_descriptors(), before);
}

// The ring is not used where it is off (KORVELIN_URING=off, as on a host without io_uring), nor
// in a folder that others may write, where what stands at a name is looked at before it is
// opened: the threads serve the requests there, and the FIFO keeps its data.
TEST_F(ReadAheadRingTest, ThePlainWayWhereTheRingIsOffOrTheFolderShared) {
  bool ring = true;
  static_cast<void>(taken("off", ring));
  EXPECT_FALSE(ring);
  fs::permissions(root_, fs::perms::all);
  ring = true;
  static_cast<void>(taken("on", ring));
  EXPECT_FALSE(ring);
  char data[8] = {};
  EXPECT_EQ(::read(pipe_, data, sizeof data), 4);
}

// The program's opens through the file system, each archive asked for ahead first as a listing
// asks, give the same bytes with the ring as without, past the block read ahead too; the closes
// of the files taken go through the ring.
TEST_F(ReadAheadRingTest, TheFileSystemReadsTheSameBytesEitherWay) {
  ::setenv("KORVELIN_DRIVE_C", root_.c_str(), 1);
  const int before = open_descriptors();
  std::map<std::string, std::vector<std::string>> read;
  bool ring = false;
  for (const char* uring : {"off", "on"}) {
    ::setenv("KORVELIN_URING", uring, 1);
    PosixFileSystem fs(ReadAhead::kMostThreads);
    std::vector<DirEntry> found;
    ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
    for (int round = 0; round < 3; ++round) {
      for (const size_t size : kSizes) fs.read_ahead("C:\\" + dos_name(size), kAttrArchive);
      for (const size_t size : kSizes) {
        std::unique_ptr<File> file;
        ASSERT_EQ(fs.open_read_only("C:\\" + dos_name(size), file), 0);
        std::string bytes(size + 10, '\0');
        size_t got = 0;
        ASSERT_EQ(file->read_at(
                      0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), got),
                  0);
        bytes.resize(got);
        read[uring].push_back(bytes);
      }
    }
    if (std::string_view(uring) == "on") ring = fs.read_ahead_span(1) == ReadAhead::kRingSpan;
  }
  ::unsetenv("KORVELIN_DRIVE_C");
  EXPECT_EQ(read["on"], read["off"]);
  ASSERT_EQ(read["off"].size(), 3 * std::size(kSizes));
  EXPECT_EQ(read["off"].back().size(), 5000U);
  EXPECT_EQ(open_descriptors(), before);
  if (!ring) GTEST_SKIP() << "io_uring is off on this host: only the plain way ran";
}

// Requests beyond what is held drop the oldest, a change drops the rest while their opens and
// reads are under way, and the end of the read-ahead waits for them: every descriptor the ring
// opened is closed, and a file asked for again is taken whole.
TEST_F(ReadAheadRingTest, DroppedRequestsUnderWayCloseTheirFiles) {
  ::setenv("KORVELIN_URING", "on", 1);
  const int before = open_descriptors();
  {
    ReadAhead ahead(ReadAhead::kMostThreads);
    const std::shared_ptr<const SharedFolder> shared = folder();
    for (uint32_t i = 0; i < ReadAhead::kRingHeld + 50; ++i) {
      ahead.open("K" + std::to_string(i), name_of(5000), shared, true);
    }
    if (ahead.span(1) != ReadAhead::kRingSpan) GTEST_SKIP() << "io_uring is off on this host";
    AskedFor asked;
    EXPECT_FALSE(ahead.take("K0", asked));  // dropped for the newer ones
    const std::optional<OpenedAhead> last =
        ahead.take("K" + std::to_string(ReadAhead::kRingHeld + 49), asked);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size, 5000);
    ahead.forget();
    ahead.open("again", name_of(5000), shared, true);
    const std::optional<OpenedAhead> again = ahead.take("again", asked);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first_block.size(), ReadAhead::kBlockBytes);
    for (uint32_t i = 0; i < 100; ++i)
      ahead.open("L" + std::to_string(i), name_of(1), shared, true);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace korvelin
