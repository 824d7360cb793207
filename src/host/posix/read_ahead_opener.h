#pragma once
// Opening the coming archives of a run ahead of the program, on threads of their own, with the
// first block of each read: the program's own open of each then takes the open file over and
// makes no call of its own. Over a cold cache the disk serves many of these at once; over a warm
// one the calls leave the program's thread. Implemented over POSIX in read_ahead_opener_posix.cpp.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/posix/host_files.h"

namespace korvelin {

/// Threads that open files in the order asked and hold each until the caller takes it by the key
/// it was asked under. One caller thread asks and takes; the threads and the caller hand a file
/// over through its slot alone, without a lock. The threads start with the first request, and
/// destroying the opener joins them and closes every file it still holds.
class ReadAheadOpener {
 public:
  /// Threads that open at once: the disk serves that many reads together.
  static constexpr int kThreads = 16;
  /// Files asked for and not yet taken, held at most; the oldest is dropped beyond them.
  static constexpr uint32_t kHeld = 40;
  /// Slots the requests go round: a power of two, so that the numbering may wrap.
  static constexpr uint32_t kSlots = 64;
  /// Bytes of each file's start read with its open: every archive of a few kilobytes in one.
  static constexpr size_t kBlockBytes = 8192;

  ReadAheadOpener() = default;
  ReadAheadOpener(const ReadAheadOpener&) = delete;
  ReadAheadOpener& operator=(const ReadAheadOpener&) = delete;
  ~ReadAheadOpener();

  /// Asks for the file at `host_path` to be opened ahead (see open_ahead), for `key` to take.
  void open(std::string key, std::string host_path);
  /// The file asked for under `key`, once its open succeeded (an open under way is waited for);
  /// nothing when it failed, was not asked for, or was not begun (it is then dropped).
  [[nodiscard]] std::optional<OpenedAhead> take(std::string_view key);
  /// True when a file asked for under `key` is held, taken by nobody yet.
  [[nodiscard]] bool holds(std::string_view key) const;
  /// How many more files may be asked for before the oldest held is dropped.
  [[nodiscard]] uint32_t room() const;
  /// Drops and closes every file asked for.
  void drop_all();
  /// Requests made so far, and those of them that a thread has begun.
  struct Counts {
    uint32_t asked;
    uint32_t begun;
  };
  [[nodiscard]] Counts counts() const { return {asked_.load(), claimed_.load()}; }
  /// Where the files taken leave their descriptors to be closed by the threads.
  [[nodiscard]] const std::shared_ptr<PendingCloses>& closes() const { return closes_; }

 private:
  // A slot's life: free, asked (waiting), being opened, opened or failed, then free again once
  // taken. A slot dropped while it is being opened is freed by its thread.
  enum State : uint32_t { kFree, kWaiting, kOpening, kOpened, kFailed, kDropped };
  struct Slot {
    std::atomic<uint32_t> state = kFree;
    std::string key;          // the caller's alone; empty once taken or dropped
    size_t hash = 0;          // of the key, looked at first
    std::string host_path;    // written before the slot is asked for, read by a thread after
    OpenedAhead file;         // written by a thread before it marks the slot opened
    std::vector<int> closes;  // descriptors for the thread that begins the slot to close
  };

  [[nodiscard]] Slot& slot_of(uint32_t request) { return slots_[request % kSlots]; }
  void drop(Slot& slot);
  void free_slot(Slot& slot);
  void wake_if_waiting();
  void start_threads();
  void add_thread();
  void work();
  void open_slot(Slot& slot);

  std::array<Slot, kSlots> slots_;
  // Requests are numbered from 0: `asked_` have been made, `claimed_` begun by a thread, and
  // those before `oldest_` taken or dropped by the caller (some after it may be too).
  std::atomic<uint32_t> asked_ = 0;
  std::atomic<uint32_t> claimed_ = 0;
  uint32_t oldest_ = 0;
  bool started_ = false;
  std::atomic<int> sleeping_ = 0;     // threads asleep or about to be, waiting for a request
  std::atomic<bool> waking_ = false;  // the caller has woken a thread that has not yet run
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
  std::shared_ptr<PendingCloses> closes_ = std::make_shared<PendingCloses>();
};

}  // namespace korvelin
