/*
 * Runs the /DD job against a fake file system and console and checks two things: the exact bytes
 * written, and the list of effects (erases and waits) that the fake file system recorded. SetUp
 * prepares one catalogue and its files; a test then changes options, members or files, calls run()
 * and compares. Tests that loop over cases clear the recorded output and effects and call SetUp
 * again, because the fakes keep their state between runs. Expected lines join what match_member
 * writes (the padded name and the first difference) to the ending that decide or erase_file adds.
 */
#include "dupes/delete_directory_duplicates.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/run_end.h"
#include "unit/dupes_fixture.h"

namespace korvelin {
namespace {

using testing::kStamp;

// The closing under /T: write_closing ends an empty line, writes the banner, then ends another
// empty line. Without /T only the first "\r\n" is written, which is why the other expectations end
// in a single blank line.
const std::string kTestClosing =
    "\r\n\xDB\xDB\xDB Test specified -- directory files not deleted \xDB\xDB\xDB\r\n\r\n";

// Three members: one with an identical file, one whose file differs in size, one without file.
struct DirectoryJob : testing::DupesJobTest<delete_directory_duplicates> {
  // Looping tests also call this directly to put back files that an earlier pass erased, so it
  // must stay repeatable on a fixture already in use.
  void SetUp() override {
    use({{"SAME.TXT", "same"}, {"BIGGER.TXT", "big"}, {"GONE.TXT", "g"}});
    add_duplicate(kDirectory, rows[0]);
    h.fs.add_file("C:\\DIR\\BIGGER.TXT", "four", kStamp);
  }
};

// Neither /F nor /V is set, so only match.identical permits an erase. BIGGER.TXT's line has two
// parts: match_member leaves it open after the difference, and decide ends it with the kept
// remark. GONE.TXT is absent, so decide is not called for it.
TEST_F(DirectoryJob, ErasesOnlyTheIdenticalFile) {
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File deleted \xF0\r\n"
                               "BIGGER.TXT   -- File size differs -- file NOT deleted\r\n"
                               "GONE.TXT     -- Matching file not found\r\n"
                               "\r\n");
  EXPECT_EQ(h.fs.effects, (std::vector<std::string>{"erase C:\\DIR\\SAME.TXT"}));
}

// decide looks at test before it looks at verify or force, so setting all three must give neither
// a question nor an erase. SAME.TXT and BIGGER.TXT both get the /T remark, although a real run
// with these options would ask about them.
TEST_F(DirectoryJob, TestOnlyReports) {
  options.test = true;
  options.force = true;
  options.verify = true;
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File found, but NOT deleted from directory\r\n"
                               "BIGGER.TXT   -- File size differs -- File found, but NOT deleted "
                               "from directory\r\n"
                               "GONE.TXT     -- Matching file not found\r\n" +
                               kTestClosing);
  EXPECT_TRUE(h.fs.effects.empty());
  // No position was recorded for a key read, so ask_delete never waited for an answer.
  EXPECT_TRUE(h.console.out_at_key_read.empty());
}

// /F lets a differing file go, yet the difference is still written first, so BIGGER.TXT's line
// carries both remarks. GONE.TXT shows that /F does not turn an absent file into an erase.
TEST_F(DirectoryJob, ForceErasesEveryFileFound) {
  options.force = true;
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File deleted \xF0\r\n"
                               "BIGGER.TXT   -- File size differs -- File deleted \xF0\r\n"
                               "GONE.TXT     -- Matching file not found\r\n"
                               "\r\n");
  EXPECT_EQ(h.fs.effects.size(), 2u);
}

