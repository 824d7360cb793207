// The notes on standard error end to end: the archive that ended a run, the host names meant when
// nothing matched, a missing directory, a member cut short; in UTF-8 through a pipe and in the
// terminal's encoding on a terminal. Standard output and the exit status stay as they were.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::make_archive;
using fixture::member;

// Builds small drives of host files, runs the program on them and checks standard error, mostly as
// a whole, so that an extra or missing note fails too. The archives are mostly copies of this one,
// whose single member X.TXT serves as the sign that an archive was really found and read. Some
// tests fix the wording of a note; another cuts the hint out of the text, runs the program again
// with it and expects success without further notes. Terminal runs send standard output away, so
// that the screen shows the notes alone.
const std::string kArchive = make_archive({member("X.TXT", "x")});

TEST(NotesEndToEnd, AFatalErrorInATreeNamesTheArchiveByItsDosAndHostPaths) {
  TempDir dir;
  dir.write("bbs/a.arc", kArchive);
  dir.write("bbs/old/b1.arc", kArchive);
  // Sorts between two good archives, so the run fails partway through the folder, after B1.ARC has
  // been listed.
  dir.write("bbs/old/b2.arc", "PK\x03\x04" + std::string(60, 'z'));  // a ZIP file, renamed
  dir.write("bbs/old/b3.arc", kArchive);
  const RunResult run = run_korvelin(dir.invocation({"C:\\BBS\\*", "/L", "/S"}));
  EXPECT_EQ(run.status, 1);
  // The error line ends in CR LF and the note after it in LF alone. Comparing the whole stream
  // holds both to their form.
  EXPECT_EQ(run.err,
            "Error -- file is not a recognized ARC file.\r\n"
            "korvelin: while reading C:\\BBS\\OLD\\B2.ARC (" +
                dir.at("bbs/old/b2.arc") + ")\n");
  EXPECT_NE(run.out.find("B1.ARC"), std::string::npos);
}

