#include "host/posix/uring_batch.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "host/posix/system_file_text.h"

#ifdef KORVELIN_HAVE_URING
#include <liburing.h>
#endif

namespace korvelin {

namespace {

// The tag of a close, whose completion comes only when it failed, and is then dropped.
constexpr uint64_t kCloseTag = ~uint64_t{0};

// io_uring_disabled: 0 allowed, 1 for a group only (setup then answers EPERM), 2 off.
// KORVELIN_URING's value, or nothing.
std::string_view uring_setting() {
  const char* value = std::getenv("KORVELIN_URING");
  return value != nullptr ? value : "";
}

bool uring_allowed() {
  if (uring_setting() == "off") return false;
  const std::string setting = system_file_text("/proc/sys/kernel/io_uring_disabled", 16);
  return setting.empty() || setting[0] < '2' || setting[0] > '9';
}

}  // namespace

bool UringBatch::wanted() {
  const std::string_view setting = uring_setting();
  if (setting == "off") return false;
  if (setting == "on") return true;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) == 1;
}

#ifdef KORVELIN_HAVE_URING

struct UringBatch::Ring {
  io_uring ring{};
  bool made = false;
  ~Ring() {
    if (made) io_uring_queue_exit(&ring);
  }
};

std::unique_ptr<UringBatch> UringBatch::make(unsigned depth) {
  if (!uring_allowed()) return nullptr;
  auto ring = std::make_unique<Ring>();
  // One thread submits and takes the completions, and takes them only when it asks: the kernel
  // then runs their ends on that thread, at that time, without interrupting it.
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  if (io_uring_queue_init_params(depth, &ring->ring, &params) < 0) {
    // Older kernels lack those flags; ENOSYS and EPERM say io_uring is off.
    params = {};
    if (io_uring_queue_init_params(depth, &ring->ring, &params) < 0) return nullptr;
  }
  ring->made = true;
  // A kernel that has io_uring but not these operations, or answers every close, takes the plain
  // way too.
  io_uring_probe* probe = io_uring_get_probe_ring(&ring->ring);
  const bool able = (params.features & IORING_FEAT_CQE_SKIP) != 0 && probe != nullptr &&
                    io_uring_opcode_supported(probe, IORING_OP_OPENAT) != 0 &&
                    io_uring_opcode_supported(probe, IORING_OP_READ) != 0 &&
                    io_uring_opcode_supported(probe, IORING_OP_CLOSE) != 0;
  io_uring_free_probe(probe);
  if (!able) return nullptr;
  return std::unique_ptr<UringBatch>(new UringBatch(std::move(ring)));
}

UringBatch::~UringBatch() {
  Done done;
  while (under_way_ > 0 && next(done, true)) {
  }
}

void* UringBatch::entry() {
  io_uring_sqe* sqe = io_uring_get_sqe(&ring_->ring);
  if (sqe == nullptr) {
    io_uring_submit(&ring_->ring);
    sqe = io_uring_get_sqe(&ring_->ring);
  }
  return sqe;
}

void UringBatch::open(int folder, const char* name, int flags, uint64_t tag) {
  auto* sqe = static_cast<io_uring_sqe*>(entry());
  io_uring_prep_openat(sqe, folder, name, flags, 0);
  io_uring_sqe_set_data64(sqe, tag);
  ++under_way_;
}

void UringBatch::read(int fd, void* into, unsigned bytes, uint64_t tag) {
  auto* sqe = static_cast<io_uring_sqe*>(entry());
  io_uring_prep_read(sqe, fd, into, bytes, 0);
  io_uring_sqe_set_data64(sqe, tag);
  ++under_way_;
}

void UringBatch::close(int fd) {
  auto* sqe = static_cast<io_uring_sqe*>(entry());
  io_uring_prep_close(sqe, fd);
  io_uring_sqe_set_data64(sqe, kCloseTag);
  io_uring_sqe_set_flags(sqe, IOSQE_CQE_SKIP_SUCCESS);
}

void UringBatch::submit(unsigned at_least) {
  // Ends that the kernel holds back until asked are run by the same call, without a wait.
  const unsigned queued = io_uring_sq_ready(&ring_->ring);
  if (queued > 0 && queued >= at_least) io_uring_submit_and_get_events(&ring_->ring);
}

bool UringBatch::next(Done& done, bool wait) {
  for (;;) {
    io_uring_cqe* cqe = nullptr;
    if (io_uring_peek_cqe(&ring_->ring, &cqe) != 0) {
      if (!wait || under_way_ == 0) return false;
      const int waited = io_uring_submit_and_wait(&ring_->ring, 1);
      if (waited < 0 && waited != -EINTR) return false;
      continue;
    }
    done = {io_uring_cqe_get_data64(cqe), cqe->res};
    io_uring_cqe_seen(&ring_->ring, cqe);
    if (done.tag == kCloseTag) continue;  // a failed close: nothing to do about it
    --under_way_;
    return true;
  }
}

#else

struct UringBatch::Ring {};

std::unique_ptr<UringBatch> UringBatch::make(unsigned /*depth*/) {
  (void)uring_allowed;
  return nullptr;
}
UringBatch::~UringBatch() = default;
void UringBatch::open(int, const char*, int, uint64_t) {}
void UringBatch::read(int, void*, unsigned, uint64_t) {}
void UringBatch::close(int) {}
void UringBatch::submit(unsigned) {}
bool UringBatch::next(Done&, bool) {
  return false;
}

#endif

UringBatch::UringBatch(std::unique_ptr<Ring> ring) : ring_(std::move(ring)) {}

}  // namespace korvelin