// With /V the answer alone decides, for identical and differing files alike; /F changes nothing.
TEST_F(DirectoryJob, VerifyAsksForEveryFileFound) {
  struct Case {
    int key;
    bool erases;
  };
  // Only y and Y erase. The other keys, Enter and Escape among them, count as a refusal, so a
  // stray key costs no file.
  for (const Case c : {Case{'y', true}, Case{'Y', true}, Case{'n', false}, Case{'N', false},
                       Case{'\r', false}, Case{27, false}, Case{0, false}}) {
    h.fs.effects.clear();
    h.console.out.clear();
    h.console.out_at_key_read.clear();
    // The y cases erase both files; without this the next case would find nothing to ask about.
    SetUp();
    options.verify = true;
    options.force = true;
    // Two keys for two questions: SAME.TXT and BIGGER.TXT are found, and GONE.TXT never reaches
    // the question.
    h.console.keys = {c.key, c.key};
    run();
    const std::string question = " -- Delete file?  (Y or N) ";
    // After a refusal decide merely ends the line. The "file NOT deleted" remark belongs to files
    // kept without asking.
    const std::string answer = c.erases ? " -- File deleted \xF0\r\n" : "\r\n";
    // SAME.TXT is padded from 8 to 12 characters, and the question brings its own leading space,
    // hence five spaces before the dashes on the screen.
    const std::string first = "SAME.TXT    " + question;
    std::string expected = kHeading + first;
    expected += answer;
    expected += "BIGGER.TXT   -- File size differs";
    expected += question;
    expected += answer;
    expected += "GONE.TXT     -- Matching file not found\r\n\r\n";
    EXPECT_EQ(h.console.out, expected) << c.key;
    // The question was on standard output before the key was read.
    ASSERT_EQ(h.console.out_at_key_read.size(), 2u);
    // The recorded value is the length of the console output when the first key was read. A
    // question still waiting in a buffer at that moment would make it smaller than the heading
    // plus the line so far.
    EXPECT_EQ(h.console.out_at_key_read[0], kHeading.size() + first.size());
    EXPECT_EQ(h.fs.effects.size(), c.erases ? 2u : 0u) << c.key;
    EXPECT_EQ(h.fs.exists("C:\\DIR\\SAME.TXT"), !c.erases);
  }
}

// The file is looked up afresh for each member, not once for the whole catalogue. The first
// SAME.TXT erases the file, so the search for the second finds none and no second erase is tried.
TEST_F(DirectoryJob, TheSecondMemberOfTheSameNameFindsTheFileGone) {
  use({{"SAME.TXT", "same"}, {"SAME.TXT", "same"}});
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File deleted \xF0\r\n"
                               "SAME.TXT     -- Matching file not found\r\n"
                               "\r\n");
}

// A file that another program erased between its comparison and its erase is a file not there,
// not a failure: the job goes on.
TEST_F(DirectoryJob, AFileGoneBeforeItsEraseIsNotFound) {
  // /F makes BIGGER.TXT erasable, so its erase proves that the loop went on after the ENOENT.
  // SAME.TXT had matched and its line was still open, so erase_file can end it with the not-found
  // remark as if the search had failed.
  options.force = true;
  h.fs.plant_failure(FakeOp::erase, "C:\\DIR\\SAME.TXT", ENOENT);
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- Matching file not found\r\n"
                               "BIGGER.TXT   -- File size differs -- File deleted \xF0\r\n"
                               "GONE.TXT     -- Matching file not found\r\n"
                               "\r\n");
  EXPECT_EQ(h.fs.effects, (std::vector<std::string>{"erase C:\\DIR\\BIGGER.TXT"}));
}

// The comparison directory is the run's alone while it compares and erases, under /T too: a run
// waits for another that holds it (and says so after a second) before its first line, and lets
// it go at its end.
TEST_F(DirectoryJob, HoldsTheDirectoryWhileItComparesAndErases) {
  for (const bool test : {false, true}) {
    SCOPED_TRACE(test);
    h.fs.effects.clear();
    h.console.out.clear();
    h.console.errors.clear();
    SetUp();
    options.test = test;
    h.fs.hold_directory(kDirectory);
    run();
    // The wait comes first in both modes; under /T it is the only effect.
    std::vector<std::string> effects = {"wait C:\\DIR"};
    if (!test) effects.emplace_back("erase C:\\DIR\\SAME.TXT");
    EXPECT_EQ(h.fs.effects, effects);
    // No output existed when the wait was recorded, so the lock is taken before the heading is
    // written. Swapping those two steps in the job would fail here.
    EXPECT_EQ(h.fs.out_at_effect.front(), 0u);
    EXPECT_EQ(h.console.errors, "korvelin: waiting for another run that is writing in C:\\DIR\\\n");
    // The lock is owned by a unique_ptr local to the job, so returning from the job releases it.
    EXPECT_EQ(h.fs.held_directories, 0);
  }
}

