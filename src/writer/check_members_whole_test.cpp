/*
 * Hand-made catalogues are checked against a file of fixed size, and each case states whether the
 * check returns or ends the run with a short read. The cases sit close to the limits: 29 + 971
 * ends exactly at byte 1,000 and passes, while 29 + 972 is one too many. A last test makes the
 * size query itself fail.
 */
#include "writer/check_members_whole.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "support/run_end.h"

namespace korvelin {
namespace {

struct Member {
  int32_t header_offset;
  int32_t stored_length;
};

struct WholeCase {
  const char* what;
  std::vector<Member> members;
  // False when the check must throw; one bad member is enough, wherever it stands in the list.
  bool whole;
};

// An archive file of 1,000 bytes; only the catalogue's positions and lengths matter.
TEST(CheckMembersWhole, EveryMemberMustLieInsideTheFile) {
  // The header at 987 would need bytes up to 1,016. 100 + INT_MAX would turn negative in 32 bits
  // and so look smaller than the file, which is why that case needs the 64-bit sum.
  const std::vector<WholeCase> cases = {
      {"no members", {}, true},
      {"a chain that ends at the end of the file", {{0, 29}, {29, 971}}, true},
      {"a chain that ends before the end marker", {{0, 500}, {500, 498}}, true},
      {"one byte past the end", {{0, 29}, {29, 972}}, false},
      {"a header without its bytes at the end", {{0, 29}, {29, 29}, {58, 29}, {987, 29}}, false},
      {"shorter than a header (a backward step)", {{0, 28}, {28, 29}}, false},
      {"a length of 0", {{0, 0}}, false},
      {"a negative length in the middle", {{0, 29}, {29, -51}, {29, 29}}, false},
      {"the most negative length", {{0, 29}, {29, INT_MIN}}, false},
      {"a sum past 2^31 that would wrap in 32 bits", {{0, 100}, {100, INT_MAX}}, false},
      {"a header before the start", {{-29, 29}}, false},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem fs;
    fs.add_file("C:\\IN.ARC", std::string(1000, 'x'));
    Catalogue catalogue;
    for (const Member& member : c.members) {
      // Catalogue members are numbered from 1, so the count is raised first and then used as the
      // index.
      CatalogueEntry& entry = catalogue[++catalogue.count];
      entry.header_offset = member.header_offset;
      entry.stored_length = member.stored_length;
    }
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.open("C:\\IN.ARC", file), 0);
    try {
      check_members_whole(*file, catalogue);
      // Reached only when nothing was thrown, so a damaged catalogue that is accepted fails here.
      EXPECT_TRUE(c.whole);
    } catch (const IoFailure& failure) {
      EXPECT_FALSE(c.whole);
      EXPECT_EQ(failure.code, kShortRead);
      EXPECT_EQ(io_failure_report(failure),
                "Input/output failure 100 (short read) while copying an archive member\r\n");
    }
  }
}

TEST(CheckMembersWhole, AFileWhoseSizeCannotBeTakenEndsTheRun) {
  FakeFileSystem fs;
  fs.add_file("C:\\IN.ARC", "x");
  fs.plant_failure(FakeOp::size, "C:\\IN.ARC", 5);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open("C:\\IN.ARC", file), 0);
  // The catalogue is empty, so no member can cause the throw: it has to come from the size query,
  // which is made before the members are looked at.
  EXPECT_THROW(check_members_whole(*file, Catalogue{}), IoFailure);
}

}  // namespace
}  // namespace korvelin
