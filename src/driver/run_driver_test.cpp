#include "driver/run_driver.h"

#include "arc/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_host.h"
#include "unit/arc_fixture.h"
#include "unit/report_text.h"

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

TEST(RunDriver, FatalErrorEndsTheRunWithStatusOneAndNoClosingNotice) {
  DriverRun run({"/L", "/PQ", "/S"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.h.console.out, fixture::fatal_report("Error -- Input maximum size invalid"));
  EXPECT_EQ(run.h.console.errors, "Error -- Input maximum size invalid\r\n");
  EXPECT_TRUE(run.h.console.tones.empty());
}

// The template is named as the whole run searched for it, also when /S moved through the tree.
TEST(RunDriver, ARunThatMatchedNothingSaysSoOnStandardErrorOnly) {
  struct Case {
    std::vector<std::string> words;
    std::string errors;
  };
  const Case cases[] = {
      {{"NOTHING", "/L"}, "No ARC file matches C:\\WORK\\NOTHING.ARC\r\n"},
      {{"Q", "/S/C"}, "No ARC file matches C:\\WORK\\Q.ARC\r\n"},
      {{"/L"}, "No ARC file template given\r\n"},
      {{"C:\\A.ARC"}, ""},
      {{"*.ARC", "/S"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    FakeHost h;
    h.fs.set_current_directory("C:\\WORK");
    h.fs.add_file("C:\\A.ARC", fixture::make_archive({}));
    h.fs.add_file("C:\\WORK\\DEEP\\B.ARC", fixture::make_archive({}));
    EXPECT_EQ(run_program(h.host, c.words), 0);
    EXPECT_TRUE(h.console.out.ends_with(kClosing)) << h.console.out;
    EXPECT_EQ(h.console.errors, c.errors);
  }
}

// Standard error names what went wrong, one note a line, besides what it said already. The
// fatal message comes first, then the archive the run was at: here the third of a tree, the
// archives before it listed.
TEST(RunDriver, AFatalErrorNamesTheArchiveAtHand) {
  FakeHost h;
  const std::string good = fixture::make_archive({fixture::member("X.TXT", "x")});
  h.fs.add_file("C:\\BBS\\A.ARC", good);
  h.fs.add_file("C:\\BBS\\OLD\\B1.ARC", good);
  h.fs.add_file("C:\\BBS\\OLD\\B2.ARC", "PK\x03\x04" + std::string(40, 'z'));
  h.fs.add_file("C:\\BBS\\OLD\\B3.ARC", good);
  h.fs.set_host_name("C:\\BBS", "bbs");
  EXPECT_EQ(run_program(h.host, std::vector<std::string>{"C:\\BBS\\*", "/L", "/S"}), 1);
  EXPECT_EQ(h.console.errors,
            "Error -- file is not a recognized ARC file.\r\n"
            "korvelin: while reading C:\\BBS\\OLD\\B2.ARC (/C/bbs/OLD/B2.ARC)\n");
  EXPECT_NE(h.console.out.find("B1.ARC"), std::string::npos);
  EXPECT_EQ(h.console.out.find("B3.ARC"), std::string::npos);
  // A usage screen or a normal end names nothing.
  FakeHost usage;
  usage.fs.add_file("C:\\A.ARC", good);
  EXPECT_EQ(run_program(usage.host, std::vector<std::string>{"C:\\A.ARC", "/C"}), 0);
  EXPECT_TRUE(usage.console.notes.empty());
}

// A comparison or output directory that is not there is said once, before the first archive's
// job; the job runs as ever. One that exists, the search directory under /S and a job without
// a directory say nothing.
TEST(RunDriver, AMissingDirectoryOfTheJobIsNotedOnce) {
  const std::string archive = fixture::make_archive({fixture::member("X.TXT", "x")});
  const std::string note = "korvelin: directory C:\\NODIR\\ does not exist";
  struct Case {
    std::vector<std::string> words;
    bool noted;
  };
  const std::vector<Case> cases = {
      {{"C:\\*.ARC", "C:\\NODIR\\", "/DD", "/T"}, true},
      {{"C:\\*.ARC", "C:\\NODIR\\", "/DA", "/T"}, true},
      {{"C:\\*.ARC", "C:\\NODIR\\", "/P"}, true},
      {{"C:\\*.ARC", "C:\\NODIR\\", "/I"}, true},
      {{"C:\\*.ARC", "C:\\CMP\\", "/DD", "/T"}, false},
      {{"C:\\*.ARC", "C:\\NODIR\\", "/L"}, false},
      {{"C:\\*.ARC", "C:\\NODIR\\", "/DD", "/T", "/S"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + c.words[2]);
    FakeHost h;
    h.fs.add_file("C:\\A.ARC", archive);
    h.fs.add_file("C:\\B.ARC", archive);
    h.fs.add_directory("C:\\CMP");
    (void)run_program(h.host, c.words);
    // The outputs then fail as ever, and that names the archive.
    EXPECT_EQ(std::count(h.console.notes.begin(), h.console.notes.end(), note), c.noted ? 1 : 0);
    if (c.noted) {
      EXPECT_EQ(h.console.notes.front(), note);
    }
  }
}

// A listed member whose data runs past the end of the file is listed as ever, and noted.
TEST(RunDriver, AListedMemberCutShortIsNoted) {
  FakeHost h;
  const std::string whole = fixture::make_archive({fixture::member("A.TXT", "aaaa")});
  const std::string cut = fixture::make_archive(
      {fixture::member("A.TXT", "aaaa"), fixture::member("CUT.TXT", std::string(100, 'c'))}, false);
  h.fs.add_file("C:\\X\\DAMAGED.ARC", cut.substr(0, cut.size() - 40));
  h.fs.add_file("C:\\X\\WHOLE.ARC", whole);
  for (const char* listing : {"/L", "/,"}) {
    h.console.notes.clear();
    EXPECT_EQ(run_program(h.host, std::vector<std::string>{"C:\\X\\*", listing}), 0);
    EXPECT_EQ(h.console.notes, (std::vector<std::string>{
                                   "korvelin: C:\\X\\DAMAGED.ARC: member CUT.TXT runs past the "
                                   "end of the file"}));
    EXPECT_NE(h.console.out.find("CUT.TXT"), std::string::npos);
  }
}

TEST(RunDriver, FailedOutputEndsWithItsNumberAndOneReportLine) {
  struct Case {
    std::vector<std::string> words;
    std::string before_report;  // what standard error had before the failure
  };
  const Case cases[] = {{{}, ""},
                        {{"/L"}, "No ARC file template given\r\n"},
                        {{"/PX"}, "Error -- Input maximum size invalid\r\n"}};
  for (const int code : {28, 101}) {
    for (const Case& c : cases) {
      DriverRun run(c.words, code);
      EXPECT_EQ(run.status, code);
      ASSERT_TRUE(run.h.console.errors.starts_with(c.before_report)) << run.h.console.errors;
      const std::string report = run.h.console.errors.substr(c.before_report.size());
      EXPECT_TRUE(report.starts_with("Input/output failure " + std::to_string(code))) << report;
      EXPECT_TRUE(report.ends_with("\r\n"));
      EXPECT_EQ(report.find('\n'), report.size() - 1);
      EXPECT_EQ(run.h.console.writes, 2);  // the first line, then the report
    }
  }
}

// A reader that went away is no failure to report: the run ends quietly, as SIGPIPE would end it.
TEST(RunDriver, AClosedPipeEndsTheRunWithoutAReportAndWithStatus141) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{}, {"/L"}, {"/PX"}}) {
    DriverRun run(words, kReaderGone);
    EXPECT_EQ(run.status, 141);
    EXPECT_EQ(run.h.console.errors.find("Input/output failure"), std::string::npos)
        << run.h.console.errors;
    EXPECT_EQ(run.h.console.writes, 1);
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

// Runs that change an archive (/A, /DA) hold it alone; runs whose job reads it again or decides
// on its members share it; a listing, and the usage screen of /C, need no hold. A run that cannot
// have the archive ends with one message before it has scanned, created or changed anything.
TEST(RunDriver, AnArchiveHeldByAnotherRunIsLeftAlone) {
  struct Case {
    std::vector<std::string> words;
    LockKind held;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{"/DA"}, LockKind::shared, true},          {{"/A"}, LockKind::shared, true},
      {{"/P", "/A"}, LockKind::shared, true},     {{"/P"}, LockKind::shared, false},
      {{"/I"}, LockKind::shared, false},          {{"/DD"}, LockKind::shared, false},
      {{"/DA", "/T"}, LockKind::shared, false},   {{"/P"}, LockKind::exclusive, true},
      {{"/I"}, LockKind::exclusive, true},        {{"/DD"}, LockKind::exclusive, true},
      {{"/L", "/A"}, LockKind::exclusive, true},  {{"/L"}, LockKind::exclusive, false},
      {{"/DA", "/T"}, LockKind::exclusive, true}, {{"/C", "/I"}, LockKind::exclusive, false},
  };
  const std::string archive = fixture::make_archive({fixture::member("X.TXT", "x")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? c.words[1] : "") +
                 (c.held == LockKind::exclusive ? " alone" : " shared"));
    FakeHost h;
    h.fs.add_file("C:\\A.ARC", archive + "junk");
    h.fs.add_file("C:\\CMP\\X.TXT", "x");
    h.fs.hold_lock("C:\\A.ARC", c.held);
    std::vector<std::string> words = {"C:\\A.ARC", "C:\\CMP\\"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.emplace_back("/F");
    (void)run_program(h.host, words);
    const std::string refusal =
        fixture::fatal_report("Error -- ARC file C:\\A.ARC is in use by another run");
    if (c.refused) {
      EXPECT_EQ(h.console.out, refusal);
      EXPECT_TRUE(h.fs.effects.empty());
    } else {
      EXPECT_EQ(h.console.out.find(refusal), std::string::npos) << h.console.out;
    }
    EXPECT_EQ(h.fs.contents("C:\\A.ARC"), archive + "junk");
  }
}

// An archive the process may not write is read by every run that does not change it; the trim and
// the rewrite are refused before anything is read or changed.
TEST(RunDriver, AReadOnlyArchiveIsReadByEveryRunThatDoesNotChangeIt) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"/L"}, false}, {{"/,"}, false},      {{"/A", "/T"}, false},  {{"/P"}, false},
      {{"/I"}, false}, {{"/DD"}, false},     {{"/DA", "/T"}, false}, {{"/DA", "/DD"}, false},
      {{"/A"}, true},  {{"/L", "/A"}, true}, {{"/P", "/A"}, true},   {{"/DA"}, true},
  };
  const std::string archive = fixture::make_archive({fixture::member("X.TXT", "x")});
  for (const auto& [options, refused] : cases) {
    SCOPED_TRACE(options[0] + (options.size() > 1 ? options[1] : ""));
    FakeHost h;
    h.fs.add_file("C:\\A.ARC", archive + "junk", 0, kAttrArchive | kAttrReadOnly);
    h.fs.add_file("C:\\CMP\\X.TXT", "x");
    std::vector<std::string> words = {"C:\\A.ARC", "C:\\OUT\\"};
    words.insert(words.end(), options.begin(), options.end());
    words.emplace_back("/F");
    h.fs.add_directory("C:\\OUT");
    if (options[0] == "/DD" || options[0] == "/DA") words[1] = "C:\\CMP\\";
    const int status = run_program(h.host, words);
    const std::string refusal = fixture::fatal_report("Error -- cannot open input file C:\\A.ARC");
    EXPECT_EQ(status, refused ? 1 : 0) << h.console.out;
    if (refused) {
      EXPECT_EQ(h.console.out, refusal);
      EXPECT_TRUE(h.fs.effects.empty());
    }
    EXPECT_EQ(h.fs.contents("C:\\A.ARC"), archive + "junk");
  }
}

