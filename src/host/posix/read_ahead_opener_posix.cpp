#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <system_error>
#include <utility>

#include "host/posix/read_ahead_opener.h"

namespace korvelin {

namespace {

// The threads sleep on the count of requests itself, with no spinning: a sleep that a new request
// beat returns at once, as the count is no longer the one seen.
void sleep_while(std::atomic<uint32_t>& word, uint32_t seen) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr,
            nullptr, 0);
}

void wake(std::atomic<uint32_t>& word, int threads) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, threads, nullptr,
            nullptr, 0);
}

// Requests waiting that make a thread that takes one wake another: fewer are done soon enough
// by the threads awake, and a warm cache wakes few.
constexpr uint32_t kBacklogToWake = 4;

}  // namespace

// A run of requests shares the slots this way: the caller writes a free slot, then marks it
// waiting and counts the request; a thread claims the next request number, and turns its slot
// from waiting to opening, so that a slot is opened once even when a claim comes late; the
// thread's result goes in before the slot is marked opened. Whoever turns the slot's state owns
// what the new state says, so no lock is needed.

ReadAheadOpener::~ReadAheadOpener() {
  if (threads_.empty()) return;
  stopping_.store(true, std::memory_order_release);
  // A new count wakes every thread, which then sees the stop before it claims anything.
  asked_.fetch_add(1);
  wake(asked_, INT_MAX);
  for (std::thread& thread : threads_) thread.join();
  // Files still open close with their slots; a file closed after this closes its own descriptor.
  for (Slot& slot : slots_) free_slot(slot);
  closes_->accepting = false;
}

// Gives back what a slot that the caller frees holds: the file it opened is closed, and the
// descriptors that no thread took with it wait for the next request.
void ReadAheadOpener::free_slot(Slot& slot) {
  slot.file = OpenedAhead();
  closes_->fds.insert(closes_->fds.end(), slot.closes.begin(), slot.closes.end());
  slot.closes.clear();
  slot.key.clear();
}

void ReadAheadOpener::open(std::string key, std::string host_path) {
  if (!started_) start_threads();
  if (threads_.empty()) return;
  const uint32_t request = asked_.load(std::memory_order_relaxed);
  if (request - oldest_ >= kHeld) drop(slot_of(oldest_++));
  while (oldest_ != request && slot_of(oldest_).key.empty()) ++oldest_;
  Slot& slot = slot_of(request);
  // A slot dropped while it was being opened is freed by its thread in a moment.
  for (uint32_t state; (state = slot.state.load(std::memory_order_acquire)) != kFree;) {
    slot.state.wait(state, std::memory_order_acquire);
  }
  slot.hash = std::hash<std::string_view>{}(key);
  slot.key = std::move(key);
  slot.host_path = std::move(host_path);
  slot.closes.swap(closes_->fds);
  slot.state.store(kWaiting, std::memory_order_release);
  asked_.store(request + 1);
  // A thread awake takes the request; only when all sleep is one woken, which wakes more while
  // requests wait, so that a run of requests costs this thread one call.
  // A thread woken counts as asleep until it runs: one wake at a time, not one per request.
  if (sleeping_.load() == static_cast<int>(threads_.size()) && !waking_.exchange(true)) {
    wake(asked_, 1);
  }
  // Threads are added while requests wait and none sleeps, up to kThreads: a run of a few
  // archives, or one that the threads keep up with, starts few.
  if (threads_.size() < kThreads && sleeping_.load() == 0 && asked_.load() - claimed_.load() > 1) {
    add_thread();
  }
}

