#include "host/posix/tickets.h"

namespace korvelin {

void Tickets::make() {
  made_.fetch_add(1);
  // Only when every worker sleeps is one woken, once a second request waits: a worker awake
  // looks at the requests before it sleeps, and the caller's next look (flush) wakes one for a
  // request alone. A run of requests so costs the caller one wake, not one for each.
  if (made_.load() - begun_.load() >= 2) flush();
}

void Tickets::flush() {
  if (made_.load() != begun_.load() && sleeping_.load() == workers_.load() && workers_.load() > 0) {
    wake_one();
  }
}

// Under the lock, so that a worker between its last look and its wait is not missed; a worker
// already woken and not yet running is not woken twice, so a run of requests costs one wake.
void Tickets::wake_one() {
  {
    const std::lock_guard held(mutex_);
    if (waiting_ <= woken_) return;
    ++woken_;
  }
  ready_.notify_one();
}

std::optional<uint32_t> Tickets::claim() {
  // The count of begun requests first: read after it, the count made is at least what it was
  // then, so a claim that still finds the begun count unchanged is of a request already made.
  uint32_t begun = begun_.load();
  for (;;) {
    if (begun == made_.load()) return std::nullopt;
    if (begun_.compare_exchange_weak(begun, begun + 1)) return begun;
  }
}

void Tickets::wake_for_backlog(uint32_t backlog) {
  if (made_.load() - begun_.load() <= backlog || sleeping_.load() == 0) return;
  wake_one();
}

void Tickets::wake_all() {
  ready_.notify_all();
}

void Tickets::stop() {
  {
    const std::lock_guard held(mutex_);
    stopping_.store(true);
  }
  ready_.notify_all();
}

}  // namespace korvelin
