#include "host/dos_path.h"

#include <gtest/gtest.h>

#include "fakes/fake_file_system.h"

namespace korvelin {
namespace {

// Full paths that are already in their expanded form come back as they are; those that only
// look so are expanded all the same.
TEST(ExpandPath, FullPathsAndTheirNearMisses) {
  FakeFileSystem fs;
  fs.add_directory("C:\\ARCS");
  fs.set_current_directory("C:\\ARCS");
  struct Case {
    std::string_view given, expanded;
  };
  for (const Case c :
       {Case{"C:\\", "C:\\"}, Case{"C:\\ARCS\\", "C:\\ARCS\\"},
        Case{"C:\\ARCS\\DOCS.ARC", "C:\\ARCS\\DOCS.ARC"}, Case{"C:\\\\", "C:\\"},
        Case{"C:\\ARCS\\\\DOCS.ARC", "C:\\ARCS\\DOCS.ARC"}, Case{"C:\\\\ARCS\\", "C:\\ARCS\\"},
        Case{"C:\\ARCS\\.\\DOCS.ARC", "C:\\ARCS\\DOCS.ARC"}, Case{"C:\\ARCS\\..", "C:\\"},
        Case{"C:\\ARCS\\.", "C:\\ARCS"}, Case{"C:\\arcs\\Docs.arc", "C:\\ARCS\\DOCS.ARC"},
        Case{"c:\\ARCS", "C:\\ARCS"}, Case{"C:DOCS.ARC", "C:\\ARCS\\DOCS.ARC"},
        Case{"DOCS.ARC", "C:\\ARCS\\DOCS.ARC"}}) {
    EXPECT_EQ(expand_path(fs, c.given), c.expanded) << c.given;
  }
}

}  // namespace
}  // namespace korvelin

namespace korvelin {
namespace {

// A name matches field by field, each padded with blanks to 8 and 3 bytes and cut there: what
// lies past the eighth byte or the third of the extension never counts, a missing extension is
// blanks, "." and ".." have none, and a `*` in the name matches only `?` from there on.
TEST(WildcardMatch, ComparesThePaddedFields) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.ARC", "A00001.ARC", true},
      {"*.ARC", "A.ARCX", true},
      {"*.ARC", "A.AR", false},
      {"*.ARC", "NOEXT", false},
      {"*.", "NOEXT", true},
      {"*.*", "NOEXT", true},
      {"ABCDEFGH.ARC", "ABCDEFGHIJ.ARC", true},
      {"ABCDEFGI.ARC", "ABCDEFGHIJ.ARC", false},
      {"A?C.*", "ABC.TXT", true},
      {"A?C.*", "AB.TXT", false},
      {"AB.*", "AB C.TXT", false},
      {"*.*", ".", true},
      {"?.", ".", true},
      {"??.", "..", true},
      {"..", "..", true},
      {"A*.*", "A*B.TXT", true},
      {"AB*.*", "A*B.TXT", false},
      {"*.A*", "X.A*", true},
      {"*.AB", "X.A*", false},
      {"A.B", "A.B.C", false},
      {"A.B", "A.B", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace korvelin
