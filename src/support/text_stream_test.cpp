#include "support/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_console.h"
#include "support/run_end.h"

namespace korvelin {
namespace {

// Whoever watches a terminal sees each line at its end; a file or a pipe gets the text at once
// when the stream is flushed.
TEST(TextStream, SendsEachLineOnATerminalAndHoldsTheTextElsewhere) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    FakeConsole console;
    console.out_terminal = terminal;
    TextStream stream(console);
    stream.write("ARC ");
    stream.write("name");
    EXPECT_EQ(console.writes, 0);  // an open line is held
    stream.line(" -- done");
    stream.line("second");
    const std::vector<std::string> lines = {"ARC name -- done\r\n", "second\r\n"};
    EXPECT_EQ(console.written, terminal ? lines : std::vector<std::string>{});
    stream.flush();
    EXPECT_EQ(console.out, "ARC name -- done\r\nsecond\r\n");
    EXPECT_EQ(console.writes, terminal ? 2 : 1);
  }
}

TEST(TextStream, AFullBufferGoesOutInOneWrite) {
  FakeConsole console;
  console.out_terminal = false;
  TextStream stream(console);
  const std::string line(98, 'x');  // 100 bytes with the line end
  for (int i = 0; i < 1000; ++i) stream.line(line);
  ASSERT_EQ(console.writes, 1);  // as soon as it holds 64 KB
  EXPECT_GE(console.written[0].size(), kStreamBufferBytes);
  EXPECT_LT(console.written[0].size(), kStreamBufferBytes + line.size());
  stream.flush();
  EXPECT_EQ(console.writes, 2);
  EXPECT_EQ(console.out.size(), 100000U);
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

// Under --json the rows are the only thing on standard output: the text goes to standard error,
// each line at once, and the rows held before it go out first.
TEST(TextStream, UnderJsonTextGoesToStandardErrorAndDataToStandardOutput) {
  FakeConsole console;
  console.out_terminal = false;
  TextStream stream(console);
  stream.set_form(output_form_of("--json"));
  stream.write_data("{\"a\":1}\n");
  stream.bell();
  stream.line("Path too long, not searched: C:\\X");
  EXPECT_EQ(console.written, std::vector<std::string>{"{\"a\":1}\n"});
  EXPECT_EQ(console.errors, "Path too long, not searched: C:\\X\n");
  stream.write_data("{\"a\":2}\n");
  EXPECT_EQ(console.writes, 1);  // rows are held for a file or a pipe
  stream.flush();
  EXPECT_EQ(console.out, "{\"a\":1}\n{\"a\":2}\n");
  EXPECT_TRUE(console.linux_text);
}

}  // namespace
}  // namespace korvelin
