#include "host/posix/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace korvelin {

namespace {

// Requests waiting that make a thread that takes one wake another: fewer are done soon enough
// by the threads awake, and a warm cache wakes few.
constexpr uint32_t kBacklogToWake = 4;

// Requests between two looks, on the caller's thread, at whether its own reads wait for the
// disk, while no thread may start: one call in so many archives.
constexpr uint32_t kLookEvery = 32;

// The last eight bytes of a key (fewer, for a shorter one), with its length: the keys of one
// folder's files share their start and mostly their length, so this tells most of them apart.
uint64_t key_tail(std::string_view key) {
  uint64_t tail = 0;
  const size_t n = std::min<size_t>(key.size(), 8);
  std::memcpy(&tail, key.data() + key.size() - n, n);
  return tail ^ (uint64_t{key.size()} << 56);
}

}  // namespace

// A run of requests shares the slots this way: the caller writes a free slot, then marks it
// waiting and makes the request; a thread claims the next request number, and turns its slot
// from waiting to opening, so that a slot is opened once even when a claim comes late; the
// thread's result goes in before the slot is marked opened. Whoever turns the slot's state owns
// what the new state says, so no lock is needed on the way of a request.

// Made at the run's first read-ahead, after the search that read the folder: when that read
// waited for the disk, so will the archives'.
ReadAhead::ReadAhead()
    : blocks_seen_(blocks_read_by_this_thread()), ring_wanted_(UringBatch::wanted()) {
  allowed_.store(blocks_seen_ >= kBlocksThatWait ? kMostThreads : 0);
}

ReadAhead::ReadAhead(int warm_threads)
    : allowed_(std::clamp(warm_threads, 0, kMostThreads)), ring_wanted_(UringBatch::wanted()) {}

ReadAhead::~ReadAhead() {
  ring_drain();
  tickets_.stop();
  for (WorkerThread& thread : threads_) thread.join();
  // Files still open close with their slots; a file closed after this closes its own descriptor.
  for (Slot& slot : slots_) {
    slot.file = OpenedAhead();
    for (const int fd : slot.closes) ::close(fd);
  }
  closes_->accepting = false;
}

// Gives back what a slot that the caller frees holds: the file it opened is closed, and the
// descriptors that no thread took with it wait for the next request.
void ReadAhead::free_slot(Slot& slot) {
  slot.file = OpenedAhead();
  closes_->fds.insert(closes_->fds.end(), slot.closes.begin(), slot.closes.end());
  slot.closes.clear();
  slot.key.clear();
}

void ReadAhead::wait_while(const Slot& slot, uint32_t state) {
  if (slot.state.load() != state) return;
  awaited_.store(&slot);
  std::unique_lock held(changed_mutex_);
  changed_.wait(held, [&] { return slot.state.load() != state; });
  awaited_.store(nullptr);
}

// After a thread's change of a slot, which the caller may be waiting for.
void ReadAhead::notify_change(const Slot& slot) {
  if (awaited_.load() != &slot) return;
  { const std::lock_guard held(changed_mutex_); }
  changed_.notify_one();
}