// Standard output is a file here: what the run wrote before each change to a file is out when
// the change happens, and a remark on the change comes only after it.
TEST(RunDriver, TextWrittenBeforeAChangeToAFileIsOutWhenItHappens) {
  struct Case {
    std::vector<std::string> words;
    std::string effect;
    std::string shown_end;  // how standard output ends at that moment
  };
  const std::string rule(34, '\xC4');
  const Case cases[] = {
      {{"C:\\A.ARC", "C:\\CMP\\", "/DD"}, "erase C:\\CMP\\X.TXT", "\r\nX.TXT       "},
      {{"C:\\A.ARC", "C:\\CMP\\", "/DA"}, "create C:\\*1", "Writing new ARC file...\r\n"},
      {{"C:\\A.ARC", "C:\\CMP\\", "/DA"}, "replace C:\\*1 C:\\A.ARC", rule + "\r\n"},
      {{"C:\\*.ARC", "/A"},
       "truncate C:\\B.ARC 63",
       "Checking for non-ARC bytes in: C:\\B.ARC\r\n"},
      {{"C:\\A.ARC", "C:\\OUT\\", "/I"},
       "link C:\\OUT\\|2 C:\\OUT\\Y.\xE0"
       "00",
       "Y.\xE0"
       "00                 33\r\n"},
      {{"C:\\A.ARC", "C:\\OUT\\", "/P"},
       "link C:\\OUT\\|1 C:\\OUT\\T~01~001.ARC",
       "Y.TXT                  31          30\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    FakeHost h;
    h.console.out_terminal = false;
    fixture::MemberSpec x = fixture::member("X.TXT", "x");
    x.crc = crc16_update(
        kCrc16Start, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(x.data.data()), 1));
    const std::string archive = fixture::make_archive({x, fixture::member("Y.TXT", "yy")});
    const std::string junk(40, 'j');
    h.fs.add_file("C:\\A.ARC", archive + junk);
    h.fs.add_file("C:\\B.ARC", archive + junk);
    h.fs.add_file("C:\\CMP\\X.TXT", "x", uint32_t{x.date} << 16 | x.time);
    h.fs.add_directory("C:\\OUT");
    EXPECT_EQ(run_program(h.host, c.words), 0);
    const auto effect = std::find(h.fs.effects.begin(), h.fs.effects.end(), c.effect);
    ASSERT_NE(effect, h.fs.effects.end()) << ::testing::PrintToString(h.fs.effects);
    const size_t shown = h.fs.out_at_effect[static_cast<size_t>(effect - h.fs.effects.begin())];
    EXPECT_TRUE(h.console.out.substr(0, shown).ends_with(c.shown_end))
        << h.console.out.substr(0, shown) << "|" << h.console.out.substr(shown);
  }
}

