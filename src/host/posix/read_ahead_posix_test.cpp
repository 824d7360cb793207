#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/posix/open_ahead.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/read_ahead.h"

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
    ASSERT_GE(inotify_add_watch(
                  watch_, root_.c_str(),
                  IN_OPEN | IN_MODIFY | IN_CLOSE | IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB),
              0);
  }
  void TearDown() override {
    close(watch_);
    fs::remove_all(root_);
  }

  std::string host(const std::string& name) const { return (root_ / name).string(); }
  // The folder, for the read-ahead's threads to open its entries through.
  std::shared_ptr<const SharedFolder> folder() const {
    return open_host_directory(root_.string()).share();
  }
  // Lets other users write in the folder, as in a shared one: then no open of a name is made
  // before a look at what stands there.
  void let_others_write() const { fs::permissions(root_, fs::perms::all); }

  // What happened to the entries since the last call: "open a.arc", "close a.arc", "change
  // a.arc" (the directory's own events left out).
  std::vector<std::string> events() const {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        const std::string name = event->len > 0 ? event->name : "";
        const char* what = (event->mask & IN_OPEN) != 0    ? "open "
                           : (event->mask & IN_CLOSE) != 0 ? "close "
                                                           : "change ";
        if (!name.empty()) seen.push_back(what + name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }
  // The events since the last call, gathered until each of `awaited` has come. The bound of a
  // minute only ends a test whose event never comes; nothing waits for it to pass.
  std::vector<std::string> events_until(const std::vector<std::string>& awaited) const {
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!has_all(seen, awaited) && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{watch_, POLLIN, 0};
      static_cast<void>(poll(&ready, 1, 1000));
      const std::vector<std::string> more = events();
      seen.insert(seen.end(), more.begin(), more.end());
    }
    return seen;
  }
  static bool has_all(const std::vector<std::string>& seen,
                      const std::vector<std::string>& awaited) {
    return std::all_of(awaited.begin(), awaited.end(), [&](const std::string& event) {
      return std::count(seen.begin(), seen.end(), event) >=
             std::count(awaited.begin(), awaited.end(), event);
    });
  }

  fs::path root_;
  int watch_ = -1;
};

using Events = std::vector<std::string>;

// Threads for the file systems that read ahead here: some, on any machine (with one or two CPUs
// none would start over a warm cache).
constexpr int kThreads = 4;

// Threads as once a read waited for the disk: the program's open of a file whose open ahead is
// under way then waits for it to end and takes it, rather than opening the file itself.
constexpr int kColdThreads = ReadAhead::kMostThreads;

// One thread, which takes the requests in order: once the last has shown, the others are done.
constexpr int kOneThread = 1;

// The program's next open ends the batch of requests made since its last: a request alone wakes
// a sleeping thread only then.
void end_the_batch(PosixFileSystem& fs) {
  std::unique_ptr<File> none;
  static_cast<void>(fs.open_read_only("C:\\NONE.ARC", none));
}

