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
