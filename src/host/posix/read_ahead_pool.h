#pragma once
// Warming the start of files that are about to be read, on a few threads of their own, so that
// a run over many archives with a cold cache waits on many reads at once instead of one after
// another. It only fills the host's page cache: the program still opens and reads every file
// itself, in its own order. Implemented over POSIX in read_ahead_posix.cpp.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "host/posix/warm_directory.h"

namespace korvelin {

/// A file to warm: its host path, and whether the directory read showed it as a regular file
/// (otherwise its type is asked for first, without following a link).
struct WarmRequest {
  std::string host_path;
  bool listed_regular = false;
};

/// Starts reading the first block of `request`'s file into the cache, unless it is there already.
/// Opens nothing but a regular file, never through a symbolic link, only for reading and without
/// blocking; a file that is not there or not regular is left alone. True when the block was in
/// the cache before.
bool warm_file(const WarmRequest& request);

/// A few threads that warm files in the order asked, single files first; a file asked for again
/// while it is among the last `kQueueLimit` asked is not warmed twice. The threads start with the
/// first request, so a run that never asks has none. Destroying the pool drops what still waits and
/// joins them. Once a long run of files proves to be in the cache already, the threads stop and the
/// pool only tries every `kProbeEvery`-th file asked for, on the caller's thread, until one is
/// missing again: with a warm cache, reading ahead would only cost.
class ReadAheadPool {
 public:
  /// Threads that warm at once: the disk serves that many reads together.
  static constexpr int kThreads = 16;
  /// Requests held at most; one beyond is dropped, as it is only a hint.
  static constexpr size_t kQueueLimit = 1024;
  /// Matches of a pattern that are queued as single files (see FileSystem::read_ahead).
  static constexpr size_t kSinglesAhead = 64;
  /// Files found in the cache one after another that make the pool hold back.
  static constexpr int kWarmStreak = 64;
  /// While holding back, one request in this many is still warmed, to notice a cold stretch.
  static constexpr int kProbeEvery = 256;

  ReadAheadPool() = default;
  ReadAheadPool(const ReadAheadPool&) = delete;
  ReadAheadPool& operator=(const ReadAheadPool&) = delete;
  ~ReadAheadPool();

  /// True while the cache proved warm: lists of a directory's files are not taken then.
  [[nodiscard]] bool holding_back() const { return holding_back_.load(std::memory_order_relaxed); }
  /// False when the next request would be dropped: then the caller need not make it.
  [[nodiscard]] bool wants_next();
  /// Queues a file to warm, before the directories given to add_directory.
  void add(WarmRequest request);
  /// Queues the regular files `names` (each closed by a NUL) of the host directory `directory`,
  /// in that order, to warm after single files asked for meanwhile.
  void add_directory(std::string directory, std::string names);
  /// Reads ahead the folders of the tree below the host directory `root`, from its subfolders
  /// `subfolders` (host names) on and below each as it is read, the one a walk of the tree reads
  /// first first, after every file asked for. Unless `cold` (reading `root` waited for the disk),
  /// the first subfolder is read on the caller's thread, and the threads go on only if that
  /// waited. One tree per pool: another is ignored. Implemented in warm_directory.cpp.
  void add_tree(const std::string& root, const std::vector<std::string>& subfolders, bool cold);

 private:
  void start_threads();
  void stop_threads();
  void work();

  // The pool starts held back, so that the first request is tried on the caller's thread: with
  // a warm cache no thread is ever started.
  std::atomic<bool> holding_back_ = true;
  int turn_ = 0;    // requests passed over since the last probe (the caller's thread only)
  int streak_ = 0;  // files found in the cache in a row (under the lock while threads run)
  std::mutex mutex_;
  std::condition_variable ready_;
  // Files of a directory to warm, the names back to back; `next` is where the first left lies.
  struct Directory {
    std::string directory;
    std::string names;
    size_t next = 0;
  };
  [[nodiscard]] bool take(WarmRequest& request);
  void queue_folders(const std::vector<std::string>& folders);  // under the lock
  [[nodiscard]] bool take_folder(std::string& folder);          // under the lock
  void warm_folder(const std::string& folder);

  std::deque<WarmRequest> waiting_;
  std::deque<Directory> directories_;
  std::deque<std::string> recent_;  // the paths asked for last, the oldest first
  std::unordered_set<std::string> recent_set_;
  FolderQueue folders_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvelin
