#include "host/posix/warm_directory.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/posix/posix_file_system.h"
#include "host/posix/read_ahead.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

using Opens = std::set<std::string>;

// A listing of folders, as the walk's read showed them.
DirListing listing(const std::vector<std::string>& folders) {
  std::vector<HostName> names;
  names.reserve(folders.size());
  for (const std::string& folder : folders) names.push_back({folder, HostType::directory});
  return DirListing(names);
}

size_t entries_in(const char* proc_directory) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(proc_directory), {}));
}

// The program's own threads: not the kernel's io_uring workers ("iou-wrk-..."), which a ring of
// another test may have left for a moment, and which end on their own.
size_t program_threads() {
  size_t threads = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::ifstream(task.path() / "comm") >> name;
    if (!name.starts_with("iou-")) ++threads;
  }
  return threads;
}

// A tree mapped as drive C: beside a directory outside it, every folder watched for opens: the
// tree holds folders to read (A, A\DEEP, B, ZZ), a hidden one inside A, a FIFO and a link to the
// outside, and at the top a hidden folder, and a FIFO and a link to that hidden folder in the
// place of folders that the walk's listing showed there.
class WarmDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = make_temporary();
    root_ = base_ / "tree";
    outside_ = base_ / "outside";
    for (const char* folder :
         {"tree/a/deep", "tree/a/.hid", "tree/b", "tree/zz", "tree/.hidden/in", "outside/in"}) {
      fs::create_directories(base_ / folder);
    }
    ASSERT_EQ(mkfifo((root_ / "a" / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0644), 0);
    fs::create_symlink(outside_, root_ / "a" / "link");
    fs::create_symlink(".hidden", root_ / "swapped");
    setenv("KORVELIN_DRIVE_C", root_.c_str(), 1);
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    for (const fs::path& watched :
         {root_, root_ / "a", root_ / ".hidden", outside_, outside_ / "in"}) {
      const int wd = inotify_add_watch(watch_, watched.c_str(), IN_OPEN);
      ASSERT_GE(wd, 0);
      watched_[wd] = fs::relative(watched, base_).string();
    }
  }
  void TearDown() override {
    close(watch_);
    fs::remove_all(base_);
  }

  static fs::path make_temporary() {
    std::string pattern = (fs::temp_directory_path() / "korvelin-wd-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return fs::canonical(pattern);
  }

  // The entries opened since the last call, as paths below the base ("tree/a", "outside" for
  // the watched directory itself), gathered until `awaited` are all among them or `wait_ms`
  // has passed: a bound for an event that never comes, never a wait for what should not.
  Opens opens(int wait_ms, const Opens& awaited = {}) {
    for (int waited = 0;; waited += 10) {
      alignas(inotify_event) char buffer[4096];
      for (ssize_t got; (got = read(watch_, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          const std::string& where = watched_.at(event->wd);
          seen_.insert(event->len > 0 ? where + "/" + event->name : where);
          p += sizeof(inotify_event) + event->len;
        }
      }
      const bool all = std::includes(seen_.begin(), seen_.end(), awaited.begin(), awaited.end());
      if ((all && !awaited.empty()) || waited >= wait_ms) return std::exchange(seen_, {});
      pollfd ready{watch_, POLLIN, 0};
      static_cast<void>(poll(&ready, 1, 10));
    }
  }

  // The bound on a wait for opens that must come.
  static constexpr int kAMinute = 60000;

  fs::path base_;
  fs::path root_;
  fs::path outside_;
  int watch_ = -1;
  std::map<int, std::string> watched_;
  Opens seen_;
};

// The threads read every folder below the top that a walk goes into, and nothing else: never a
// FIFO (which could block) and never through a link, also where the walk's listing showed a
// folder that has been replaced since.
TEST_F(WarmDirectoryTest, ReadsTheFoldersBelowOnlyAndNeverThroughALink) {
  // The top itself is opened once, by the read-ahead, to open every folder below it.
  const Opens folders{"tree", "tree/a", "tree/a/deep", "tree/b", "tree/zz"};
  {
    ReadAhead ahead;
    ahead.read_tree(root_.string(), listing({"zz", "swapped", "fifo", "b", "a"}), true);
    EXPECT_EQ(opens(kAMinute, folders), folders);
  }
  // Its threads joined, anything else they opened has shown.
  EXPECT_EQ(opens(0), Opens{});
  // The same refusals one folder at a time, and what each gives to read next.
  const DirectoryHandle top(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
  EXPECT_EQ(warm_directory(top.fd(), "a"), std::vector<std::string>{"a/deep"});
  for (const char* refused :
       {"swapped", "swapped/in", "a/link", "a/link/in", "fifo", "a/pipe", "../outside", "none"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(warm_directory(top.fd(), refused), std::vector<std::string>{});
  }
  EXPECT_EQ(opens(0), (Opens{"tree", "tree/a"}));
}

// Destroying the read-ahead while folders still wait drops them, joins every thread and leaves no
// descriptor open.
TEST_F(WarmDirectoryTest, StoppingWithFoldersWaitingJoinsAndClosesAll) {
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) {
    many.push_back("f" + std::to_string(i));
    fs::create_directories(root_ / many.back() / "below");
  }
  const size_t descriptors = entries_in("/proc/self/fd");
  const size_t threads = program_threads();
  {
    ReadAhead ahead;
    ahead.read_tree(root_.string(), listing(many), true);
    EXPECT_GT(program_threads(), threads);
  }
  EXPECT_EQ(entries_in("/proc/self/fd"), descriptors);
  EXPECT_EQ(program_threads(), threads);
}

// With the top's listing read without waiting for the disk, the walk's own reads cost less
// than handing them on: no thread starts and nothing more is read. The run is a thread of its
// own, which has read nothing from the disk, as a run's is over a warm cache (this process's
// other tests may have read from it, after another program emptied the cache); the tree is read
// once first, so that it is in the cache.
TEST_F(WarmDirectoryTest, AWarmTreeStartsNoThread) {
  for (const auto& entry : fs::recursive_directory_iterator(root_)) static_cast<void>(entry);
  static_cast<void>(opens(0));
  std::thread run([&] {
    const size_t threads = program_threads();
    PosixFileSystem fs;
    std::vector<DirEntry> found;
    ASSERT_EQ(fs.search("C:\\*.*", kAttrDirectory, found), 0);
    static_cast<void>(opens(0));
    fs.read_ahead_folders("C:\\");
    EXPECT_EQ(program_threads(), threads);
    // With no thread, anything opened was opened by the call itself, and has shown.
    EXPECT_EQ(opens(0), Opens{});
  });
  run.join();
}

// Each folder comes before what lies below it and before a sibling that its name begins; names
// compare by their DOS forms, as the DOS names that the walk sorts by, code page 437 bytes beyond
// ASCII; names of one form (in different case) are both kept, in byte order, each before the
// other's subtree when it comes first.
TEST(WalkOrderTest, FollowsTheWalk) {
  const std::vector<std::string> walk{"A",   "A/B", "A/B/C", "A/C", "A-X", "AB", "ab",  "B",
                                      "B/a", "b",   "C",     "ü",   "é",   "€",  "\xff"};
  for (size_t i = 0; i + 1 < walk.size(); ++i) {
    SCOPED_TRACE(walk[i] + " before " + walk[i + 1]);
    EXPECT_LT(compare_dos_names(walk_key(walk[i]), walk_key(walk[i + 1])), 0);
  }
  FolderQueue queue;
  queue.add(std::vector<std::string>(walk.rbegin(), walk.rend()));
  std::vector<std::string> taken;
  while (!queue.waiting.empty()) taken.push_back(queue.take());
  EXPECT_EQ(taken, walk);
}

}  // namespace
}  // namespace korvelin