// Through a pipe a note is UTF-8 also where a host name is not: such a byte is U+FFFD.
TEST(NotesEndToEnd, AHostNameThatIsNoUtf8IsNamedInUtf8) {
  TempDir dir;
  // The byte 0xFE occurs nowhere in valid UTF-8, so the host name cannot be printed as it is. The
  // DOS alias has an underscore in its place.
  dir.write("z\xFE.arc", "PK\x03\x04" + std::string(60, 'z'));
  const RunResult run = run_korvelin(dir.invocation({"*", "/L"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error -- file is not a recognized ARC file.\r\n"
            "korvelin: while reading C:\\Z_~1.ARC (" +
                dir.path() + "/z\xEF\xBF\xBD.arc)\n");
}

// The names a user types for long, mixed-case and Unicode host names match nothing; the notes
// say what KORVELIN sees them as. Their aliases, in either case, find them.
TEST(NotesEndToEnd, NothingMatchedHintsAtTheNamesMeant) {
  TempDir dir;
  dir.write("Übersicht.arc", kArchive);
  dir.write("MixedCase.Arc", kArchive);
  dir.write("verylongname.arc", kArchive);
  dir.write("other.arc", kArchive);
  struct Case {
    std::string typed;
    std::string errors;
  };
  // A typed name is cut to eight letters and an extension, so verylongname.arc is looked for as
  // VERYLONG.ARC, while the host file goes by VERYLO~1.ARC. In the last case the slash counts as a
  // letter of the name, hence ARCS/OTH.ARC.
  const std::vector<Case> cases = {
      {"Übersicht.arc",
       "No ARC file matches C:\\\x9A"
       "BERSICH.ARC\r\nkorvelin: Übersicht.arc is seen as "
       "ÜBERSI~1.ARC\n"},
      {"MixedCase.Arc",
       "No ARC file matches C:\\MIXEDCAS.ARC\r\nkorvelin: MixedCase.Arc is seen as MIXEDC~1.ARC\n"},
      {"verylongname.arc",
       "No ARC file matches C:\\VERYLONG.ARC\r\nkorvelin: verylongname.arc is "
       "seen as VERYLO~1.ARC\n"},
      {"arcs/other.arc",
       "No ARC file matches C:\\ARCS/OTH.ARC\r\nkorvelin: / is no separator in DOS paths; \\ is, "
       "in a quoted path such as 'C:\\ARCS\\OTHER.ARC'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const RunResult run = run_korvelin(dir.invocation({c.typed, "/L"}));
    // Finding nothing is no failure: the run ends with its usual closing text and status 0, and
    // only standard error tells the user why.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\r\nKORVELIN processing done.\r\n\r\n");
    EXPECT_EQ(run.err, c.errors);
  }
  for (const std::string alias : {"übersi~1.arc", "ÜBERSI~1.ARC", "Übersi~1.arc"}) {
    SCOPED_TRACE(alias);
    const RunResult run = run_korvelin(dir.invocation({alias, "/,"}));
    EXPECT_EQ(run.status, 0);
    // Standard output stays in code page 437, where Ü is the byte 0x9A, whichever case the alias
    // was typed in.
    EXPECT_TRUE(
        run.out.starts_with("X.TXT,\x9A"
                            "BERSI~1.ARC,"))
        << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Every hint, taken as printed, finds what it points at: the archive, its folder, its drive.
TEST(NotesEndToEnd, EveryHintFollowedAsPrintedFindsTheArchive) {
  TempDir dir;
  for (const char* path : {"WORK/ARCS/DOCS.ARC", "WORK/ARCS/BBS/B1.ARC", "WORK/X.ARC",
                           "WORK/Downloads/NEW.ARC", "WORK/SUB/INNER.ARC"}) {
    dir.write(path, kArchive);
  }
  dir.make_directory("WORK/DL");
  const auto in_work = [&](std::vector<std::string> args) {
    // Runs start in WORK, so that relative names are resolved below the drive's root and a hint
    // has to get the current folder right.
    RunSpec started = dir.invocation(std::move(args));
    started.cwd = dir.at("WORK");
    return started;
  };
  const auto listing = [&](const std::string& hint) { return in_work({hint, "/L"}); };
  struct Hint {
    std::vector<std::string> args;
    std::string before;  // what stands in front of the hint on standard error
    std::string after;   // and after it
    // Builds the second run from the text cut out of the first one's note, used exactly as
    // printed.
    std::function<RunSpec(const std::string&)> follow;
  };
  const std::vector<Hint> hints = {
      {{"arcs/DOCS.ARC", "/L"}, "such as '", "'", listing},
      {{"arcs/bbs/B1.ARC", "/L"}, "such as '", "'", listing},
      {{"./x", "/L"}, "such as '", "'", listing},
      {{"D:\\DOCS.ARC", "/L"},
       "set ",
       " to a folder",
       [&](const std::string& variable) {
         RunSpec started = in_work({"D:\\DOCS.ARC", "/L"});
         // The command stays the same; only the variable that the hint named is added, so a wrong
         // name would leave drive D: as unknown as before.
         started.env.emplace_back(variable, dir.at("WORK/ARCS"));
         return started;
       }},
      {{"C:\\WORK\\DOWNLOADS\\*.ARC", "/L"},
       "Downloads is seen as ",
       "\n",
       [&](const std::string& alias) { return listing("C:\\WORK\\" + alias + "\\*.ARC"); }},
      {{"X.ARC", "C:\\WORK\\DOWNLOADS\\", "/DD/T"},
       "Downloads is seen as ",
       "\n",
       [&](const std::string& alias) {
         return in_work({"X.ARC", "C:\\WORK\\" + alias + "\\", "/DD/T"});
       }},
      {{"*.*", "/L", "--keep-going"},
       "korvelin: ",
       " is a folder, not an archive\nkorvelin: while reading C:\\WORK\\ARCS",
       [&](const std::string& folder) { return listing(folder + "\\"); }},
      {{"X.ARC", "dl", "/I"},
       "write ",
       " to work in it",
       [&](const std::string& folder) {
         return in_work({"X.ARC", folder, "/I"});
       }},
      {{"X.ARC", "/LS"},
       "give options singly, as ",
       "\n",
       [&](const std::string& options) {
         return in_work({"X.ARC", options});
       }},
  };
  for (const Hint& hint : hints) {
    SCOPED_TRACE(hint.args.front());
    const RunResult first = run_korvelin(in_work(hint.args));
    const size_t start = first.err.find(hint.before);
    ASSERT_NE(start, std::string::npos) << first.err;
    const size_t from = start + hint.before.size();
    // The search starts behind the opening text, so for a quoted path it finds the closing quote
    // and not the opening one.
    const size_t end = first.err.find(hint.after, from);
    ASSERT_NE(end, std::string::npos) << first.err;
    const std::string shown = first.err.substr(from, end - from);
    SCOPED_TRACE(shown);
    const RunResult followed = run_korvelin(hint.follow(shown));
    EXPECT_EQ(followed.status, 0);
    // A hint that leads only to another hint is not good enough: the second run must have nothing
    // to say on standard error.
    EXPECT_EQ(followed.err, "");
    EXPECT_NE(followed.out.find("X.TXT"), std::string::npos) << followed.out;
  }
  // Only the /I job writes a file. Its folder was typed as dl, so this shows that the corrected
  // form led into the existing DL.
  EXPECT_TRUE(
      dir.exists("WORK/DL/X.\xCE\xB1"
                 "00"));  // X.α00
}

// On a terminal a note is in the terminal's encoding, and no byte of a host name acts on it.
TEST(NotesEndToEnd, OnATerminalNotesAreInItsEncodingWithoutControlCharacters) {
  TempDir dir;
  dir.write("Übersicht.arc", kArchive);
  dir.write("evil\x1b[2J.arc", kArchive);
  for (const auto& [locale, seen] : std::vector<std::pair<std::string, std::string>>{
           {"C.UTF-8", "korvelin: Übersicht.arc is seen as ÜBERSI~1.ARC\n"},
           {"C", "korvelin: ?bersicht.arc is seen as ?BERSI~1.ARC\n"}}) {
    SCOPED_TRACE(locale);
    RunSpec call = dir.invocation({"Übersicht.arc", "/L"});
    // Assigning replaces the whole environment of the call, so the drive's variable has to be
    // given again beside the locale.
    call.env = {{"KORVELIN_DRIVE_C", dir.path()}, {"LC_ALL", locale}};
    call.stdout_path = "/dev/null";
    const TerminalResult run = run_on_terminal(call, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find(seen), std::string::npos) << run.screen;
  }
  RunSpec call = dir.invocation({"evil", "/L"});
  call.stdout_path = "/dev/null";
  const TerminalResult run = run_on_terminal(call, {});
  // The raw name holds ESC [2J, which clears a terminal. The escape must appear as ?, and in the
  // alias both it and the bracket become underscores.
  EXPECT_NE(run.screen.find("korvelin: evil?[2J.arc is seen as EVIL__~1.ARC\n"), std::string::npos)
      << run.screen;
}

TEST(NotesEndToEnd, AMissingDirectoryIsNotedBeforeTheJobRunsAsEver) {
  TempDir dir;
  dir.write("A.ARC", kArchive);
  const std::string note = "korvelin: directory C:\\NODIR\\ does not exist\n";
  RunResult run = run_korvelin(dir.invocation({"A.ARC", "NODIR\\", "/DD"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, note);
  // The note does not stop the job: the comparison still runs and reports the member as having no
  // matching file.
  EXPECT_NE(run.out.find("-- Matching file not found"), std::string::npos) << run.out;
  RunSpec together = dir.invocation({"A.ARC", "NODIR\\", "/DD"});
  // With both streams in one, their order can be seen: the note must come before the first line of
  // the comparison.
  together.error_to_stdout = true;
  run = run_korvelin(together);
  EXPECT_TRUE(run.out.starts_with(note + "Comparing ARC file C:\\A.ARC")) << run.out;
}

TEST(NotesEndToEnd, AMemberCutShortIsNotedBesideTheListing) {
  TempDir dir;
  const std::string whole = make_archive({member("A.TXT", "aaaa"), member("CUT.TXT", "cccc")});
  // Taking four bytes off the end damages only the last member, so A.TXT stays whole and CUT.TXT
  // must be the one named.
  dir.write("DAMAGED.ARC", whole.substr(0, whole.size() - 4));
  dir.write("WHOLE.ARC", whole);
  const RunResult run = run_korvelin(dir.invocation({"*", "/L"}));
  EXPECT_EQ(run.status, 0);
  // WHOLE.ARC is listed in the same run, so a single line here also shows that an undamaged
  // archive draws no note.
  EXPECT_EQ(run.err, "korvelin: C:\\DAMAGED.ARC: member CUT.TXT runs past the end of the file\n");
  EXPECT_NE(run.out.find("CUT.TXT      DAMAGED.ARC"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace korvelin::e2e