// To a file or a pipe a short run goes out in one write; on a terminal, a line at a time.
TEST(RunDriver, ARedirectedRunWritesOnceAndATerminalRunEachLine) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    FakeHost h;
    h.console.out_terminal = terminal;
    h.fs.add_file("C:\\A.ARC", fixture::make_archive(fixture::numbered_members(3)));
    const std::vector<std::string> words = {"C:\\A.ARC", "/L"};
    EXPECT_EQ(run_program(h.host, words), 0);
    const auto lines = std::count(h.console.out.begin(), h.console.out.end(), '\n');
    EXPECT_GT(lines, 5);
    EXPECT_EQ(h.console.writes, terminal ? lines : 1);
  }
}

// The text held when a failure ends the run would have met the closed pipe before the report:
// the run ends as quietly as when the text had gone out line by line.
TEST(RunDriver, AFailureWithTextHeldForAClosedPipeEndsQuietly) {
  for (const int reader : {0, kReaderGone}) {
    SCOPED_TRACE(reader);
    FakeHost h;
    h.console.out_terminal = false;
    h.console.fail_writes_with = reader;
    const std::string archive = fixture::make_archive(fixture::numbered_members(3));
    h.fs.add_file("C:\\A.ARC", archive);
    h.fs.add_file("C:\\B.ARC", archive);
    h.fs.plant_failure(FakeOp::read, "C:\\B.ARC", EIO);
    const std::vector<std::string> words = {"C:\\*.ARC", "/L"};
    EXPECT_EQ(run_program(h.host, words), reader == 0 ? EIO : 141);
    EXPECT_EQ(h.console.errors, "");
    // With a reader, the listing of A.ARC, then the report.
    EXPECT_EQ(h.console.out.find("F0001.TXT") != std::string::npos, reader == 0);
    EXPECT_EQ(h.console.out.ends_with("while reading an ARC header\r\n"), reader == 0);
  }
}

