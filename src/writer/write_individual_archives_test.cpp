/*
 * Runs the individual-archive job on a fake host and compares the screen text, the files and the
 * marks with what is expected. The cases are a normal and a test run side by side, a disk that
 * fills up during the second output, and an archive without members.
 */
#include "writer/write_individual_archives.h"

#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/writer_fixture.h"
#include "writer/member_output_name.h"

namespace korvelin {
namespace {

using testing::build_archive;
using testing::filler;

const std::string kHead =
    "ARC filename   Output name     ARC size\r\n" + std::string(39, '\xC4') + "\r\n";

OptionSet individual_options() {
  OptionSet options;
  options.individual = true;
  options.output_directory = "C:\\OUT\\";
  options.search_directory = "C:\\DATA\\OLD\\";
  return options;
}

TEST(WriteIndividualArchives, OneArchivePerMemberWithTheTable) {
  const auto archive = build_archive({{"PROG.COM", filler(100, 'p')}, {"PROG.DOC", "doc"}});
  for (const bool test : {false, true}) {
    FakeHost h;
    h.fs.add_directory("C:\\OUT");
    h.fs.add_file("C:\\IN.ARC", archive.bytes);
    OptionSet options = individual_options();
    options.test = test;
    Catalogue catalogue = archive.catalogue;
    // A leftover mark must be overwritten, because the job numbers the members afresh from 1.
    catalogue[1].mark = 7;
    write_individual_archives(h.host, options, catalogue, "C:\\IN.ARC");
    std::string expected =
        test ? "\xDB\xDB\xDB TEST specified -- no new ARC files actually written \xDB\xDB\xDB\r\n"
             : "";
    expected += "Writing individual ARC files from: C:\\IN.ARC\r\n\r\n";
    expected += kHead;
    // The sizes are data, 29 header bytes and the 2-byte end marker: 100 gives 131 and 3 gives 34.
    // The literals are split after \xE0 because the digits that follow would otherwise be read as
    // part of the hex escape.
    expected +=
        "PROG.COM       PROG.\xE0"
        "01             131\r\n"
        "PROG.DOC       PROG.\xE0"
        "02              34\r\n"
        "\r\n\r\n";
    EXPECT_EQ(h.console.out, expected);
    EXPECT_EQ(catalogue[1].mark, 1);
    EXPECT_EQ(catalogue[2].mark, 2);
    EXPECT_EQ(h.fs.exists("C:\\OUT\\PROG.\xE0"
                          "01"),
              !test);
    // The fake answers an empty text for a file that was not written, as in the test run.
    EXPECT_EQ(h.fs.contents("C:\\OUT\\PROG.\xE0"
                            "02"),
              test ? "" : archive.member(2) + std::string("\x1A\x00", 2));
  }
}

TEST(WriteIndividualArchives, SpaceForEveryOutputIsTheFirstMembers) {
  FakeHost h;
  const auto archive = build_archive({{"SMALL.TXT", "s"}, {"LARGE.TXT", filler(500, 'l')}});
  h.fs.add_file("C:\\DATA\\OLD\\IN.ARC", archive.bytes);
  // The check asks for 32 bytes both times and passes, though the second output needs 531.
  h.fs.set_free_space('C', 100);  // asked for 1 + 29 + 2 bytes before each output
  OptionSet options = individual_options();
  options.subdirectories = true;  // no output path: beside the archive
  Catalogue catalogue = archive.catalogue;
  int failure = 0;
  try {
    write_individual_archives(h.host, options, catalogue, "C:\\DATA\\OLD\\IN.ARC");
  } catch (const IoFailure& ended) {
    failure = ended.code;
  }
  EXPECT_EQ(failure, kShortWrite);  // the larger second member then finds the disk full
  // The first output had already taken its name, so the later failure leaves it whole.
  EXPECT_EQ(h.fs.contents("C:\\DATA\\OLD\\SMALL.\xE0"
                          "00"),
            archive.member(1) + std::string("\x1A\x00", 2));
  EXPECT_EQ(h.console.out.find("Not enough space"), std::string::npos);
  // The failure leaves by an exception, and the input and the unfinished output must still be
  // closed on the way out.
  EXPECT_EQ(h.fs.open_files, 0);
}

// The archive is nothing but an end marker. No output is begun, so the output directory is not
// needed and is not set up here.
TEST(WriteIndividualArchives, NoMembersOnlyTheHead) {
  FakeHost h;
  h.fs.add_file("C:\\IN.ARC", std::string("\x1A\x00", 2));
  Catalogue catalogue;
  write_individual_archives(h.host, individual_options(), catalogue, "C:\\IN.ARC");
  EXPECT_EQ(h.console.out,
            "Writing individual ARC files from: C:\\IN.ARC\r\n\r\n" + kHead + "\r\n\r\n");
  EXPECT_EQ(h.fs.effects, std::vector<std::string>{});
}

}  // namespace
}  // namespace korvelin