void ReadAhead::open(std::string_view key, std::string_view name,
                     std::shared_ptr<const SharedFolder> folder, bool listed_regular) {
  if (!folder) return;
  // Without a thread the request is still made: its host name spares the program's own open
  // the lookup of the name. The first thread starts after the request, which it then finds.
  const bool first = threads_.empty() && (allowed_.load() > 0 || reads_wait());
  const uint32_t request = tickets_.made();
  if (request - oldest_ >= most_held()) drop(slot_of(oldest_++));
  pass_taken();
  Slot& slot = slot_of(request);
  // A slot dropped while it was being opened is freed by its thread (or the ring) in a moment.
  wait_freed(slot);
  // Into the room the slot kept from its last request: a run of requests allocates nothing.
  slot.key.assign(key);
  key_tails_[request % kSlots] = key_tail(key);
  slot.name.assign(name);
  slot.folder = std::move(folder);
  slot.listed_regular = listed_regular;
  slot.by_ring = ring_serves(*slot.folder, listed_regular);
  // The block is taken here, on the caller's thread, and comes back to it with the file: a
  // thread that allocated would make the host's allocator an arena of its own, a few pages each.
  // Without threads the caller's own open reads into a block of its own.
  if (allowed_.load() > 0) slot.file.first_block.reserve(kBlockBytes);
  // Copied, not swapped: the room kept for the closes of the files taken stays where it is.
  slot.closes.assign(closes_->fds.begin(), closes_->fds.end());
  closes_->fds.clear();
  if (slot.by_ring) return ring_begin(request, slot);
  slot.state.store(kWaiting, std::memory_order_release);
  tickets_.make();
  // Threads are added while requests wait and none sleeps: a run of a few archives, or one that
  // the threads keep up with, starts few.
  if (allowed_.load() > 0 &&
      (first || (tickets_.sleeping() == 0 && tickets_.made() - tickets_.begun() > 1))) {
    add_threads(1);
  }
}

// Whether the caller's own reads have waited for the disk since the last look (they have, at
// the first look, when anything this run read came from the disk): then threads may start.
bool ReadAhead::reads_wait() {
  if (looks_++ % kLookEvery != 0) return false;
  const long blocks = blocks_read_by_this_thread();
  const long read = blocks - std::exchange(blocks_seen_, blocks);
  if (read < kBlocksThatWait) return false;
  allowed_.store(kMostThreads);
  return true;
}

void ReadAhead::begin_folder() {
  if (!tree_later_.root.empty() && allowed_.load() >= kMostThreads) {
    const PendingTree tree = std::exchange(tree_later_, {});
    start_tree(tree.root, tree.below);
  }
}

void ReadAhead::end_folder() {
  matches_asked_ = true;
  hand_over();  // the folder's matches are one batch, however few
}

void ReadAhead::warm_files(const std::shared_ptr<const SharedFolder>& folder,
                           const DirListing& entries, std::vector<bool> chosen) {
  if (!warms_folder(*folder)) return;
  WarmList list{folder, entries.shared_names(), std::move(chosen), 0, 0, entries.end()};
  {
    const std::lock_guard held(tickets_.lock());
    warming_.push_back(std::move(list));
    warm_queued_.store(true);
  }
  add_threads(kMostThreads);
  tickets_.wake_all();
}

void ReadAhead::read_tree(const std::string& root, const DirListing& entries, bool cold) {
  // One tree a run.
  if (folders_.root.fd() >= 0 || !tree_later_.root.empty()) return;
  std::vector<std::string> below;
  for (size_t i = 0; i < entries.end(); i = entries.next(i)) {
    const std::optional<ListedEntry> entry = entries.at(i);
    if (entry && entry->type == HostType::directory && entry->host[0] != '.') {
      below.emplace_back(entry->host);
    }
  }
  if (below.empty()) return;
  // Over a warm cache the walk's own reads cost less than handing them on: the tree waits until
  // the reads of its folders' archives are seen to wait for the disk, if ever.
  if (!cold && allowed_.load() < kMostThreads) {
    tree_later_ = {root, std::move(below)};
    return;
  }
  start_tree(root, below);
}

void ReadAhead::start_tree(const std::string& root, const std::vector<std::string>& below) {
  DirectoryHandle top = open_tree_top(root);
  if (top.fd() < 0) return;
  {
    const std::lock_guard held(tickets_.lock());
    folders_.root = std::move(top);
    folders_.add(below);
    folders_queued_.store(folders_.waiting.size());
  }
  // The reads wait for the disk: as many threads as it serves reads together.
  allowed_.store(kMostThreads);
  add_threads(kMostThreads);
  tickets_.wake_all();
}

bool ReadAhead::has_matches_of(std::string_view key) const {
  return matches_asked_ && holds(key);
}

