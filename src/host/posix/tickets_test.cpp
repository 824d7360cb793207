#include "host/posix/tickets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace korvelin {
namespace {

// Waits until `done()` holds, giving the CPU to the other threads meanwhile; false when it does
// not within a minute, which only ends a test whose event never comes.
template <typename Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Workers that claim every request once, in any order, and sleep when none waits: each of many
// requests made one by one, with pauses in which every worker falls asleep, is begun exactly
// once, none before it is made, and stopping wakes and ends them all.
TEST(TicketsTest, EveryRequestIsBegunOnceAndNoneBeforeItIsMade) {
  constexpr uint32_t kRequests = 20000;
  constexpr int kWorkers = 4;
  Tickets tickets;
  const auto begun = std::make_unique<std::atomic<int>[]>(kRequests);
  std::atomic<uint32_t> published = 0;
  std::atomic<bool> early = false;
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    tickets.add_worker();
    workers.emplace_back([&] {
      for (;;) {
        if (const std::optional<uint32_t> request = tickets.claim()) {
          if (*request >= published.load()) early = true;
          begun[*request].fetch_add(1);
          continue;
        }
        if (!tickets.sleep([] { return false; })) return;
      }
    });
  }
  for (uint32_t request = 0; request < kRequests; ++request) {
    published.store(request + 1);
    tickets.make();
    if (request % 1000 == 999) {
      // The end of a batch: a last request alone wakes a worker too. Once every request made is
      // begun, every worker sleeps, and the next request must wake one.
      tickets.flush();
      if (!wait_until(
              [&] { return tickets.begun() == request + 1 && tickets.sleeping() == kWorkers; })) {
        ADD_FAILURE() << "after request " << request << ": " << tickets.begun() << " begun, "
                      << tickets.sleeping() << " asleep";
        break;
      }
    }
  }
  tickets.flush();
  EXPECT_TRUE(
      wait_until([&] { return tickets.begun() == kRequests && tickets.sleeping() == kWorkers; }));
  tickets.stop();
  for (std::thread& worker : workers) worker.join();
  EXPECT_FALSE(early.load());
  for (uint32_t request = 0; request < kRequests; ++request) {
    ASSERT_EQ(begun[request].load(), 1) << request;
  }
}

// A worker asleep wakes for the other work that its condition names, announced by wake_all.
TEST(TicketsTest, ASleepingWorkerWakesForOtherWork) {
  Tickets tickets;
  bool more = false;  // under tickets.lock()
  std::atomic<bool> woke = false;
  tickets.add_worker();
  std::thread worker([&] {
    while (tickets.sleep([&] { return more; })) {
      const std::lock_guard held(tickets.lock());
      if (more) woke = true;
      more = false;
    }
  });
  EXPECT_TRUE(wait_until([&] { return tickets.sleeping() == 1; }));
  {
    const std::lock_guard held(tickets.lock());
    more = true;
  }
  tickets.wake_all();
  EXPECT_TRUE(wait_until([&] { return woke.load(); }));
  tickets.stop();
  worker.join();
}

}  // namespace
}  // namespace korvelin
