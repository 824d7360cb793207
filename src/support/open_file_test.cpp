#include "support/open_file.h"

#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/report_text.h"

namespace korvelin {
namespace {

// What opening `name` wrote, or "opened" when it gave back a file.
std::string outcome(FakeHost& host, std::string_view name, bool output,
                    ArchiveUse use = ArchiveUse::change) {
  try {
    const std::unique_ptr<File> file = output
                                           ? open_output_file(host.host, name, NewFile::owner_only)
                                           : open_input_file(host.host, name, use);
    if (file == nullptr) return "no file";
    return "opened";
  } catch (const RunEnded&) {
    return host.console.out;
  }
}

TEST(OpenFile, InputFailuresEndTheRunWithTheirMessages) {
  struct Case {
    const char* what;
    std::string name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing", "C:\\NONE.ARC", "Error -- cannot open input file C:\\NONE.ARC"},
      {"missing directory", "C:\\NO\\A.ARC", "Error -- cannot open input file C:\\NO\\A.ARC"},
      {"a directory", "C:\\OLD.ARC",
       "Error -- input file C:\\OLD.ARC does not exist in current directory"},
      {"read-only", "C:\\RO.ARC", "Error -- cannot open input file C:\\RO.ARC"},
      {"a FIFO or device", "C:\\FIFO.ARC", "Error -- cannot open input file C:\\FIFO.ARC"},
      {"planted failure", "C:\\BAD.ARC", "Error -- cannot open input file C:\\BAD.ARC"},
      {"empty name", "", "Error -- cannot assign filename "},
  };
  for (const Case& c : cases) {
    for (const ArchiveUse use : {ArchiveUse::read, ArchiveUse::change}) {
      FakeHost host;
      host.fs.add_directory("C:\\OLD.ARC");
      host.fs.add_file("C:\\RO.ARC", "x", 0, kAttrArchive | kAttrReadOnly);
      host.fs.add_special("C:\\FIFO.ARC");
      host.fs.add_file("C:\\BAD.ARC", "x");
      host.fs.plant_failure(FakeOp::open, "C:\\BAD.ARC", 13);
      // A read-only archive is read; only a run that changes it is refused.
      const bool opens = use == ArchiveUse::read && c.name == "C:\\RO.ARC";
      EXPECT_EQ(outcome(host, c.name, false, use),
                opens ? "opened" : fixture::fatal_report(c.message))
          << c.what;
    }
  }
}

TEST(OpenFile, InputOpensAtTheStartWithContentsUntouched) {
  FakeHost host;
  host.fs.add_file("C:\\A.ARC", "abc");
  const std::unique_ptr<File> file = open_input_file(host.host, "C:\\A.ARC", ArchiveUse::read);
  std::array<uint8_t, 3> bytes{};
  size_t got = 0;
  ASSERT_EQ(file->read_at(0, bytes, got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(host.fs.contents("C:\\A.ARC"), "abc");
}

TEST(OpenFile, OutputReplacesAnExistingFileWithAnEmptyOne) {
  FakeHost host;
  host.fs.add_file("C:\\OUT.ARC", "old contents");
  EXPECT_EQ(outcome(host, "C:\\OUT.ARC", true), "opened");
  // Nothing was written through the new file, so empty contents mean that the old 12 bytes are
  // gone.
  EXPECT_EQ(host.fs.contents("C:\\OUT.ARC"), "");
}

TEST(OpenFile, OutputFailuresEndTheRunWithTheirMessage) {
  for (const std::string name : {"C:\\NO\\OUT.ARC", "C:\\RO.ARC", "C:\\DIR.ARC", "C:\\FIFO.ARC"}) {
    FakeHost host;
    host.fs.add_file("C:\\RO.ARC", "x", 0, kAttrArchive | kAttrReadOnly);
    host.fs.add_directory("C:\\DIR.ARC");
    host.fs.add_special("C:\\FIFO.ARC");
    // Whatever the obstacle, the message is the same one with the name at its end.
    EXPECT_EQ(outcome(host, name, true),
              fixture::fatal_report("Error -- cannot open output file " + name))
        << name;
  }
}

TEST(OpenFile, ANameIsCutTo79Characters) {
  FakeHost host;
  // The name has 3 + 80 = 83 characters. The last four are dropped, and the message must show the
  // cut name.
  const std::string name = "C:\\" + std::string(80, 'A');
  EXPECT_EQ(outcome(host, name, false),
            fixture::fatal_report("Error -- cannot open input file " + name.substr(0, 79)));
}

}  // namespace
}  // namespace korvelin
