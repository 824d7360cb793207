// DOS names end to end: a template or a member name ending in a dot names a file without an
// extension.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "e2e/e2e_support.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::make_archive;
using fixture::member;

// X.ARC holds nothing after its end, so a template "X." that matched it could not give the 40
// bytes expected here.
TEST(NamesE2e, ATemplateEndingInADotFindsTheFileWithoutAnExtension) {
  TempDir dir;
  const std::string archive = make_archive({member("A.TXT", "a")});
  dir.write("x", archive + std::string(40, 'j'));
  dir.write("C", archive + std::string(40, 'j'));
  dir.write("X.ARC", archive);
  // The second pass, "x.", reaches the same file as "X." and expects 40 bytes again, so the /T run
  // must not have trimmed it.
  for (const char* name : {"X.", "x.", "C."}) {
    const RunResult run = run_korvelin(dir.invocation({name, "/A/T"}));
    const std::string file = std::string("C:\\") + static_cast<char>(std::toupper(name[0]));
    std::string expected = "Checking for non-ARC bytes in: ";
    expected += file;
    expected += "\r\n    40 non-ARC bytes WOULD be trimmed from: ";
    expected += file;
    expected += "\r\n\r\n\r\nKORVELIN processing done.\r\n\r\n";
    EXPECT_EQ(run.out, expected) << name;
  }
}

TEST(NamesE2e, AMemberNameEndingInADotIsComparedWithTheFileWithoutAnExtension) {
  TempDir dir;
  dir.write("ARCS/N.ARC", make_archive({member("NOEXT.", "same"), member("OTHER.", "x")}));
  dir.write("DOCS/noext", "same");
  for (const char* job : {"/DD", "/DA"}) {
    const RunResult run =
        run_korvelin(dir.invocation({"C:\\ARCS\\N.ARC", "C:\\DOCS\\", job, "/T"}));
    // The line for a missing file starts the same way, so the next check has to rule that line
    // out.
    EXPECT_NE(run.out.find("\r\nNOEXT.       -- "), std::string::npos) << job << run.out;
    EXPECT_EQ(run.out.find("NOEXT.       -- Matching file not found"), std::string::npos)
        << job << run.out;
    // DOCS has no file OTHER; its line shows that the message ruled out above really takes this
    // form.
    EXPECT_NE(run.out.find("OTHER.       -- Matching file not found"), std::string::npos)
        << job << run.out;
  }
  // Both jobs ran with /T on this one file, which must outlast them.
  EXPECT_TRUE(dir.exists("DOCS/noext"));
}

}  // namespace
}  // namespace korvelin::e2e
