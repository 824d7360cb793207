#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "host/posix/host_calls.h"
#include "host/posix/open_regular.h"
#include "host/posix/read_ahead_pool.h"

namespace korvelin {

namespace {

// As much as the scan reads at once from the start of an archive.
constexpr size_t kWarmBytes = 4096;

}  // namespace

bool warm_file(const WarmRequest& request) {
  const char* path = request.host_path.c_str();
  if (!request.listed_regular) {
    struct stat seen {};
    if (::fstatat(AT_FDCWD, path, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) {
      return false;
    }
  }
  // What was listed as a regular file may have been replaced since: nothing but a regular file
  // is opened, never through a link.
  int fd = -1;
  struct stat opened {};
  if (open_regular(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY, false, fd, opened) != 0) {
    return false;
  }
  // A read that must not wait tells whether the block is there; only when it is not is the disk
  // asked, without waiting for it, so that one thread keeps several reads in flight.
  char byte = 0;
  iovec one{&byte, 1};
  const bool cached = ::preadv2(fd, &one, 1, 0, RWF_NOWAIT) >= 0;
  if (!cached) ::readahead(fd, 0, kWarmBytes);
  ::close(fd);
  return cached;
}

ReadAheadPool::~ReadAheadPool() {
  stop_threads();
}

bool ReadAheadPool::wants_next() {
  if (!holding_back_.load(std::memory_order_relaxed)) return true;
  // With the cache warm the threads only cost: a process with threads pays more for each of its
  // own calls, so they go until a cold stretch brings them back.
  stop_threads();
  // The turn passes on only with a probe made, not with a request that proved to be no file.
  if (turn_ == 0) return true;
  turn_ = (turn_ + 1) % kProbeEvery;
  return false;
}

void ReadAheadPool::add(WarmRequest request) {
  if (holding_back_.load(std::memory_order_relaxed)) {
    // A probe, made on this thread while no other runs: a block missing from the cache brings
    // the threads back. Threads that held back since the last question are stopped first.
    stop_threads();
    turn_ = 1;
    if (warm_file(request)) return;
    streak_ = 0;
    holding_back_.store(false, std::memory_order_relaxed);
  }
  {
    const std::lock_guard lock(mutex_);
    if (waiting_.size() >= kQueueLimit || !recent_set_.insert(request.host_path).second) return;
    recent_.push_back(request.host_path);
    if (recent_.size() > kQueueLimit) {
      recent_set_.erase(recent_.front());
      recent_.pop_front();
    }
    waiting_.push_back(std::move(request));
  }
  if (threads_.empty()) start_threads();
  ready_.notify_one();
}

void ReadAheadPool::add_directory(std::string directory, std::string names) {
  if (names.empty() || holding_back_.load(std::memory_order_relaxed)) return;
  {
    const std::lock_guard lock(mutex_);
    if (directories_.size() >= kQueueLimit) return;
    directories_.push_back({std::move(directory), std::move(names)});
  }
  if (threads_.empty()) start_threads();
  ready_.notify_all();
}

// The next file to warm, under the lock: single files first, as they are wanted soonest.
bool ReadAheadPool::take(WarmRequest& request) {
  if (!waiting_.empty()) {
    request = std::move(waiting_.front());
    waiting_.pop_front();
    return true;
  }
  if (directories_.empty()) return false;
  Directory& front = directories_.front();
  const size_t end = front.names.find('\0', front.next);
  request = {join_host_path(front.directory,
                            std::string_view(front.names).substr(front.next, end - front.next)),
             true};
  front.next = end + 1;
  if (front.next >= front.names.size()) directories_.pop_front();
  return true;
}

// A thread that cannot be started leaves the run as it was, one read at a time.
void ReadAheadPool::start_threads() {
  try {
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back(&ReadAheadPool::work, this);
  } catch (const std::system_error&) {
  }
}

void ReadAheadPool::stop_threads() {
  if (threads_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    directories_.clear();
    folders_.waiting.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  stopping_ = false;
}

void ReadAheadPool::work() {
  for (;;) {
    WarmRequest request;
    std::string folder;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] {
        return stopping_ || !waiting_.empty() || !directories_.empty() || !folders_.waiting.empty();
      });
      if (stopping_) return;
      if (!take(request) && !take_folder(folder)) continue;
    }
    if (!folder.empty()) {
      warm_folder(folder);
      continue;
    }
    const bool cached = warm_file(request);
    const std::lock_guard lock(mutex_);
    streak_ = cached ? streak_ + 1 : 0;
    if (streak_ >= kWarmStreak) {
      // The rest is most likely in the cache too: it is not worth the calls.
      holding_back_.store(true, std::memory_order_relaxed);
      waiting_.clear();
      directories_.clear();
      folders_.waiting.clear();
    }
  }
}

}  // namespace korvelin
