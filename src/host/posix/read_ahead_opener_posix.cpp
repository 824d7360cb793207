#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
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
  // The slots close the files they still hold as they go.
}

void ReadAheadOpener::open(std::string key, std::string host_path) {
  if (!started_) start_threads();
  if (threads_.empty()) return;
  const uint32_t request = asked_.load(std::memory_order_relaxed);
  if (request - oldest_ >= kHeld) drop(slot_of(oldest_++));
  Slot& slot = slot_of(request);
  // A slot dropped while it was being opened is freed by its thread in a moment.
  for (uint32_t state; (state = slot.state.load(std::memory_order_acquire)) != kFree;) {
    slot.state.wait(state, std::memory_order_acquire);
  }
  slot.key = std::move(key);
  slot.host_path = std::move(host_path);
  slot.state.store(kWaiting, std::memory_order_relaxed);
  asked_.store(request + 1);
  // A thread awake takes the request; only when all sleep is one woken, which wakes more while
  // requests wait, so that a run of requests costs this thread one call.
  if (sleeping_.load() == static_cast<int>(threads_.size())) wake(asked_, 1);
}

std::optional<OpenedAhead> ReadAheadOpener::take(std::string_view key) {
  const uint32_t asked = asked_.load(std::memory_order_relaxed);
  for (uint32_t request = oldest_; request != asked; ++request) {
    Slot& slot = slot_of(request);
    if (slot.key != key) continue;
    while (oldest_ != request) drop(slot_of(oldest_++));
    ++oldest_;
    uint32_t state = kWaiting;
    // Not begun: the caller's own open is as quick as a thread's.
    if (slot.state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) return {};
    // Under way: the caller's own open would wait on the same disk, and the work be done twice.
    while ((state = slot.state.load(std::memory_order_acquire)) == kOpening) {
      slot.state.wait(kOpening, std::memory_order_acquire);
    }
    std::optional<OpenedAhead> taken;
    if (state == kOpened) taken = std::move(slot.file);
    slot.file = OpenedAhead();
    slot.state.store(kFree, std::memory_order_release);
    return taken;
  }
  return {};
}

void ReadAheadOpener::drop_all() {
  const uint32_t asked = asked_.load(std::memory_order_relaxed);
  while (oldest_ != asked) drop(slot_of(oldest_++));
}

void ReadAheadOpener::drop(Slot& slot) {
  for (;;) {
    uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state == kFree || state == kDropped) return;
    if (state == kWaiting || state == kOpening) {
      // Not begun, it is freed here; under way, its thread frees it.
      const uint32_t next = state == kWaiting ? kFree : kDropped;
      if (slot.state.compare_exchange_strong(state, next, std::memory_order_acq_rel)) return;
      continue;
    }
    slot.file = OpenedAhead();
    slot.state.store(kFree, std::memory_order_release);
    return;
  }
}

// A thread that cannot be started leaves the run as it was: every open is the caller's own.
void ReadAheadOpener::start_threads() {
  started_ = true;
  try {
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back(&ReadAheadOpener::work, this);
  } catch (const std::system_error&) {
  }
}

void ReadAheadOpener::work() {
  for (;;) {
    const uint32_t asked = asked_.load();
    if (stopping_.load()) return;
    uint32_t claimed = claimed_.load();
    if (claimed == asked) {
      // Counted as sleeping before the last look at the count: a request made after the count
      // was read either is seen here or sees this thread asleep and wakes one.
      sleeping_.fetch_add(1);
      if (asked_.load() == asked) sleep_while(asked_, asked);
      sleeping_.fetch_sub(1);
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
}

}  // namespace korvelin
