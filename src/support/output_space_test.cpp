#include "support/output_space.h"

#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "support/run_end.h"

namespace korvelin {
namespace {

TEST(OutputSpace, EnoughRoomAnswersTrueSilentlyOnEveryDrive) {
  FakeHost h;
  h.fs.add_drive('A', 1000);
  EXPECT_TRUE(check_output_space(h.host, "C:", 1000));
  EXPECT_TRUE(check_output_space(h.host, "A:", 1000));  // exactly equal is enough
  EXPECT_EQ(h.console.out, "");
  EXPECT_EQ(h.console.screen, "");
  EXPECT_EQ(h.console.pauses, 0);
}

TEST(OutputSpace, HardDiskWithoutRoomSaysSoOnceAndAnswersFalse) {
  FakeHost h;
  h.fs.set_free_space('C', 999);
  EXPECT_FALSE(check_output_space(h.host, "C:", 1000));
  EXPECT_EQ(h.console.out, "\aNot enough space on drive C: for next output ARC file.\r\n");
  // A letter with no drive behind it reports -1: the same message.
  EXPECT_FALSE(check_output_space(h.host, "Q:", 1));
  EXPECT_EQ(h.console.screen, "");
  EXPECT_EQ(h.console.pauses, 0);
}

TEST(OutputSpace, EmptyDisketteDriveWaitsForOneWithRoom) {
  FakeHost h;
  h.fs.add_drive('A', -1);
  size_t out_at_first_pause = 0;
  // Room is tested before each prompt, so space that appears during the third pause ends the wait
  // after three prompts and three pauses.
  h.console.on_pause = [&](int pauses) {
    if (pauses == 1) out_at_first_pause = h.console.out.size();
    if (pauses == 3) h.fs.set_free_space('A', 500);
  };
  EXPECT_TRUE(check_output_space(h.host, "A:", 500));
  const std::string told = "\r\n\aNo diskette in drive A:\r\n";
  // The extra line end is written only after the wait is over.
  EXPECT_EQ(h.console.out, told + "\r\n");
  // Everything before the wait was out before the first pause.
  EXPECT_EQ(out_at_first_pause, told.size());
  const std::string prompt = "<UP>Please put another diskette in drive A:\r\n";
  EXPECT_EQ(h.console.screen, prompt + prompt + prompt);
  EXPECT_EQ(h.console.pauses, 3);
}

TEST(OutputSpace, FullDisketteAsksForAnother) {
  FakeHost h;
  h.fs.add_drive('B', 10);
  h.console.on_pause = [&](int) { h.fs.set_free_space('B', 20); };
  EXPECT_TRUE(check_output_space(h.host, "B:", 20));
  // The three line ends at the close come from the message line, the blank line after it and the
  // end of the wait.
  EXPECT_EQ(h.console.out, "\r\n\aNot enough space on diskette -- try another\r\n\r\n\r\n");
  EXPECT_EQ(h.console.screen, "<UP>Please put another diskette in drive B:\r\n");
}

// Nobody could see the prompt or change the diskette for it: the run ends where the wait would
// begin, the reason on both streams, without a prompt or a pause.
TEST(OutputSpace, WithoutATerminalTheDisketteWaitEndsTheRun) {
  FakeHost h;
  h.console.terminal = false;
  h.console.error_is_out_answer = false;
  h.fs.add_drive('A', 10);
  const std::string message =
      "Error -- drive A: needs another diskette, and there is no terminal to ask for it";
  try {
    (void)check_output_space(h.host, "A:", 20);
    ADD_FAILURE() << "the check returned";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status, kStatusFatal);
    EXPECT_FALSE(end.archive_refused);
  }
  h.host.out.flush();
  EXPECT_EQ(h.console.out, "\r\n\aNot enough space on diskette -- try another\r\n\r\n\a\r\n" +
                               message + "\r\n\r\n");
  EXPECT_EQ(h.console.errors, message + "\r\n");
  EXPECT_EQ(h.console.screen, "");
  EXPECT_EQ(h.console.pauses, 0);
}

// Standard output that holds records keeps them alone: what the user must see goes to standard
// error, the prompt once, and the screen is left alone.
TEST(OutputSpace, AmongRecordsTheWordsToTheUserGoToStandardError) {
  FakeHost h;
  h.out.set_form(output_form_of("--json"));
  h.out.set_report_quiet(true);  // as while a job runs
  h.fs.add_drive('A', -1);
  h.fs.set_free_space('C', 10);
  h.console.on_pause = [&](int pauses) {
    if (pauses == 3) h.fs.set_free_space('A', 500);
  };
  EXPECT_TRUE(check_output_space(h.host, "A:", 500));
  EXPECT_FALSE(check_output_space(h.host, "C:", 500));
  h.out.flush();
  EXPECT_EQ(h.console.out, "");
  EXPECT_EQ(h.console.screen, "");
  EXPECT_EQ(h.console.errors,
            "No diskette in drive A:\nPlease put another diskette in drive A:\n"
            "Not enough space on drive C: for next output ARC file.\n");
}

}  // namespace
}  // namespace korvelin
