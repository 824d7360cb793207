/*
 * Runs the whole partition job on a fake host and checks the files, the run number and the screen
 * text. One five-member archive serves each test; the partition size and the options vary. Each
 * run works on its own copy of the catalogue, because the job sorts the entries in place and
 * leaves group numbers in their marks.
 */
#include "writer/partition_archive.h"

#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "unit/writer_fixture.h"

namespace korvelin {
namespace {

using testing::build_archive;
using testing::filler;
using testing::TestArchive;

// The length is given because a constructor reading up to the first zero byte would drop the
// second byte of the marker.
const std::string kEnd("\x1A\x00", 2);

// The worked example: stored lengths 100, 300, 50, 200, 150 in archive order, into 400.
TestArchive example() {
  // Each member's header adds 29 bytes to its data, so 71 bytes of filler are stored as 100 and
  // 271 as 300.
  return build_archive({{"D.TXT", filler(71, 'd')},
                        {"A.TXT", filler(271, 'a')},
                        {"E.TXT", filler(21, 'e')},
                        {"B.TXT", filler(171, 'b')},
                        {"C.TXT", filler(121, 'c')}});
}

int occurrences(const std::string& text, const std::string& part) {
  int found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// Leaves output_given alone, so setting subdirectories is enough to move the outputs from
// output_directory to search_directory.
OptionSet partition_options(int32_t size) {
  OptionSet options;
  options.partition = true;
  options.partition_size = size;
  options.output_directory = "C:\\OUT\\";
  options.search_directory = "C:\\DATA\\OLD\\";
  return options;
}

TEST(PartitionArchive, WritesTheWorkedExample) {
  FakeHost h;
  TestArchive archive = example();
  h.fs.add_directory("C:\\OUT");
  h.fs.add_file("C:\\IN.ARC", archive.bytes);
  int16_t run = 1;
  Catalogue catalogue = archive.catalogue;
  partition_archive(h.host, partition_options(400), catalogue, run, "C:\\IN.ARC");
  // Sorted, the lengths are 300, 200, 150, 100, 50. The first output takes 300, passes over 200
  // and 150, and takes 100 to reach 400 exactly; the other three also add up to 400.
  EXPECT_EQ(run, 2);
  // Output 1: 300 and 100; output 2: 200, 150 and 50, each in archive order.
  EXPECT_EQ(h.fs.contents("C:\\OUT\\T~01~001.ARC"), archive.member(1) + archive.member(2) + kEnd);
  EXPECT_EQ(h.fs.contents("C:\\OUT\\T~01~002.ARC"),
            archive.member(3) + archive.member(4) + archive.member(5) + kEnd);
  EXPECT_FALSE(h.fs.exists("C:\\OUT\\T~01~003.ARC"));
  EXPECT_EQ(catalogue[1].name.view(), "D.TXT");  // archive order again
  EXPECT_EQ(h.console.out.find("Processing C:\\IN.ARC\r\n\r\nNumber of new ARC files"), 0u);
  EXPECT_NE(h.console.out.find("will be 2, totalling 800 bytes,"), std::string::npos);
  // The limit counts member bytes alone; the two-byte end marker comes on top, hence 402.
  EXPECT_NE(h.console.out.find("Total size of C:\\OUT\\T~01~001.ARC is 402 bytes."),
            std::string::npos);
  // The first line end closes the total line, the second leaves a blank line, and the third is the
  // job's own.
  EXPECT_EQ(h.console.out.substr(h.console.out.size() - 6), "\r\n\r\n\r\n");
}

TEST(PartitionArchive, WithSubdirectoriesOutputsGoBesideEachArchive) {
  FakeHost h;
  TestArchive archive = example();
  h.fs.add_file("C:\\DATA\\OLD\\IN.ARC", archive.bytes);
  OptionSet options = partition_options(300);  // 300 is the largest: no raise
  options.subdirectories = true;
  int16_t run = 1;
  Catalogue catalogue = archive.catalogue;
  partition_archive(h.host, options, catalogue, run, "C:\\DATA\\OLD\\IN.ARC");
  EXPECT_TRUE(h.fs.exists("C:\\DATA\\OLD\\T~01~001.ARC"));
  // At 300 the groups are 300, then 200 + 100, then 150 + 50, so a third output must exist.
  EXPECT_TRUE(h.fs.exists("C:\\DATA\\OLD\\T~01~003.ARC"));
  EXPECT_EQ(h.console.out.find("Largest"), std::string::npos);
}

TEST(PartitionArchive, EachArchiveHasItsRunNumberAndStartsFromTheOptionSize) {
  FakeHost h;
  TestArchive archive = example();
  h.fs.add_directory("C:\\OUT");
  h.fs.add_file("C:\\IN.ARC", archive.bytes);
  OptionSet options = partition_options(200);
  // Two characters of the prefix are kept, which gives XY in the names below.
  options.output_prefix = "XYZ";
  options.test = true;
  int16_t run = 1;
  for (int archive_number = 1; archive_number <= 2; ++archive_number) {
    // Marks left from the first round would make the planner pass over each member as already
    // placed.
    Catalogue catalogue = archive.catalogue;
    partition_archive(h.host, options, catalogue, run, "C:\\IN.ARC");
  }
  EXPECT_EQ(run, 3);
  const std::string& out = h.console.out;
  EXPECT_NE(out.find("Writing output file: C:\\OUT\\XY01~001.ARC"), std::string::npos);
  EXPECT_NE(out.find("Writing output file: C:\\OUT\\XY02~003.ARC"), std::string::npos);
  // Both archives raise 200 to 302: the raise of the first did not carry over.
  EXPECT_EQ(occurrences(out, "file size to largest ARC file size: 300\r\n"), 2);
  EXPECT_EQ(occurrences(out, "with a maximum file size of 302 bytes."), 2);
  EXPECT_NE(out.find("\xDB\xDB\xDB TEST specified -- no new files actually written "
                     "\xDB\xDB\xDB\r\n"),
            std::string::npos);
  // Under /T the names are formed and announced, yet the file system must record no change.
  EXPECT_EQ(h.fs.effects, std::vector<std::string>{});
}

}  // namespace
}  // namespace korvelin