// Opening a FIFO could block and opening a device could act on it: only a regular file is opened
// ahead, never through a link, only for reading, and nothing is ever written. In a folder others
// may write, nothing else is opened even where the listing showed a regular file.
TEST_F(ReadAheadTest, OpensOnlyRegularFilesForReading) {
  let_others_write();
  struct Case {
    std::string name;
    Events expected;
  };
  const Case cases[] = {
      {"a.arc", {"open a.arc", "close a.arc"}},
      {"pipe.arc", {}},
      {"topipe.arc", {}},
      {"toa.arc", {}},
      {"dir.arc", {}},
      {"missing.arc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      OpenedAhead opened;
      bool waited = true;
      const int result =
          open_ahead(*folder(), c.name.c_str(), true, ReadAhead::kBlockBytes, opened, waited);
      EXPECT_EQ(result == 0, c.name == "a.arc");
      if (result == 0) {
        EXPECT_EQ(opened.first_block.size(), std::min<size_t>(5000, ReadAhead::kBlockBytes));
        EXPECT_FALSE(waited);  // written a moment ago: in the cache
        EXPECT_EQ(fcntl(opened.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
      }
    }
    EXPECT_EQ(events(), c.expected);
  }
}

// A FIFO that takes an archive's name after the search found a regular file is never opened:
// not by the program's open of either kind, nor by an open ahead, nor by the contents check.
TEST_F(ReadAheadTest, AFifoSwappedInAfterTheSearchIsNeverOpened) {
  let_others_write();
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
  bool waited = false;
  EXPECT_NE(open_ahead(*folder(), "a.arc", true, 4096, opened, waited), 0);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(events(), Events{});
}

// The file system hands on what the listing shows as a regular file, by its host name, and
// nothing else, also for a pattern. A single file is opened ahead as the program's own open would
// open it (for reading only): its close is the only other thing that happens to it.
TEST_F(ReadAheadTest, TheFileSystemWarmsListedRegularFilesOnly) {
  {
    PosixFileSystem fs(kOneThread);
    std::vector<DirEntry> found;
    ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
    ASSERT_EQ(events(), Events{});
    for (const char* path : {"C:\\PIPE.ARC", "C:\\TOPIPE.ARC", "C:\\TOA.ARC", "C:\\DIR.ARC",
                             "C:\\NONE.ARC", "C:\\A.ARC"}) {
      fs.read_ahead(path, kAttrArchive);
    }
    end_the_batch(fs);
    // The one thread takes the requests in order: once the last has shown, the others are done.
    EXPECT_EQ(events_until({"open a.arc"}), Events{"open a.arc"});
  }
  EXPECT_EQ(events(), Events{"close a.arc"});

  {
    PosixFileSystem fs(kThreads);
    std::vector<DirEntry> found;
    ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
    ASSERT_EQ(events(), Events{});
    fs.read_ahead("C:\\*.ARC", 0);
    EXPECT_EQ(events_until({"open a.arc"}), Events{"open a.arc"});
  }
  // Its threads joined, whatever they did has shown: the close of what they held, and nothing else.
  EXPECT_EQ(events(), Events{"close a.arc"});
}

// Destroying the read-ahead drops what still waits and joins its threads, however much is asked,
// and a FIFO asked for is never opened.
TEST_F(ReadAheadTest, StopsWithRequestsWaiting) {
  {
    ReadAhead ahead;
    const std::shared_ptr<const SharedFolder> shared = folder();
    for (int i = 0; i < 2000; ++i) ahead.open("N" + std::to_string(i), "none", shared, true);
    ahead.open("P", "pipe.arc", shared, false);
  }
  // Its threads joined, whatever they did has shown.
  EXPECT_EQ(events(), Events{});
}

// Over a warm cache no thread starts, however many CPUs the process may use: the program's own
// opens cost less than handing them on. The files asked for are opened all the same, by them.
TEST_F(ReadAheadTest, StartsNoThreadOverAWarmCache) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const std::shared_ptr<const SharedFolder> shared = folder();
  for (const int cpus : {1, 2, 3, CPU_COUNT(&all)}) {
    if (CPU_COUNT(&all) < cpus) continue;
    SCOPED_TRACE(cpus);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, held = 0; cpu < CPU_SETSIZE && held < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++held;
      }
    }
    // On a thread of its own, which has read nothing from the disk, as a run over a warm cache.
    std::thread run([&] {
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
      ReadAhead ahead;
      for (int round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < ReadAhead::kHeld; ++i) {
          ahead.open(std::to_string(i), "a.arc", shared, true);
        }
        for (uint32_t i = 0; i < ReadAhead::kHeld; ++i) {
          AskedFor asked;
          static_cast<void>(ahead.take(std::to_string(i), asked));
          EXPECT_EQ(asked.folder, shared);
          EXPECT_EQ(asked.name, "a.arc");
        }
      }
      EXPECT_EQ(ahead.threads(), 0U);
    });
    run.join();
  }
}

