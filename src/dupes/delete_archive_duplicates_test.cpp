#include "dupes/delete_archive_duplicates.h"

#include <gtest/gtest.h>

#include "arc/archive_trailer.h"
#include "support/run_end.h"
#include "unit/dupes_fixture.h"
#include "unit/trailer_fixture.h"

namespace korvelin {
namespace {

using testing::build_archive;
using testing::kStamp;
using testing::MemberRow;

// The rewrite's temporary file, as the fake names the first one made in the folder.
constexpr std::string_view kTemporary = "C:\\ARCS\\*1";
// A file of the user's that the old program took for a temporary file of its own.
constexpr std::string_view kUsersFile = "C:\\ARCS\\~!~.ARC";
const std::string kRule(34, '\xC4');

// Three members: one with an identical file, one whose file differs in time, one without file.
struct ArchiveJob : testing::DupesJobTest<delete_archive_duplicates> {
  void SetUp() override {
    use({{"SAME.TXT", "same"}, {"LATER.TXT", "late"}, {"GONE.TXT", "g"}});
    add_duplicate(kDirectory, rows[0]);
    h.fs.add_file("C:\\DIR\\LATER.TXT", "uuuu", kStamp + 1);
  }
  // The archive holding exactly `kept` of the rows, as the rewrite must leave it.
  std::string archive_of(const std::vector<MemberRow>& kept) {
    Catalogue scratch;
    return build_archive(kept, scratch);
  }
  // Comments appended after the end marker, as other archivers store them.
  void append(const std::string& tail) {
    old_archive += tail;
    h.fs.add_file(kArchive, old_archive);
  }
  void expect_untouched() {
    EXPECT_EQ(h.fs.contents(kArchive), old_archive);
    EXPECT_FALSE(h.fs.exists(kTemporary));
  }
};

TEST_F(ArchiveJob, RewritesWithoutTheIdenticalMember) {
  run();
  const std::string kept = archive_of({rows[1], rows[2]});
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File marked for deletion\r\n"
                               "LATER.TXT    -- File time differs -- file NOT deleted\r\n"
                               "GONE.TXT     -- Matching file not found\r\n"
                               "\r\nWriting new ARC file...\r\n" +
                               kRule + "\r\nNew size of C:\\ARCS\\DOCS.ARC is " +
                               std::to_string(kept.size()) + " bytes.\r\n\r\n");
  EXPECT_EQ(h.fs.contents(kArchive), kept);
  EXPECT_FALSE(h.fs.exists(kTemporary));
  EXPECT_TRUE(h.fs.exists("C:\\DIR\\SAME.TXT"));  // files of the directory are never touched
}

// The new archive is on the disk before it takes the old one's name in one replace, and the
// directory after it; the old archive is never erased on the way.
TEST_F(ArchiveJob, FlushesThenReplacesInOneStep) {
  run();
  ASSERT_GE(h.fs.effects.size(), 4u);
  EXPECT_EQ(h.fs.effects.front(), "create C:\\ARCS\\*1");
  const std::vector<std::string> last(h.fs.effects.end() - 3, h.fs.effects.end());
  EXPECT_EQ(last,
            (std::vector<std::string>{"sync C:\\ARCS\\*1",
                                      "replace C:\\ARCS\\*1 C:\\ARCS\\DOCS.ARC", "sync C:\\ARCS"}));
  EXPECT_EQ(h.fs.held_directories, 0);
  for (const std::string& effect : h.fs.effects) EXPECT_NE(effect.rfind("erase", 0), 0u) << effect;
  EXPECT_EQ(h.fs.open_files, 0);
}

// The new archive is a file of its own under a name of the program's own form, created open to
// its owner alone, that takes the old archive's mode before it takes its name: a user's file
// beside the archive, ~!~.ARC among them, is never touched. The directory is held from the
// creation to the flush after the rename.
TEST_F(ArchiveJob, TouchesNoFileBesideTheArchiveAndKeepsTheArchivesMode) {
  h.fs.add_file(kUsersFile, "the user's own");
  h.fs.set_permissions(kArchive, 0640);
  run();
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[1], rows[2]}));
  EXPECT_EQ(h.fs.permissions(kArchive), 0640u);
  ASSERT_GE(h.fs.effects.size(), 1u);
  EXPECT_EQ(h.fs.effects[0], "create C:\\ARCS\\*1");
  EXPECT_EQ(h.fs.contents(kUsersFile), "the user's own");
  EXPECT_FALSE(h.fs.exists(kTemporary));
  EXPECT_EQ(h.fs.held_directories, 0);
}