std::optional<OpenedAhead> ReadAheadOpener::take(std::string_view key) {
  const uint32_t asked = asked_.load(std::memory_order_relaxed);
  const size_t hash = std::hash<std::string_view>{}(key);
  for (uint32_t request = oldest_; request != asked; ++request) {
    Slot& slot = slot_of(request);
    if (slot.hash != hash || slot.key != key) continue;
    if (slot.state.load(std::memory_order_relaxed) == kFree) continue;
    std::optional<OpenedAhead> taken;
    uint32_t state = kWaiting;
    // Not begun, it is dropped: the caller's own open is as quick as a thread's. Under way, it
    // is waited for: the caller's own open would wait on the same disk, and the work be done
    // twice.
    if (!slot.state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) {
      while ((state = slot.state.load(std::memory_order_acquire)) == kOpening) {
        slot.state.wait(kOpening, std::memory_order_acquire);
      }
      if (state == kOpened) taken = std::move(slot.file);
      slot.state.store(kFree, std::memory_order_release);
    }
    free_slot(slot);
    // The files are taken in about the order asked: the oldest still held comes next.
    while (oldest_ != asked && slot_of(oldest_).key.empty()) ++oldest_;
    return taken;
  }
  return {};
}

bool ReadAheadOpener::holds(std::string_view key) const {
  const uint32_t asked = asked_.load(std::memory_order_relaxed);
  const size_t hash = std::hash<std::string_view>{}(key);
  for (uint32_t request = oldest_; request != asked; ++request) {
    const Slot& slot = slots_[request % kSlots];
    if (slot.hash == hash && slot.key == key) return true;
  }
  return false;
}

uint32_t ReadAheadOpener::room() const {
  return kHeld - (asked_.load(std::memory_order_relaxed) - oldest_);
}

void ReadAheadOpener::drop_all() {
  const uint32_t asked = asked_.load(std::memory_order_relaxed);
  while (oldest_ != asked) drop(slot_of(oldest_++));
}

void ReadAheadOpener::drop(Slot& slot) {
  slot.key.clear();
  for (;;) {
    uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state == kFree || state == kDropped) return;
    if (state == kOpening) {
      // Under way: its thread frees it.
      if (slot.state.compare_exchange_strong(state, kDropped, std::memory_order_acq_rel)) return;
      continue;
    }
    if (state == kWaiting &&
        !slot.state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) {
      continue;
    }
    free_slot(slot);
    slot.state.store(kFree, std::memory_order_release);
    return;
  }
}

// A thread that cannot be started leaves the run as it was: every open is the caller's own.
void ReadAheadOpener::start_threads() {
  started_ = true;
  threads_.reserve(kThreads);
  add_thread();
}

// A thread that cannot be started leaves the work to those there are, or to the caller's own
// opens when there is none.
void ReadAheadOpener::add_thread() {
  try {
    threads_.emplace_back(&ReadAheadOpener::work, this);
  } catch (const std::system_error&) {
  }
}

void ReadAheadOpener::work() {
  for (;;) {
    // The claim count first: read after it, the count of requests is at least what it was then,
    // so a claim that still finds the claim count unchanged is of a request already made.
    uint32_t claimed = claimed_.load();
    const uint32_t asked = asked_.load();
    if (stopping_.load()) return;
    if (claimed == asked) {
      // Counted as sleeping before the last look at the count: a request made after the count
      // was read either is seen here or sees this thread asleep and wakes one.
      sleeping_.fetch_add(1);
      if (asked_.load() == asked) sleep_while(asked_, asked);
      sleeping_.fetch_sub(1);
      waking_.store(false);
      continue;
    }
    if (!claimed_.compare_exchange_weak(claimed, claimed + 1)) continue;
    if (asked - claimed > kBacklogToWake && sleeping_.load() > 0) wake(asked_, 1);
    open_slot(slot_of(claimed));
  }
}

void ReadAheadOpener::open_slot(Slot& slot) {
  uint32_t state = kWaiting;
  if (!slot.state.compare_exchange_strong(state, kOpening, std::memory_order_acq_rel)) return;
  std::vector<int> closing;
  closing.swap(slot.closes);
  OpenedAhead opened;
  const int result = open_ahead(slot.host_path, kBlockBytes, opened);
  slot.file = std::move(opened);
  state = kOpening;
  if (!slot.state.compare_exchange_strong(state, result == 0 ? kOpened : kFailed,
                                          std::memory_order_acq_rel)) {
    // Dropped while it was opened: nobody takes it.
    slot.file = OpenedAhead();
    slot.state.store(kFree, std::memory_order_release);
  }
  slot.state.notify_all();
  // After the open, which the caller may be waiting for.
  for (const int fd : closing) ::close(fd);
}

}  // namespace korvelin