// Under --keep-going an archive held by another run is named and passed over like one that
// cannot be read; the usage screen of /C, and an output that cannot be created, still end the run.
// Without it the archive is named as the one that ended the run.
TEST(RunDriver, KeepingGoingPassesOverOnlyTheArchivesThatCannotBeTaken) {
  const std::string in_use =
      fixture::fatal_report("Error -- ARC file C:\\B.ARC is in use by another run");
  struct Case {
    std::vector<std::string> words;
    bool blocked_output;
    int status;
    std::string out_end;
    bool named;
  };
  const Case cases[] = {
      {{"/I", "--keep-going"},
       false,
       1,
       in_use + "Writing individual ARC files from: C:\\C.ARC\r\n",
       true},
      {{"/I"}, false, 1, in_use, true},
      {{"/C", "--keep-going"}, false, 0, "Version 1.0\r\n", false},
      {{"/I", "--keep-going"},
       true,
       1,
       fixture::fatal_report("Error -- cannot open output file C:\\OUT\\Y.\xE0"
                             "00"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words.back() + (c.blocked_output ? " blocked" : ""));
    FakeHost h;
    h.fs.add_file("C:\\A.ARC", fixture::make_archive({fixture::member("X.TXT", "x")}));
    h.fs.add_file("C:\\B.ARC", fixture::make_archive({fixture::member("Z.TXT", "z")}));
    h.fs.add_file("C:\\C.ARC", fixture::make_archive({fixture::member("Y.TXT", "y")}));
    h.fs.hold_lock("C:\\B.ARC", LockKind::exclusive);
    h.fs.add_directory("C:\\OUT");
    if (c.blocked_output)
      h.fs.add_directory(
          "C:\\OUT\\Y.\xE0"
          "00");
    std::vector<std::string> words = {"C:\\*", "C:\\OUT\\"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run_program(h.host, words), c.status);
    const size_t at = h.console.out.find(c.out_end);
    EXPECT_NE(at, std::string::npos) << h.console.out;
    if (c.status == 1 && !c.blocked_output && c.words.back() == "--keep-going") {
      EXPECT_TRUE(h.console.out.ends_with(kClosing));
      EXPECT_EQ(h.fs.contents("C:\\OUT\\Y.\xE0"
                              "00")
                    .size(),
                32U);
    }
    const bool named = h.console.errors.find("korvelin: while reading C:\\B.ARC (/C/B.ARC)\n") !=
                       std::string::npos;
    EXPECT_EQ(named, c.named) << h.console.errors;
  }
}

TEST(RunDriver, TextForLinuxToolsClearsNoScreenAndSoundsNoTone) {
  for (const std::string form : {"--utf8", "--json"}) {
    DriverRun run({"NOTHING", "/L", form});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.h.console.screen, "");
    EXPECT_TRUE(run.h.console.tones.empty());
    EXPECT_EQ(run.h.console.out, form == "--json" ? "" : "\nKORVELIN processing done.\n\n");
    EXPECT_EQ(run.h.console.errors, "No ARC file matches C:\\WORK\\NOTHING.ARC\n");
  }
}