TEST_F(ArchiveJob, AllButOneMarkedLeavesThatMemberAndTheEndMarker) {
  options.force = true;
  run();
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[2]}));
  const int32_t size = catalogue[3].stored_length + 2;
  EXPECT_NE(h.console.out.find("New size of C:\\ARCS\\DOCS.ARC is " + std::to_string(size) +
                               " bytes.\r\n\r\n"),
            std::string::npos);
}

TEST_F(ArchiveJob, TestOnlyReports) {
  options.test = true;
  options.force = true;
  run();
  EXPECT_EQ(h.console.out,
            kHeading +
                "SAME.TXT     -- File found, but NOT deleted from ARC file\r\n"
                "LATER.TXT    -- File time differs -- File found, but NOT deleted from ARC file\r\n"
                "GONE.TXT     -- Matching file not found\r\n"
                "\r\n\xDB\xDB\xDB Test specified -- ARC file not changed \xDB\xDB\xDB\r\n\r\n");
  EXPECT_TRUE(h.fs.effects.empty());
}

TEST_F(ArchiveJob, NothingMarkedLeavesTheArchive) {
  h.fs.add_file("C:\\DIR\\SAME.TXT", "uuu", kStamp);
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File size differs -- file NOT deleted\r\n"
                               "LATER.TXT    -- File time differs -- file NOT deleted\r\n"
                               "GONE.TXT     -- Matching file not found\r\n"
                               "\r\nNo matching files in ARC to delete\r\n\r\n");
  EXPECT_TRUE(h.fs.effects.empty());
}

TEST_F(ArchiveJob, AnEmptyArchiveStays) {
  use({});
  run();
  EXPECT_EQ(h.console.out, kHeading + "\r\nNo matching files in ARC to delete\r\n\r\n");
  EXPECT_TRUE(h.fs.effects.empty());
}

TEST_F(ArchiveJob, AllMarkedErasesTheArchiveAndWritesNoNewOne) {
  add_duplicate(kDirectory, rows[2]);
  options.force = true;
  run();
  EXPECT_EQ(h.console.out, kHeading +
                               "SAME.TXT     -- File marked for deletion\r\n"
                               "LATER.TXT    -- File time differs -- File marked for deletion\r\n"
                               "GONE.TXT     -- File marked for deletion\r\n"
                               "\r\nAll files in ARC file match -- ARC file is deleted\r\n\r\n");
  EXPECT_EQ(h.fs.effects, (std::vector<std::string>{"erase C:\\ARCS\\DOCS.ARC"}));
}

TEST_F(ArchiveJob, TwoMembersOfTheSameNameAreBothMarked) {
  use({{"SAME.TXT", "same"}, {"KEEP.TXT", "k"}, {"SAME.TXT", "same"}});
  run();
  EXPECT_EQ(catalogue[1].mark, 1);
  EXPECT_EQ(catalogue[2].mark, 0);
  EXPECT_EQ(catalogue[3].mark, 1);
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[1]}));
}

// With /V the answer alone decides, also for a file that differs; /F changes nothing.
TEST_F(ArchiveJob, VerifyMarksOnYesOnly) {
  options.verify = true;
  options.force = true;
  h.console.keys = {'n', 'Y'};
  run();
  const std::string question = " -- Delete file?  (Y or N) ";
  EXPECT_EQ(h.console.out.substr(0, h.console.out.find("\r\nWriting")),
            kHeading + "SAME.TXT    " + question + "\r\nLATER.TXT    -- File time differs" +
                question + " -- marked\r\nGONE.TXT     -- Matching file not found\r\n");
  EXPECT_EQ(h.console.out_at_key_read[0], kHeading.size() + 12 + question.size());
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[0], rows[2]}));
}