// A comparison directory that is not there has nothing to hold: every member is not found.
TEST_F(DirectoryJob, ADirectoryThatIsNotThereIsNoFailure) {
  // The failed lock is one of the results that hold_comparison_directory turns into an empty
  // pointer, so the job goes on without a lock and still writes its heading and closing.
  options = options_for("C:\\NODIR\\");
  run();
  EXPECT_EQ(h.console.out,
            "Comparing ARC file C:\\ARCS\\DOCS.ARC\r\n to files in C:\\NODIR\\\r\n\r\n"
            "SAME.TXT     -- Matching file not found\r\n"
            "BIGGER.TXT   -- Matching file not found\r\n"
            "GONE.TXT     -- Matching file not found\r\n"
            "\r\n");
  EXPECT_TRUE(h.fs.effects.empty());
}

TEST_F(DirectoryJob, WithSubdirectoriesComparesInTheArchivesOwnDirectory) {
  options.subdirectories = true;
  add_duplicate("C:\\ARCS\\", rows[2]);
  run();
  EXPECT_EQ(h.console.out,
            "Comparing ARC file C:\\ARCS\\DOCS.ARC\r\n to files in C:\\ARCS\\\r\n\r\n"
            "SAME.TXT     -- Matching file not found\r\n"
            "BIGGER.TXT   -- Matching file not found\r\n"
            "GONE.TXT     -- File deleted \xF0\r\n"
            "\r\n");
  EXPECT_EQ(h.fs.effects, (std::vector<std::string>{"erase C:\\ARCS\\GONE.TXT"}));
}

TEST_F(DirectoryJob, AnEmptyArchiveWritesOnlyHeadingAndClosing) {
  // Members are numbered from 1 to count, so a count of 0 skips the loop even though SetUp's
  // entries were loaded before.
  catalogue.count = 0;
  run();
  EXPECT_EQ(h.console.out, kHeading + "\r\n");
  h.console.out.clear();
  options.test = true;
  run();
  EXPECT_EQ(h.console.out, kHeading + kTestClosing);
  EXPECT_TRUE(h.fs.effects.empty());
}

// A crafted archive cannot make the job touch anything outside the comparison directory.
TEST_F(DirectoryJob, HostileNamesTouchNothing) {
  use({{"..\\X.TXT", "x"}, {"\\ETC\\X", "x"}, {"C:X", "x"}, {"*.*", "x"}, {"..", ""}});
  h.fs.add_file("C:\\X.TXT", "u", kStamp);
  h.fs.add_file("C:\\ETC\\X", "u", kStamp);
  h.fs.add_file("C:\\X", "u", kStamp);
  options.force = true;
  const int searches_before = h.fs.searches;
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "..\\X.TXT     -- Not a plain file name, not compared\r\n"
                               "\\ETC\\X       -- Not a plain file name, not compared\r\n"
                               "C:X          -- Not a plain file name, not compared\r\n"
                               "*.*          -- Not a plain file name, not compared\r\n"
                               "..           -- Not a plain file name, not compared\r\n"
                               "\r\n");
  EXPECT_TRUE(h.fs.effects.empty());
  // The count is compared with its value before the run: the names are refused before any search,
  // not merely before an erase.
  EXPECT_EQ(h.fs.searches, searches_before);
}

