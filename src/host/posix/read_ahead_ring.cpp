// The read-ahead's opens through one ring (UringBatch), on the caller's thread: once reads wait
// for the disk on one CPU, the kernel's workers wait for many files at once, and no thread of the
// program has to take turns with it on that CPU.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "host/posix/read_ahead.h"

namespace korvelin {

namespace {

// Submissions at once: the held files' opens and reads, and the closes of those taken.
constexpr unsigned kRingDepth = 512;
// Reads handed over together, unless one is waited for: each hand-over asks the disk once, and
// on a virtual machine each ask of the disk costs an exit to its host.
constexpr unsigned kReadsTogether = 16;
// The program's open of an archive for a run that writes nothing, never through a link.
constexpr int kRingOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
// A file DOS cannot express the size of is left to the program's own open, which refuses it.
constexpr off_t kTooLarge = off_t{1} << 31;

// A submission's tag: the slot, and whether it is the slot's open or its read.
constexpr uint64_t tag_of(size_t slot, bool read) {
  return slot * 2 + (read ? 1 : 0);
}

}  // namespace

// The ring opens at once, looking only at what it opened, as the program's own open does in a
// folder that only its owner may change for a name its listing showed as a regular file: no one
// else can have put a FIFO or a device in that file's place. The open does not block and follows
// no link; what it opened is looked at (fstat) before anything is read from it, since a read of a
// FIFO would take its data. Every other request goes to the threads, which look first.
bool ReadAhead::ring_serves(const SharedFolder& folder, bool listed_regular) {
  if (!ring_wanted_ || !listed_regular || folder.writers != FolderWriters::owner_only ||
      allowed_.load() < kMostThreads) {
    return false;
  }
  if (!ring_tried_) {
    ring_tried_ = true;
    ring_ = UringBatch::make(kRingDepth);
  }
  return ring_ != nullptr;
}

void ReadAhead::ring_begin(uint32_t request, Slot& slot) {
  // The descriptors of the files taken close through the ring, without a call of their own.
  for (const int fd : slot.closes) ring_->close(fd);
  slot.closes.clear();
  slot.state.store(kOpening, std::memory_order_release);
  // Numbered as every request; begun at once when there is no thread to claim it, and a thread
  // that claims it finds it under way.
  tickets_.make();
  if (threads_.empty()) static_cast<void>(tickets_.claim());
  ring_->open(slot.folder->fd, slot.name.c_str(), kRingOpenFlags, tag_of(request % kSlots, false));
  ring_opens_queued_ = true;
}

void ReadAhead::hand_over() {
  tickets_.flush();
  if (ring_ && std::exchange(ring_opens_queued_, false)) ring_->submit();
}

void ReadAhead::wait_freed(const Slot& slot) {
  if (slot.by_ring) return ring_while(slot, kDropped);
  wait_while(slot, kDropped);
}

std::optional<OpenedAhead> ReadAhead::ring_take(Slot& slot) {
  ring_while(slot, kOpening);
  std::optional<OpenedAhead> taken;
  if (slot.state.load(std::memory_order_acquire) == kOpened) taken = std::move(slot.file);
  slot.state.store(kFree, std::memory_order_release);
  return taken;
}

void ReadAhead::ring_while(const Slot& slot, uint32_t state) {
  UringBatch::Done done;
  while (slot.state.load(std::memory_order_acquire) == state && ring_->next(done, true)) {
    ring_done(done);
  }
  // What else has come is taken too, and the reads it queued handed over once there are a few:
  // they go to the disk while the program lists this file and the next.
  while (ring_->next(done, false)) ring_done(done);
  ring_->submit(kReadsTogether);
}

void ReadAhead::ring_done(const UringBatch::Done& done) {
  Slot& slot = slots_[done.tag / 2];
  if (done.result < 0) return ring_finish(slot, false);
  if (done.tag % 2 == 1) {
    slot.file.first_block.resize(static_cast<size_t>(done.result));
    return ring_finish(slot, true);
  }
  slot.file.fd = done.result;
  struct stat seen {};
  if (slot.state.load() == kDropped || ::fstat(done.result, &seen) != 0 || !S_ISREG(seen.st_mode) ||
      seen.st_size >= kTooLarge) {
    return ring_finish(slot, false);
  }
  slot.file.size = seen.st_size;
  slot.file.id = {static_cast<uint64_t>(seen.st_dev), static_cast<uint64_t>(seen.st_ino)};
  std::vector<uint8_t>& block = slot.file.first_block;
  block.resize(static_cast<size_t>(std::min<off_t>(seen.st_size, kBlockBytes)));
  if (block.empty()) return ring_finish(slot, true);
  ring_->read(done.result, block.data(), static_cast<unsigned>(block.size()),
              tag_of(done.tag / 2, true));
}

void ReadAhead::ring_finish(Slot& slot, bool opened) {
  uint32_t state = kOpening;
  const bool kept = slot.state.compare_exchange_strong(state, opened ? kOpened : kFailed);
  if (kept && opened) return;
  // Failed, or dropped while it was opened: nobody takes it.
  if (slot.file.fd >= 0) ring_->close(std::exchange(slot.file.fd, -1));
  slot.file.first_block.clear();
  if (!kept) slot.state.store(kFree, std::memory_order_release);
}

void ReadAhead::ring_drain() {
  if (!ring_) return;
  // The reads under way write into the slots' blocks: they end before the slots do.
  UringBatch::Done done;
  while (ring_->under_way() > 0 && ring_->next(done, true)) ring_done(done);
  ring_->submit();
  ring_.reset();
}

}  // namespace korvelin
