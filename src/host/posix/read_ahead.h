#pragma once
// Reading ahead of a run that writes nothing, on one set of threads: the coming archives are
// opened, their first block read, for the program's own open of each to take over without a
// call of its own; and the folders of a tree are read ahead of its walk over a cold cache. Over
// a cold cache the disk serves many of these at once; over a warm one the calls leave the
// program's thread. Implemented over POSIX in read_ahead.cpp.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dir_listing.h"
#include "host/posix/open_ahead.h"
#include "host/posix/tickets.h"
#include "host/posix/uring_batch.h"
#include "host/posix/warm_directory.h"
#include "host/posix/worker_thread.h"

namespace korvelin {

/// Files opened ahead in the order asked, each held until the caller takes it by the key it was
/// asked under, and the folders of one tree read ahead. One caller thread asks, takes and
/// forgets; the threads start only once the caller's reads wait for the disk (over a warm cache
/// the requests are the caller's own opens, without a lookup of the name), and sleep when nothing
/// waits.
/// Destroying it joins them and closes every file it still holds.
/// What a file was asked for with: its folder (none when it was not asked for), its host name
/// there, and whether the folder's listing showed a regular file there.
struct AskedFor {
  std::shared_ptr<const SharedFolder> folder;
  std::string name;
  bool listed_regular = false;
};

class ReadAhead {
 public:
  /// Threads at most, once reads wait for the disk: it serves that many together.
  static constexpr int kMostThreads = 16;
  /// Files asked for and not yet taken, held at most; the oldest is dropped beyond them.
  static constexpr uint32_t kHeld = 40;
  /// Bytes of each file's start read with its open: a small archive in one, and what lies beyond
  /// read by the program from the file, which its open ahead has brought into the cache. Each held
  /// file keeps its block: forty of the program's own 8 KB would add a few hundred KB to a cold
  /// run's peak memory.
  static constexpr size_t kBlockBytes = 2048;
  /// Files asked for and not yet taken, held at most, once the ring serves them, and how many the
  /// caller asks for ahead: the disk serves that many reads together.
  static constexpr uint32_t kRingHeld = 104;
  static constexpr size_t kRingSpan = 96;
  /// Files of a large folder found in the cache one after another that end its warming.
  static constexpr int kWarmStreak = 64;
  /// Blocks of 512 bytes read from the disk, before the first request or between two looks, that
  /// show the reads to wait: a few pages that the host let go of in a warm cache do not, a cold
  /// archive in four does, and so does the listing of a cold folder of a few hundred names.
  static constexpr long kBlocksThatWait = 64;

