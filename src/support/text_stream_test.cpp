#include "support/text_stream.h"

#include <gtest/gtest.h>

#include "host/fake_console.h"
#include "support/run_end.h"

namespace korvelin {
namespace {

TEST(TextStream, SendsEachLineInOneWrite) {
  FakeConsole console;
  TextStream stream(console);
  stream.write("ARC ");
  stream.write("name");
  EXPECT_EQ(console.writes, 0);  // an open line is held
  stream.line(" -- done");
  stream.line("second");
  EXPECT_EQ(console.out, "ARC name -- done\r\nsecond\r\n");
  EXPECT_EQ(console.writes, 2);
}

TEST(TextStream, FlushSendsAnOpenLine) {
  FakeConsole console;
  TextStream stream(console);
  stream.write("Delete? ");
  stream.flush();
  EXPECT_EQ(console.out, "Delete? ");
  stream.flush();  // nothing left: no empty write
  EXPECT_EQ(console.writes, 1);
}

TEST(TextStream, FailedWriteEndsTheRunWithItsNumber) {
  FakeConsole console;
  console.fail_writes_with = 28;
  TextStream stream(console);
  try {
    stream.line("lost");
    FAIL() << "no failure";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code, 28);
  }
  EXPECT_EQ(stream.flush_quietly(), 0);  // the failed text is not sent twice
}

TEST(TextStream, QuietFlushReportsInsteadOfThrowing) {
  FakeConsole console;
  TextStream stream(console);
  stream.write("open line");
  console.fail_writes_with = 101;
  EXPECT_EQ(stream.flush_quietly(), 101);
}

}  // namespace
}  // namespace korvelin