TEST_F(ArchiveJob, VerifyWithoutATerminalKeepsEverything) {
  options.verify = true;
  run();
  EXPECT_NE(h.console.out.find("No matching files in ARC to delete"), std::string::npos);
  EXPECT_TRUE(h.fs.effects.empty());
}

TEST_F(ArchiveJob, HostileNamesAreNeverLookedUp) {
  use({{"..\\SAME.TXT", "same"}, {"SAME.TXT", "same"}});
  h.fs.add_file("C:\\SAME.TXT", "same", kStamp);
  run();
  EXPECT_EQ(catalogue[1].mark, 0);
  EXPECT_NE(h.console.out.find("..\\SAME.TXT  -- Not a plain file name, not compared\r\n"),
            std::string::npos);
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[0]}));
}

TEST_F(ArchiveJob, WithoutRoomTheArchiveStaysAndTheTemporaryGoes) {
  h.fs.set_free_space('C', 10);
  run();
  expect_untouched();
  EXPECT_NE(h.console.out.find("ARC file not changed -- not enough space for the new ARC file\r\n"),
            std::string::npos);
  EXPECT_EQ(h.console.out.find(kRule), std::string::npos);
}

// A link, FIFO or other file at ~!~.ARC is left alone, and so is a second name of the archive.
TEST_F(ArchiveJob, NamesBesideTheArchiveAreNeverWrittenThrough) {
  h.fs.add_special(kUsersFile);
  h.fs.add_file("C:\\ARCS\\SAME.ARC", old_archive);
  h.fs.link_same("C:\\ARCS\\SAME.ARC", kArchive);  // the same file under a second name
  run();
  EXPECT_TRUE(h.fs.exists(kUsersFile));
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[1], rows[2]}));
  EXPECT_EQ(h.fs.contents("C:\\ARCS\\SAME.ARC"), old_archive);
}

// The new file cannot be made beside the archive: the run ends, naming the archive, which stays.
TEST_F(ArchiveJob, ATemporaryThatCannotBeMadeEndsTheRunWithTheArchiveIntact) {
  h.fs.plant_failure(FakeOp::create, "C:\\ARCS\\*", EACCES);
  EXPECT_THROW(run(), RunEnded);
  h.out.flush();
  EXPECT_NE(h.console.out.find("Error -- cannot open output file C:\\ARCS\\DOCS.ARC"),
            std::string::npos);
  expect_untouched();
}

TEST_F(ArchiveJob, ARefusedReplaceEndsTheRunWithTheOldArchiveIntact) {
  h.fs.plant_failure(FakeOp::replace, kArchive, EACCES);
  EXPECT_THROW(run(), IoFailure);
  expect_untouched();
}

TEST_F(ArchiveJob, AFailedFlushEndsTheRunBeforeTheReplace) {
  h.fs.plant_failure(FakeOp::sync, kTemporary, EIO);
  EXPECT_THROW(run(), IoFailure);
  expect_untouched();
}

// The drive fills up while the new archive is written: the run ends, the old archive stays and
// the cut new one goes.
TEST_F(ArchiveJob, AFullDriveDuringTheRewriteLeavesNoTemporary) {
  h.fs.set_free_space('C', 63);  // the kept members' 63 bytes pass the check; the end marker fails
  EXPECT_THROW(run(), IoFailure);
  expect_untouched();
}

// The last member runs past the end of the archive and the stored first one matches its file:
// the run ends before anything is written, as the short read, or as the failing read of the
// archive when the byte-for-byte comparison of the first member meets it first.
TEST_F(ArchiveJob, ADamagedMemberEndsTheRunBeforeAnythingIsWritten) {
  const MemberRow stored{"SAME.TXT", "same", kStamp, -1, 2};
  use({stored, {"GONE.TXT", "gone"}});
  add_duplicate(kDirectory, stored);
  old_archive.resize(old_archive.size() - 4);  // the end marker and two bytes of GONE.TXT
  struct Case {
    int read_fault;  // 0: the archive reads
    int code;
    std::string_view what;
    bool refused;
  };
  for (const Case& c : {Case{0, kShortRead, "copying an archive member", true},
                        Case{EIO, EIO, "reading C:\\ARCS\\DOCS.ARC", false}}) {
    SCOPED_TRACE(c.read_fault);
    h.fs.add_file(kArchive, old_archive);
    if (c.read_fault != 0) h.fs.plant_failure(FakeOp::read, kArchive, c.read_fault);
    catalogue[1].mark = 0;
    try {
      run();
      ADD_FAILURE() << "the run went on";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.code, c.code);
      EXPECT_EQ(failure.what, c.what);
      EXPECT_EQ(failure.archive_refused, c.refused);
    }
    expect_untouched();
    EXPECT_TRUE(h.fs.effects.empty());
  }
}