// With subdirectories set, the comparison directory is the archive's own, so a member called
// DOCS.ARC finds the archive itself. The size differs, so the file was not read and match.id is
// empty; is_the_archive must ask the host for the identity. /F alone would have erased it.
TEST_F(DirectoryJob, NeverErasesTheArchiveItIsReading) {
  options.force = true;
  options.subdirectories = true;
  use({{"DOCS.ARC", "whatever"}});
  run();
  EXPECT_EQ(h.console.out,
            "Comparing ARC file C:\\ARCS\\DOCS.ARC\r\n to files in C:\\ARCS\\\r\n\r\n"
            "DOCS.ARC     -- File size differs -- file NOT deleted\r\n\r\n");
  EXPECT_TRUE(h.fs.exists(kArchive));
}

// The archive under another name is never erased nor asked about: a file whose contents were
// read (it matched) and one only found (/F, /V) alike.
TEST_F(DirectoryJob, NeverErasesTheArchiveThroughAnotherName) {
  struct Case {
    std::string_view linked;
    bool force, verify;
    std::string line;
    std::vector<std::string> effects;
  };
  // The first case differs in size, so the identity comes from the host by path. In the other two
  // SAME.TXT matched and was read, so the identity is the one kept in match.id. The last case also
  // shows that /V does not ask about the archive.
  const std::vector<Case> cases = {
      {"C:\\DIR\\BIGGER.TXT",
       true,
       false,
       "BIGGER.TXT   -- File size differs -- file NOT deleted\r\n",
       {"erase C:\\DIR\\SAME.TXT"}},
      {"C:\\DIR\\SAME.TXT", false, false, "SAME.TXT     -- file NOT deleted\r\n", {}},
      {"C:\\DIR\\SAME.TXT", false, true, "SAME.TXT     -- file NOT deleted\r\n", {}},
  };
  for (const Case& c : cases) {
    // A new file system drops the link made by the previous case as well as its recorded effects;
    // SetUp then fills it again.
    h.fs = FakeFileSystem();
    h.console.out.clear();
    SetUp();
    options.force = c.force;
    options.verify = c.verify;
    h.console.keys = {'n'};  // BIGGER.TXT's answer under /V
    h.fs.link_same(c.linked, kArchive);
    run();
    EXPECT_EQ(h.fs.effects, c.effects) << c.linked;
    EXPECT_NE(h.console.out.find(c.line), std::string::npos) << h.console.out;
    EXPECT_EQ(h.console.out.find("SAME.TXT     -- Delete"), std::string::npos) << h.console.out;
  }
}

// A refused erase ends the run without the remark; the earlier erase stays, later members wait.
TEST_F(DirectoryJob, ARefusedEraseEndsTheRun) {
  // The order matters: one erase that succeeds, one that is refused, and one identical file that
  // must never be reached.
  use({{"SAME.TXT", "same"}, {"LOCKED.TXT", "lock"}, {"LATER.TXT", "late"}});
  add_duplicate(kDirectory, rows[2]);
  h.fs.add_file("C:\\DIR\\LOCKED.TXT", "uuuu", kStamp, kAttrArchive | kAttrReadOnly);
  try {
    run();
    FAIL() << "the run went on";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code, EACCES);
  }
  // The exception left LOCKED.TXT's line unfinished, so the test flushes the output itself. The
  // padded name then stands without a remark, because check_io throws before erase_file writes
  // one.
  h.out.flush();
  EXPECT_EQ(h.console.out, kHeading + "SAME.TXT     -- File deleted \xF0\r\nLOCKED.TXT  ");
  EXPECT_EQ(h.fs.effects, (std::vector<std::string>{"erase C:\\DIR\\SAME.TXT"}));
  EXPECT_TRUE(h.fs.exists("C:\\DIR\\LATER.TXT"));
}

// The search takes in directories too, so SUB counts as found and /F carries it to the erase. The
// refusal must end the run, with the directory still in place.
TEST_F(DirectoryJob, ASubdirectoryOfTheNameIsRefusedWithForce) {
  options.force = true;
  use({{"SUB", ""}});
  h.fs.add_directory("C:\\DIR\\SUB");
  EXPECT_THROW(run(), IoFailure);
  EXPECT_TRUE(h.fs.is_directory("C:\\DIR\\SUB"));
}

}  // namespace
}  // namespace korvelin
