#pragma once
// Numbered requests shared between one thread that makes them and worker threads that begin
// them, each once, in order, with no lock on the way of a request: the domain (what a request
// holds, where it lives) is the user's. Workers with nothing to begin sleep on a condition
// variable; the requesting thread wakes one only when all sleep.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace korvelin {

/// Request numbers from 0, wrapping: `made` by the requesting thread, `begun` by the workers,
/// never more begun than made.
class Tickets {
 public:
  /// Makes request number made(): its contents must be written before. A worker is woken once
  /// two requests wait, or by flush().
  void make();
  /// Wakes a worker for the requests that wait, when every worker sleeps.
  void flush();
  /// Claims the oldest request not yet begun, if there is one (workers).
  [[nodiscard]] std::optional<uint32_t> claim();
  /// Sleeps until a request waits, `more()` holds (checked under the lock; a change of what it
  /// reads is announced by wake_all) or stop() was called. False once stopped.
  template <typename More>
  [[nodiscard]] bool sleep(More more);
  /// Wakes one sleeping worker when more than `backlog` requests wait unbegun (workers).
  void wake_for_backlog(uint32_t backlog);
  /// Wakes every sleeping worker, after a change that `more` of sleep() reads (under lock()).
  void wake_all();
  /// Makes every worker's sleep return false from now on.
  void stop();
  /// The lock that sleep() checks `more` under, for the user's queue beside the requests.
  [[nodiscard]] std::mutex& lock() { return mutex_; }

  [[nodiscard]] uint32_t made() const { return made_.load(std::memory_order_relaxed); }
  [[nodiscard]] uint32_t begun() const { return begun_.load(); }
  /// Workers asleep in sleep(), or about to be.
  [[nodiscard]] int sleeping() const { return sleeping_.load(); }
  /// Workers counted by add_worker: every one of them may sleep here.
  void add_worker() { workers_.fetch_add(1); }

 private:
  std::atomic<uint32_t> made_ = 0;
  std::atomic<uint32_t> begun_ = 0;
  std::atomic<int> workers_ = 0;
  std::atomic<int> sleeping_ = 0;
  std::atomic<bool> stopping_ = false;
  // Under the lock: workers in the condition variable's wait, and wakes sent to them that none
  // has taken yet, so that a run of requests wakes one worker, not one per request.
  int waiting_ = 0;
  int woken_ = 0;
  void wake_one();
  std::mutex mutex_;
  std::condition_variable ready_;
};

template <typename More>
bool Tickets::sleep(More more) {
  std::unique_lock held(mutex_);
  // Counted asleep before the last look at the requests: a request made after it either is seen
  // here or sees every worker asleep and wakes one (both counts are sequentially consistent).
  sleeping_.fetch_add(1);
  while (!stopping_.load() && made_.load() == begun_.load() && !more()) {
    ++waiting_;
    ready_.wait(held);
    --waiting_;
    if (woken_ > 0) --woken_;
  }
  sleeping_.fetch_sub(1);
  return !stopping_.load();
}

}  // namespace korvelin