// The archive found as a member's file (under /S it is in the comparison directory) is no
// duplicate of that member, also under /F.
TEST_F(ArchiveJob, NeverDropsAMemberForTheArchiveItself) {
  options.force = true;
  h.fs.link_same("C:\\DIR\\LATER.TXT", kArchive);
  run();
  EXPECT_EQ(catalogue[2].mark, 0);
  EXPECT_NE(h.console.out.find("LATER.TXT    -- File time differs -- file NOT deleted\r\n"),
            std::string::npos)
      << h.console.out;
  EXPECT_EQ(h.fs.contents(kArchive), archive_of({rows[1], rows[2]}));
}

// The first member goes: the comments of the archive and of the kept members stay, renumbered or
// moved to their new places, and the new size counts them.
TEST_F(ArchiveJob, TheRewriteKeepsTheCommentsOfWhatStays) {
  using fixture::pak_record;
  const std::string pak_end(fixture::kPakEnd);
  const std::string kept = archive_of({rows[1], rows[2]});
  const auto start = std::ssize(old_archive);
  const std::vector<std::pair<std::string, std::string>> forms = {
      {pak_record(1, 1, "goes") + pak_record(1, 0, "archive") + pak_record(2, 3, "DIR\\") +
           pak_end + "junk",
       pak_record(1, 0, "archive") + pak_record(2, 2, "DIR\\") + pak_end},
      // Fewer than 27 bytes after the end marker: too few for /A to look at, still kept.
      {pak_record(1, 2, "hi") + pak_end, pak_record(1, 1, "hi") + pak_end},
      {fixture::pk_block(start, "archive", fixture::kPkBoth, {"one", "two", "three"}),
       fixture::pk_block(std::ssize(kept), "archive", fixture::kPkBoth, {"two", "three"})}};
  const std::string plain = old_archive;
  for (const auto& [tail, new_tail] : forms) {
    h.console.out.clear();
    old_archive = plain;
    append(tail);
    Catalogue scratch;
    (void)testing::build_archive(rows, scratch);
    catalogue = scratch;
    run();
    EXPECT_EQ(h.fs.contents(kArchive), kept + new_tail);
    EXPECT_NE(h.console.out.find("New size of C:\\ARCS\\DOCS.ARC is " +
                                 std::to_string(kept.size() + new_tail.size()) + " bytes."),
              std::string::npos);
  }
}

// An unknown PK-style descriptor, and a PAK chain longer than the records held of it.
TEST_F(ArchiveJob, CommentsInAFormNotRewrittenLeaveTheArchiveUnchanged) {
  std::string long_chain;
  for (int record = 0; record <= kPakRecordLimit; ++record) {
    long_chain += fixture::pak_record(1, 0, "");
  }
  long_chain += fixture::kPakEnd;
  const std::vector<std::string> tails = {
      fixture::pk_block(std::ssize(old_archive), "", "\x02\x02\x02\x02", {"a", "b", "c"}),
      long_chain};
  const std::string plain = old_archive;
  for (const std::string& tail : tails) {
    h.console.out.clear();
    old_archive = plain;
    append(tail);
    run();
    EXPECT_EQ(h.console.out.substr(h.console.out.find("GONE.TXT")),
              "GONE.TXT     -- Matching file not found\r\n\r\nARC file not changed -- its "
              "comments are in a form this program does not rewrite\r\n\r\n");
    expect_untouched();
    EXPECT_TRUE(h.fs.effects.empty());
  }
}

}  // namespace
}  // namespace korvelin