// The progress line is handed each archive in turn and the last figures at the end; whether it
// starts at once, only on a terminal, or not at all is the options' to say.
TEST(RunDriver, TheProgressLineIsHandedEachArchiveAndTheEnd) {
  struct Case {
    std::vector<std::string> words;
    std::vector<ProgressStart> starts;
    bool terminal;  // standard error is one
    size_t figures;
  };
  const std::vector<std::string> job = {"C:\\WORK\\*.ARC", "C:\\WORK\\", "/DD", "/T"};
  const auto with = [&job](std::string word) {
    std::vector<std::string> words = job;
    words.push_back(std::move(word));
    return words;
  };
  const Case cases[] = {
      {job, {ProgressStart::on_terminal}, true, 3},
      {job, {ProgressStart::on_terminal}, false, 0},
      {with("--progress"), {ProgressStart::at_once}, false, 3},
      {with("--no-progress"), {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back() + (c.terminal ? " on a terminal" : ""));
    FakeHost h;
    h.fs.set_current_directory("C:\\WORK");
    h.console.error_terminal = c.terminal;
    const std::string archive = fixture::make_archive({fixture::member("A.TXT", "a")});
    h.fs.add_file("C:\\WORK\\ONE.ARC", archive);
    h.fs.add_file("C:\\WORK\\TWO.ARC", archive);
    h.fs.add_file("C:\\WORK\\A.TXT", "b");  // compared: its size and date are the member's
    EXPECT_EQ(run_program(h.host, c.words), 0);
    EXPECT_EQ(h.console.progress_starts, c.starts);
    ASSERT_GE(h.console.progress_archives.size(), c.figures);
    EXPECT_EQ(h.console.progress_ended, c.figures != 0);
    if (c.figures == 0) continue;
    const std::vector<std::string> archives = {"C:\\WORK\\ONE.ARC", "C:\\WORK\\TWO.ARC", ""};
    std::vector<std::string> shown;
    for (size_t i = 0; i < h.console.progress.size(); ++i) {
      const ProgressFigures& figures = h.console.progress[i];
      EXPECT_EQ(figures.archives_total, 2);
      EXPECT_EQ(figures.bytes_verb, "compared");
      if (shown.empty() || shown.back() != h.console.progress_archives[i]) {
        shown.push_back(h.console.progress_archives[i]);
        EXPECT_EQ(figures.archives_done, static_cast<int64_t>(shown.size()) - 1);
      }
    }
    EXPECT_EQ(shown, archives);
  }
}

}  // namespace
}  // namespace korvelin