  /// No thread until a read waits for the disk: over a warm cache the program's own calls cost
  /// less than handing them on, and threads would only add to the CPU time.
  ReadAhead();
  /// At most `warm_threads` threads until a read waits for the disk (the tests' choice).
  explicit ReadAhead(int warm_threads);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  /// Asks for the file `name` of `folder` (a host name) to be opened ahead, for the open of `key`
  /// to take; `listed_regular` when the folder's listing showed a regular file there.
  void open(std::string_view key, std::string_view name, std::shared_ptr<const SharedFolder> folder,
            bool listed_regular);
  /// Files held at most: more once the ring serves them.
  [[nodiscard]] uint32_t most_held() const { return ring_ ? kRingHeld : kHeld; }
  /// Files that may be asked for now without dropping one held.
  [[nodiscard]] uint32_t room() const {
    const uint32_t held = tickets_.made() - oldest_;
    return held < most_held() ? most_held() - held : 0;
  }
  /// True once reads are seen to wait for the disk: every thread may run.
  [[nodiscard]] bool reads_waited() const { return allowed_.load() >= kMostThreads; }
  /// True when a large folder's files are worth warming: reads wait for the disk, and the ring
  /// does not serve the folder (through it the asks of single files are all it needs).
  [[nodiscard]] bool warms_folder(const SharedFolder& folder) {
    return reads_waited() && !ring_serves(folder, true);
  }
  /// Comes before the files of one folder's listing are asked for: a tree passed over at first is
  /// read ahead now, once its archives' reads are seen to wait.
  void begin_folder();
  /// Comes after every file of one folder's listing that the program will open was asked for
  /// with open(): they are one batch, however few, and has_matches_of holds for them.
  void end_folder();
  /// Once reads wait for the disk, reads the start of each file of the listing `entries` of
  /// `folder` that `chosen` marks (by its order in the listing) into the cache, in the listing's
  /// order, until a run of them proves to be there already: a folder of more files than the held
  /// ones have room for. `chosen` marks only regular files that the program will open.
  void warm_files(const std::shared_ptr<const SharedFolder>& folder, const DirListing& entries,
                  std::vector<bool> chosen);
  /// Reads ahead the folders below the host directory `root`, whose listing is `entries`, in the
  /// order a walk reads them, once reads wait for the disk: at once when `cold`, else once the
  /// archives asked for show it.
  void read_tree(const std::string& root, const DirListing& entries, bool cold);
  /// True when every file of a folder was asked for (see end_folder) and `key` is still held:
  /// asking for it again is needless.
  [[nodiscard]] bool has_matches_of(std::string_view key) const;
  /// The file asked for under `key`, once its open succeeded (an open under way is waited for,
  /// over a cold cache); nothing when it failed, was not asked for, or was not begun (it is then
  /// dropped). When asked for and not given, `asked` tells what it was asked for with.
  [[nodiscard]] std::optional<OpenedAhead> take(std::string_view key, AskedFor& asked);
  /// Drops and closes every file asked for: a change may have made them wrong.
  void forget();
  /// Where the files taken leave their descriptors to be closed by the threads.
  [[nodiscard]] const std::shared_ptr<PendingCloses>& closes() const { return closes_; }

  /// Requests made so far, those a thread has begun, and the threads asleep (or about to be).
  struct Counts {
    uint32_t asked;
    uint32_t begun;
    int asleep;
  };
  [[nodiscard]] Counts counts() const {
    return {tickets_.made(), tickets_.begun(), tickets_.sleeping()};
  }
  /// Files worth asking for ahead of the one being read, where the caller would ask `usual`: more
  /// through the ring, which keeps many opens and reads in flight from the caller's thread.
  [[nodiscard]] size_t span(size_t usual) const { return ring_ ? kRingSpan : usual; }
  /// Threads started.
  [[nodiscard]] size_t threads() const { return threads_.size(); }

 private:
  // Slots the requests go round: a power of two, so that the numbering may wrap.
  static constexpr uint32_t kSlots = 128;
  static_assert(kSlots >= kRingHeld && kRingHeld > kRingSpan);
  // A slot's life: free, asked (waiting), being opened, opened or failed, then free again once
  // taken. A slot dropped while it is being opened is freed by its thread.
  enum State : uint32_t { kFree, kWaiting, kOpening, kOpened, kFailed, kDropped };
  struct Slot {
    std::atomic<uint32_t> state = kFree;
    std::string key;   // the caller's alone; empty once taken or dropped
    std::string name;  // the host name, written before the slot is asked for, read by a thread
    bool listed_regular = false;
    std::shared_ptr<const SharedFolder> folder;  // the entry's folder, opened through
    OpenedAhead file;         // written by a thread before it marks the slot opened
    std::vector<int> closes;  // descriptors for the thread that begins the slot to close
    bool by_ring = false;     // opened through the ring, on the caller's thread, not by a thread
  };