// Once reads wait for the disk, a folder with more matches than the held files have room for
// has the start of each regular match read into the cache, in the listing's order, and nothing
// else opened: not what the file system passed over (what does not match the pattern, links,
// the directory, the FIFO), and not the FIFO that a listing showed as a regular file.
TEST_F(ReadAheadTest, ALargeFolderIsWarmedOverAColdCache) {
  let_others_write();
  std::vector<HostName> names{{"pipe.arc", HostType::regular},
                              {"a.arc", HostType::regular},
                              {"other.txt", HostType::regular}};
  std::vector<bool> chosen{true, true, false};
  Events expected{"open a.arc"};
  for (uint32_t i = 0; i < ReadAhead::kHeld + 10; ++i) {
    const std::string name = "f" + std::to_string(i) + ".arc";
    std::ofstream(root_ / name, std::ios::binary) << "f";
    names.push_back({name, HostType::regular});
    chosen.push_back(true);
    expected.push_back("open " + name);
  }
  std::ofstream(root_ / "other.txt", std::ios::binary) << "o";
  std::sort(expected.begin(), expected.end());
  static_cast<void>(events());
  // The opens among `seen` and the events since: once the threads are joined, whatever else they
  // opened has shown too.
  const auto opens = [this](Events seen) {
    const Events more = events();
    seen.insert(seen.end(), more.begin(), more.end());
    std::erase_if(seen, [](const std::string& event) { return !event.starts_with("open "); });
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  Events seen;
  {
    ReadAhead ahead(ReadAhead::kMostThreads);  // as once a read waited for the disk
    ahead.warm_files(folder(), DirListing(names), chosen);
    seen = events_until(expected);
  }
  EXPECT_EQ(opens(seen), expected);
  {
    PosixFileSystem fs(kColdThreads);
    std::vector<DirEntry> found;
    ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
    fs.read_ahead("C:\\*.ARC", 0);
    seen = events_until(expected);
  }
  EXPECT_EQ(opens(seen), expected);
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
  PosixFileSystem fs(kColdThreads);
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
  fs.read_ahead("C:\\BIG.ARC", kAttrArchive);
  end_the_batch(fs);
  ASSERT_EQ(events_until({"open big.arc"}), Events{"open big.arc"});
  ASSERT_EQ(unlink(host("big.arc").c_str()), 0);

  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open_read_only("C:\\BIG.ARC", file), 0);
  int64_t size = 0;
  ASSERT_EQ(file->size(size), 0);
  EXPECT_EQ(size, 20000);
  FileId id;
  ASSERT_EQ(file->id(id), 0);
  EXPECT_EQ(id, (FileId{before.st_dev, before.st_ino}));
  const size_t block = ReadAhead::kBlockBytes;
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

// Paths that end alike, one as long as the other (the same name in folders of the same length),
// each take their own file, whether a thread opened it or the open takes over what it was asked
// for with: the same host name, but in another folder.
TEST_F(ReadAheadTest, PathsThatEndAlikeTakeTheirOwnFiles) {
  const std::vector<std::string> tops = {"AA", "BA", "AB"};
  for (const std::string& top : tops) {
    fs::create_directories(root_ / top / "x");
    std::ofstream(root_ / top / "x" / "foo.arc", std::ios::binary) << top;
  }
  for (const int threads : {0, kOneThread, kColdThreads}) {
    SCOPED_TRACE(threads);
    PosixFileSystem fs(threads);
    for (const std::string& top : tops) {
      std::vector<DirEntry> found;
      ASSERT_EQ(fs.search("C:\\" + top + "\\X\\*.ARC", kAttrAll, found), 0);
    }
    for (const std::string& top : tops) fs.read_ahead("C:\\" + top + "\\X\\FOO.ARC", kAttrArchive);
    end_the_batch(fs);
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
      std::unique_ptr<File> file;
      ASSERT_EQ(fs.open_read_only("C:\\" + *top + "\\X\\FOO.ARC", file), 0);
      EXPECT_EQ(read_all(*file, 0, 10), *top);
    }
  }
}

// What the listing showed as a regular file and is something else now is not opened ahead in a
// folder others may write, and the open gives what it gives without the read-ahead. A.ARC, asked
// for after it, shows when the threads have begun it. The same in a folder whose names are all
// their own DOS names, whose names go to the threads without a lookup. In a folder only its owner
// may change, the replacement may be opened and closed again, and every open answers the same.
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
  // What each replacement gives the program's open, in a folder others may write.
  std::map<std::string, int> results;
  for (const bool own_folder : {false, true}) {
    // In a folder only its owner may change, only the owner can have made the replacement: it may
    // be opened and closed again, but the open gives the same answer.
    fs::permissions(root_, own_folder ? fs::perms::owner_all : fs::perms::all);
    for (const bool own_names : {false, true}) {
      const auto host_name = [&](std::string name) {
        if (!own_names) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        return name;
      };
      // Every entry of the folder its own DOS name, or none: the fixture's names in upper case,
      // or in lower case.
      for (const char* name : {"a.arc", "pipe.arc", "topipe.arc", "toa.arc", "dir.arc"}) {
        std::string lower = name;
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        if (own_names) fs::rename(root_ / lower, root_ / upper);
        if (!own_names && fs::exists(fs::symlink_status(root_ / upper))) {
          fs::rename(root_ / upper, root_ / lower);
        }
      }
      for (const Case& c : cases) {
        const std::string row =
            std::string(own_names ? "own DOS names, " : "lower-case names, ") + c.name;
        SCOPED_TRACE(std::string(own_folder ? "the owner's folder, " : "a shared folder, ") + row);
        const fs::path file = root_ / host_name("R.ARC");
        std::ofstream(file, std::ios::binary) << "listed";
        PosixFileSystem ahead(kOneThread);
        PosixFileSystem plain;
        std::vector<DirEntry> found;
        ASSERT_EQ(ahead.search("C:\\*.ARC", kAttrAll, found), 0);
        ASSERT_EQ(plain.search("C:\\*.ARC", kAttrAll, found), 0);
        fs::remove(file);
        c.replace(file, root_ / host_name("A.ARC"), root_ / host_name("PIPE.ARC"));
        static_cast<void>(events());
        ahead.read_ahead("C:\\R.ARC", kAttrArchive);
        ahead.read_ahead("C:\\A.ARC", kAttrArchive);
        end_the_batch(ahead);
        // The one thread begins R.ARC before A.ARC: once A.ARC has shown, R.ARC is done.
        Events seen = events_until({"open " + host_name("A.ARC")});
        if (own_folder) {
          std::erase_if(seen, [&](const std::string& event) {
            return event.ends_with(" " + host_name("R.ARC"));
          });
        }
        EXPECT_EQ(seen, Events{"open " + host_name("A.ARC")});

        std::unique_ptr<File> expected;
        std::unique_ptr<File> taken;
        const int plain_result = plain.open_read_only("C:\\R.ARC", expected);
        EXPECT_EQ(ahead.open_read_only("C:\\R.ARC", taken), plain_result);
        if (own_folder) {
          EXPECT_EQ(plain_result, results[row]);
        } else {
          results[row] = plain_result;
        }
        if (plain_result == 0) {
          EXPECT_EQ(read_all(*taken, 0, 100), read_all(*expected, 0, 100));
        }
        fs::remove_all(file);
      }
    }
  }
}

