/*
 * Runs both message functions against a fake host and compares what reached its console: standard
 * output, standard error and the tones.
 */
#include "support/messages.h"

#include <gtest/gtest.h>

#include <utility>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/report_text.h"

namespace korvelin {
namespace {

TEST(Messages, FatalErrorWritesBellAndMessageThenEndsWithStatusOne) {
  for (const bool error_is_out : {false, true}) {
    FakeHost h;
    // When both streams lead to the same place, the message must not appear there twice, so
    // standard error is expected to stay empty.
    h.console.error_is_out_answer = error_is_out;
    try {
      fatal_error(h.host, "Error -- too many output files");
      FAIL() << "fatal_error returned";
    } catch (const RunEnded& end) {
      EXPECT_EQ(end.status, 1);
    }
    EXPECT_EQ(h.console.out, fixture::fatal_report("Error -- too many output files"));
    EXPECT_EQ(h.console.errors, error_is_out ? "" : "Error -- too many output files\r\n");
  }
}

TEST(Messages, ClosingNoticeWritesItsLinesThenSoundsTheTone) {
  FakeHost h;
  closing_notice(h.host, "KORVELIN processing done.");
  EXPECT_EQ(h.console.out, "\r\nKORVELIN processing done.\r\n\r\n");
  // Ends the test if no tone was recorded, as the next line reads the first one.
  ASSERT_EQ(h.console.tones.size(), 1U);
  EXPECT_EQ(h.console.tones[0], std::make_pair(560, 50));
}

}  // namespace
}  // namespace korvelin
