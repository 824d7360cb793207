#pragma once
// Opens and reads handed to the kernel in batches from one thread, through io_uring: the kernel's
// own workers wait for the disk on many files at once, so that on one CPU no thread of the
// program has to. Absent where the host has io_uring off (or the build has no liburing); the
// callers then take the plain way. Implemented in uring_batch.cpp.

#include <cstdint>
#include <memory>

namespace korvelin {

/// One ring, used by one thread: submissions are queued, handed over together, and their
/// completions taken back one at a time by the tag each was queued with.
class UringBatch {
 public:
  /// What came back for one submission: its tag and its result (a descriptor, a byte count, or
  /// a negated errno).
  struct Done {
    uint64_t tag = 0;
    int result = 0;
  };

  /// A ring of `depth` submissions at once; nothing where io_uring is off or refused, or when
  /// KORVELIN_URING=off (the plain way, kept for such hosts).
  [[nodiscard]] static std::unique_ptr<UringBatch> make(unsigned depth);
  /// Whether a ring is wanted: when this process may run on one CPU only, where threads that wait
  /// for the disk would take turns on it with the program; on any number under KORVELIN_URING=on,
  /// and never under KORVELIN_URING=off (both for tests and measurements).
  [[nodiscard]] static bool wanted();
  UringBatch(const UringBatch&) = delete;
  UringBatch& operator=(const UringBatch&) = delete;
  /// Waits for what is still under way (reads write into their caller's buffers), then closes.
  ~UringBatch();

  /// Queues an open of `name` in the folder `folder` with `flags`.
  void open(int folder, const char* name, int flags, uint64_t tag);
  /// Queues a read of up to `bytes` at the start of `fd` into `into`.
  void read(int fd, void* into, unsigned bytes, uint64_t tag);
  /// Queues the close of `fd`; it answers nothing.
  void close(int fd);
  /// Hands over what was queued, when at least `at_least` submissions are, without waiting; what
  /// has ended meanwhile comes back.
  void submit(unsigned at_least = 1);
  /// Takes one completion that has come back, or with `wait` waits for one (having handed over
  /// what was queued); false when none came (or none is under way).
  [[nodiscard]] bool next(Done& done, bool wait);
  /// Submissions handed over or queued whose completion has not been taken.
  [[nodiscard]] unsigned under_way() const { return under_way_; }

 private:
  struct Ring;
  explicit UringBatch(std::unique_ptr<Ring> ring);
  void* entry();  // a free submission, handing the queued over when there is none

  std::unique_ptr<Ring> ring_;
  unsigned under_way_ = 0;
};

}  // namespace korvelin