// However many files are opened ahead, at most a bounded number is held, and destroying the file
// system closes each, taken or not, also with opens still to begin.
TEST_F(ReadAheadTest, DestroyingTheFileSystemClosesEveryFileOpenedAhead) {
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const std::string last = "F" + std::to_string(ReadAhead::kHeld + 19) + ".ARC";
  for (uint32_t i = 0; i < ReadAhead::kHeld + 20; ++i) {
    std::ofstream(root_ / ("f" + std::to_string(i) + ".arc"), std::ios::binary) << "f";
  }
  {
    // The one descriptor the program keeps for good, its folder of descriptors, is open from
    // its first open that looks at a name through a path on: here, through a link.
    PosixFileSystem fs(kThreads);
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.open_read_only("C:\\TOA.ARC", file), 0);
  }
  const auto before = open_descriptors();
  static_cast<void>(events());
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "all opened" : "opens pending");
    {
      PosixFileSystem fs(kThreads);
      std::vector<DirEntry> found;
      ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
      for (uint32_t i = 0; i < ReadAhead::kHeld + 20; ++i) {
        fs.read_ahead("C:\\F" + std::to_string(i) + ".ARC", kAttrArchive);
      }
      if (wait) {
        std::unique_ptr<File> file;
        ASSERT_EQ(fs.open_read_only("C:\\" + last, file), 0);
        EXPECT_EQ(file->close(), 0);
        // The directory kept open, and the files held that were asked for last.
        EXPECT_LE(open_descriptors(), before + 1 + ReadAhead::kHeld);
      }
    }
    EXPECT_EQ(open_descriptors(), before);
    static_cast<void>(events());
  }
}

// A file opened ahead leaves its descriptor to the threads to close, later; once locked, it
// closes it itself, so that its lock ends with its close. An open for reading and writing never
// takes a file opened ahead for reading.
TEST_F(ReadAheadTest, ALockedFileClosesItsOwnDescriptor) {
  PosixFileSystem fs(kColdThreads);
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\*.ARC", kAttrAll, found), 0);
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "not locked");
    fs.read_ahead("C:\\A.ARC", kAttrArchive);
    end_the_batch(fs);
    ASSERT_EQ(events_until({"open a.arc"}), Events{"open a.arc"});
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.open_read_only("C:\\A.ARC", file), 0);
    EXPECT_EQ(events(), Events{});  // taken over: no open of its own
    if (locked) {
      ASSERT_EQ(file->lock(LockKind::exclusive), 0);
    }
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(events(), locked ? Events{"close a.arc"} : Events{});
  }
  // The close left to the threads is made with the next request.
  fs.read_ahead("C:\\A.ARC", kAttrArchive);
  end_the_batch(fs);
  Events seen = events_until({"close a.arc", "open a.arc"});
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (Events{"close a.arc", "open a.arc"}));
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open("C:\\A.ARC", file), 0);
  EXPECT_EQ(events(), Events{"open a.arc"});
}

}  // namespace
}  // namespace korvelin
