#include "support/archive_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_host.h"

namespace korvelin {
namespace {

constexpr std::string_view kNote =
    "korvelin: waiting for another run that is writing in C:\\OUT\\\n";

// Another run holds C:\OUT\ until this one has paused `held_ms`: a short wait goes unsaid, one of
// a second is said once on standard error, and the run goes on waiting until it has the folder.
TEST(DirectoryWait, AWaitOfASecondIsSaidOnceAndGoesOn) {
  struct Case {
    int held_ms;
    bool said;
  };
  for (const Case c : {Case{0, false}, Case{900, false}, Case{INT_MAX, true}}) {
    SCOPED_TRACE(c.held_ms);
    FakeHost h;
    h.fs.add_directory("C:\\OUT");
    if (c.held_ms > 0) h.fs.hold_directory("C:\\OUT\\");
    h.console.on_pause = [&](int) {
      if (h.console.paused_ms >= c.held_ms) h.fs.let_go_of_directory("C:\\OUT\\");
    };
    const std::unique_ptr<DirectoryLock> lock = lock_output_directory(h.host, "C:\\OUT\\");
    EXPECT_NE(lock, nullptr);
    EXPECT_EQ(h.fs.held_directories, 1);
    EXPECT_EQ(h.console.errors, c.said ? kNote : "");
    // Asked for again in short pauses for a second at most, then awaited.
    const std::vector<std::string> waited = {"wait C:\\OUT"};
    EXPECT_EQ(h.fs.effects, c.said ? waited : std::vector<std::string>{});
    const int asked_ms = std::min(c.held_ms, 1000);
    EXPECT_GE(h.console.paused_ms, asked_ms);
    EXPECT_LT(h.console.paused_ms, asked_ms + 100);
  }
}

}  // namespace
}  // namespace korvelin