  [[nodiscard]] Slot& slot_of(uint32_t request) { return slots_[request % kSlots]; }
  [[nodiscard]] bool holds(std::string_view key) const;
  void drop(Slot& slot);
  [[nodiscard]] std::optional<OpenedAhead> take_slot(Slot& slot, AskedFor& asked);
  void pass_taken();  // moves the oldest past the requests taken or dropped
  void hand_over();   // starts the requests made since the last: the threads', the ring's
  void free_slot(Slot& slot);
  void wait_while(const Slot& slot, uint32_t state);
  void notify_change(const Slot& slot);
  [[nodiscard]] bool reads_wait();
  void add_threads(int wanted);
  static void* run_worker(void* self);
  void work();
  void open_slot(Slot& slot);
  void start_tree(const std::string& root, const std::vector<std::string>& below);
  void read_folder(const std::string& folder);
  [[nodiscard]] bool other_work() const;  // under tickets_.lock()
  void warm_next();
  // The ring's side (read_ahead_ring.cpp), all on the caller's thread.
  [[nodiscard]] bool ring_serves(const SharedFolder& folder, bool listed_regular);
  void ring_begin(uint32_t request, Slot& slot);
  void ring_while(const Slot& slot, uint32_t state);
  void wait_freed(const Slot& slot);  // a dropped slot's thread or ring done with it
  [[nodiscard]] std::optional<OpenedAhead> ring_take(Slot& slot);
  void ring_done(const UringBatch::Done& done);
  void ring_finish(Slot& slot, bool opened);
  void ring_drain();

  std::array<Slot, kSlots> slots_;
  // The end of each slot's key as it was asked for, looked at before the key: a look for a key
  // reads one line of memory for many slots, not a key of each (see key_tail).
  std::array<uint64_t, kSlots> key_tails_{};
  Tickets tickets_;
  uint32_t oldest_ = 0;  // requests before it have been taken or dropped (some after it may be)
  bool matches_asked_ = false;
  // Threads that may run: none, or the tests' choice, raised to kMostThreads once reads wait.
  std::atomic<int> allowed_ = 0;
  uint32_t looks_ = 0;    // requests while no thread may start (the caller's thread only)
  long blocks_seen_ = 0;  // blocks the caller's thread had read at the last look
  // The caller waits for a slot's change of state on this, never spinning.
  std::mutex changed_mutex_;
  std::condition_variable changed_;
  std::atomic<const Slot*> awaited_ = nullptr;
  // A tree asked for over a warm cache, started if its archives' reads come to wait.
  struct PendingTree {
    std::string root;
    std::vector<std::string> below;
  };
  PendingTree tree_later_;
  FolderQueue folders_;                     // under tickets_.lock()
  std::atomic<size_t> folders_queued_ = 0;  // its size, looked at without the lock
  // Large folders' files to warm: those that `chosen` marks by their order (`count` the next
  // one's) in the folder's listing, walked in its buffer (shared, not copied: a large folder's
  // names would double the run's memory) from the place `next` to `end`. Under tickets_.lock(),
  // as the count of files found warm in a row; forget() drops them before any change to a
  // listing.
  struct WarmList {
    std::shared_ptr<const SharedFolder> folder;
    std::shared_ptr<const std::string> names;
    std::vector<bool> chosen;
    size_t count = 0;
    size_t next = 0;
    size_t end = 0;
  };
  [[nodiscard]] bool next_to_warm(std::array<char, 256>& name,
                                  std::shared_ptr<const SharedFolder>& folder);  // under the lock
  std::deque<WarmList> warming_;
  int streak_ = 0;
  std::atomic<bool> warm_queued_ = false;  // warming_ is not empty, looked at without the lock
  std::vector<WorkerThread> threads_;
  // Once reads wait, on one CPU, the opens and first reads of a folder that only its owner may
  // change go through one ring instead of the threads; made at the first such request.
  bool ring_wanted_ = false;
  bool ring_tried_ = false;
  bool ring_opens_queued_ = false;  // opens queued since the last hand-over
  std::unique_ptr<UringBatch> ring_;
  std::shared_ptr<PendingCloses> closes_ = std::make_shared<PendingCloses>();
};

}  // namespace korvelin
