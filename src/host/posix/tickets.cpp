#include "host/posix/tickets.h"

namespace korvelin {

void Tickets::make() {
  made_.fetch_add(1);
  // Only when every worker sleeps is one woken, and one at a time: a worker awake will look at
  // the requests before it sleeps, and a run of requests costs this thread one wake.
  if (sleeping_.load() == workers_.load() && workers_.load() > 0 && !waking_.exchange(true)) {
    // Taken so that a worker between its last look and its wait is not missed.
    { const std::lock_guard held(mutex_); }
    ready_.notify_one();
  }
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
  { const std::lock_guard held(mutex_); }
  ready_.notify_one();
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
