#include "driver/run_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "host/fake_host.h"
#include "unit/arc_fixture.h"

namespace korvelin {
namespace {

constexpr std::string_view kClosing = "\r\nKORVELIN processing done.\r\n\r\n";

struct DriverRun {
  FakeHost h;
  int status = -1;

  explicit DriverRun(std::vector<std::string> words, int fail_writes_with = 0) {
    h.fs.set_current_directory("C:\\WORK");
    h.console.fail_writes_with = fail_writes_with;
    status = run_program(h.host, words);
  }
};

bool starts_with_usage(std::string_view out) {
  return out.starts_with("\aKORVELIN.EXE -- A general ARC file utility") &&
         out.ends_with("\r\n\r\nVersion 1.0\r\n");
}

TEST(RunDriver, NoParametersShowTheUsageScreenAndNoClosingNotice) {
  DriverRun run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(starts_with_usage(run.h.console.out)) << run.h.console.out;
  EXPECT_EQ(run.h.console.screen, "<CLS>");
  EXPECT_TRUE(run.h.console.tones.empty());
}

TEST(RunDriver, EveryRunClearsTheScreenOnceAndEndsWithTheClosingNotice) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"/L"}, {"/C"}, {"/A/T"}, {"NOTHING", "/P/S"}, {"C:\\NOWHERE\\*.*", "/DA/DD/I"}}) {
    SCOPED_TRACE(words[0]);
    DriverRun run(words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.h.console.out, kClosing);
    EXPECT_EQ(run.h.console.screen, "<CLS>");
    EXPECT_EQ(run.h.console.tones, (std::vector<std::pair<int, int>>{{560, 50}}));
  }
}

TEST(RunDriver, FatalErrorEndsTheRunWithStatusZeroAndNoClosingNotice) {
  DriverRun run({"/L", "/PQ", "/S"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.h.console.out, "\a\r\nError -- Input maximum size invalid\r\n\r\n");
  EXPECT_TRUE(run.h.console.tones.empty());
}

TEST(RunDriver, FailedOutputEndsWithItsNumberAndOneReportLine) {
  for (const int code : {28, 101}) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{}, {"/L"}, {"/PX"}}) {
      DriverRun run(words, code);
      EXPECT_EQ(run.status, code);
      const std::string& report = run.h.console.errors;
      EXPECT_TRUE(report.starts_with("Input/output failure " + std::to_string(code))) << report;
      EXPECT_TRUE(report.ends_with("\r\n"));
      EXPECT_EQ(report.find('\n'), report.size() - 1);
      EXPECT_EQ(run.h.console.writes, 2);  // the first line, then the report
    }
  }
}

TEST(RunDriver, AFailureInTheMiddleOfALineIsReportedOnALineOfItsOwn) {
  FakeHost h;
  h.fs.add_file("C:\\A.ARC", fixture::make_archive({fixture::member("X.TXT", "x")}));
  h.fs.add_file("C:\\CMP\\X.TXT", "other");
  h.fs.plant_failure(FakeOp::erase, "C:\\CMP\\X.TXT", EACCES);
  const std::vector<std::string> words = {"C:\\A.ARC", "C:\\CMP\\", "/DD", "/F"};
  EXPECT_EQ(run_program(h.host, words), EACCES);
  EXPECT_TRUE(h.console.out.ends_with(
      "X.TXT        -- File size differs\r\n"
      "Input/output failure 13 (Permission denied) while erasing C:\\CMP\\X.TXT\r\n"))
      << h.console.out;
}

}  // namespace
}  // namespace korvelin