bool ReadAhead::holds(std::string_view key) const {
  const uint32_t made = tickets_.made();
  const uint64_t tail = key_tail(key);
  for (uint32_t request = oldest_; request != made; ++request) {
    if (key_tails_[request % kSlots] == tail && slots_[request % kSlots].key == key) return true;
  }
  return false;
}

std::optional<OpenedAhead> ReadAhead::take(std::string_view key, AskedFor& asked) {
  // The requests made since the last take are a batch: one wake, if any is needed, for all.
  hand_over();
  // The slots' keys are told apart by their tails, side by side, before any key is read.
  const uint32_t made = tickets_.made();
  const uint64_t tail = key_tail(key);
  for (uint32_t request = oldest_; request != made; ++request) {
    if (key_tails_[request % kSlots] != tail) continue;
    Slot& slot = slot_of(request);
    if (slot.key != key) continue;
    if (slot.state.load(std::memory_order_relaxed) == kFree) continue;
    return take_slot(slot, asked);
  }
  return {};
}

std::optional<OpenedAhead> ReadAhead::take_slot(Slot& slot, AskedFor& asked) {
  // The file taken will hand its descriptor over at its close, which must not allocate: the
  // room is made now. A thread may still be reading the path: it is copied.
  closes_->fds.reserve(closes_->fds.size() + kRingHeld);
  if (threads_.empty() && !slot.by_ring) {
    // Nothing but the caller has seen the request: what it was asked for with is handed over.
    asked.folder = std::move(slot.folder);
    asked.name.swap(slot.name);
  } else {
    asked.folder = slot.folder;
    asked.name = slot.name;
  }
  asked.listed_regular = slot.listed_regular;
  std::optional<OpenedAhead> taken;
  uint32_t state = kWaiting;
  // Not begun, it is dropped: the caller's own open is as quick as a thread's. Under way, it
  // is waited for once reads wait for the disk: the caller's own open would wait on the same
  // disk, and the work be done twice.
  if (slot.by_ring) {
    taken = ring_take(slot);
  } else if (!slot.state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) {
    // Over a warm cache the caller's own open costs less than a sleep and a wake, and no
    // slower a thread: the open under way is dropped.
    if (state == kOpening && allowed_.load() < kMostThreads) {
      drop(slot);
      pass_taken();
      return {};
    }
    wait_while(slot, kOpening);
    if (slot.state.load(std::memory_order_acquire) == kOpened) taken = std::move(slot.file);
    slot.state.store(kFree, std::memory_order_release);
  }
  free_slot(slot);
  // The files are taken in about the order asked: the oldest still held comes next.
  pass_taken();
  return taken;
}

void ReadAhead::pass_taken() {
  const uint32_t made = tickets_.made();
  while (oldest_ != made && slot_of(oldest_).key.empty()) ++oldest_;
}

void ReadAhead::forget() {
  const uint32_t made = tickets_.made();
  while (oldest_ != made) drop(slot_of(oldest_++));
  // The warming walks listings that the change may alter.
  if (warm_queued_.load()) {
    const std::lock_guard held(tickets_.lock());
    warming_.clear();
    warm_queued_.store(false);
  }
}

void ReadAhead::drop(Slot& slot) {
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

// A thread that cannot be started leaves the work to those there are, or to the caller's own
// opens when there is none.
void ReadAhead::add_threads(int wanted) {
  const auto most = static_cast<size_t>(allowed_.load());
  if (threads_.size() >= most) return;
  try {
    threads_.reserve(kMostThreads);
    for (; wanted > 0 && threads_.size() < most; --wanted) {
      threads_.emplace_back(&ReadAhead::run_worker, this);
      tickets_.add_worker();
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void* ReadAhead::run_worker(void* self) {
  static_cast<ReadAhead*>(self)->work();
  return nullptr;
}

void ReadAhead::work() {
  for (;;) {
    if (const std::optional<uint32_t> request = tickets_.claim()) {
      tickets_.wake_for_backlog(kBacklogToWake);
      open_slot(slot_of(*request));
      continue;
    }
    if (warm_queued_.load()) {
      warm_next();
      continue;
    }
    // The lock only when folders wait: a worker that takes it for nothing makes the caller's
    // wakes wait for it.
    std::string folder;
    if (folders_queued_.load() > 0) {
      const std::lock_guard held(tickets_.lock());
      if (!folders_.waiting.empty()) folder = folders_.take();
      folders_queued_.store(folders_.waiting.size());
    }
    if (!folder.empty()) {
      read_folder(folder);
      continue;
    }
    if (!tickets_.sleep([this] { return other_work(); })) return;
  }
}

void ReadAhead::open_slot(Slot& slot) {
  uint32_t state = kWaiting;
  if (!slot.state.compare_exchange_strong(state, kOpening, std::memory_order_acq_rel)) return;
  std::vector<int> closing;
  closing.swap(slot.closes);
  OpenedAhead opened;
  opened.first_block = std::move(slot.file.first_block);
  bool waited = false;
  int result = 0;
  // A failure of any kind is a failed request: the program's own open then tries and reports.
  try {
    result = open_ahead(*slot.folder, slot.name.c_str(), slot.listed_regular, kBlockBytes, opened,
                        waited);
  } catch (...) {
    result = -1;
  }
  if (waited) allowed_.store(kMostThreads);
  slot.file = std::move(opened);
  state = kOpening;
  if (!slot.state.compare_exchange_strong(state, result == 0 ? kOpened : kFailed)) {
    // Dropped while it was opened: nobody takes it.
    slot.file = OpenedAhead();
    slot.state.store(kFree);
  }
  notify_change(slot);
  // After the open, which the caller may be waiting for.
  for (const int fd : closing) ::close(fd);
}

bool ReadAhead::other_work() const {
  return !warming_.empty() || !folders_.waiting.empty();
}

void ReadAhead::warm_next() {
  // Only a hint: a failure of any kind leaves the file to the program's own read.
  try {
    // On the thread's stack: a host name is at most 255 bytes.
    std::array<char, 256> name{};
    std::shared_ptr<const SharedFolder> folder;
    {
      const std::lock_guard held(tickets_.lock());
      if (!next_to_warm(name, folder)) return;
    }
    const bool cached = warm_start(*folder, name.data(), kFirstBlockBytes);
    const std::lock_guard held(tickets_.lock());
    streak_ = cached ? streak_ + 1 : 0;
    if (streak_ >= kWarmStreak) {
      // The rest is most likely in the cache too: it is not worth the calls.
      warming_.clear();
      warm_queued_.store(false);
    }
  } catch (...) {
  }
}

// The next match of the first list, as the folder's search meets it; lists walked to their end
// are dropped.
bool ReadAhead::next_to_warm(std::array<char, 256>& name,
                             std::shared_ptr<const SharedFolder>& folder) {
  while (!warming_.empty()) {
    WarmList& front = warming_.front();
    while (front.next < front.end) {
      const std::optional<ListedEntry> entry = DirListing::at_in(*front.names, front.next);
      front.next = DirListing::next_in(*front.names, front.next);
      const bool chosen = front.count < front.chosen.size() && front.chosen[front.count];
      ++front.count;
      if (entry && chosen && entry->host.size() < name.size()) {
        *std::copy(entry->host.begin(), entry->host.end(), name.begin()) = '\0';
        folder = front.folder;
        return true;
      }
    }
    warming_.pop_front();
    warm_queued_.store(!warming_.empty());
  }
  return false;
}

void ReadAhead::read_folder(const std::string& folder) {
  try {
    const std::vector<std::string> below = warm_directory(folders_.root.fd(), folder);
    if (below.empty()) return;
    {
      const std::lock_guard held(tickets_.lock());
      folders_.add(below);
      folders_queued_.store(folders_.waiting.size());
    }
    tickets_.wake_all();
  } catch (...) {
    // Only a hint: the walk reads the folder itself.
  }
}

}  // namespace korvelin
