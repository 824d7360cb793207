// Damaged archives through every reading job: a seeded sweep of 1,000 rounds per fixture, each
// round damaging up to 1% of the bytes (at least one), run through the scan, both listings, the
// trim under /T, /P /T and /I /T. Every run must end by itself, as the program ends runs:
// run_program returns (the fatal errors and input/output failures are caught inside), and no
// sanitizer finding or crash happens on the way.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "fakes/fake_host.h"
#include "unit/arc_fixture.h"

namespace korvelin {
namespace {

using fixture::make_archive;
using fixture::member;

std::string sample_archive() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../samples/SAMPLE.ARC";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> fixtures() {
  return {
      sample_archive(),
      make_archive(fixture::numbered_members(40)),
      make_archive({member("A.TXT", std::string(300, 'a')), member("B.COM", "b", 9, 8)}, true,
                   std::string(64, '\x1A')),
      make_archive({member("ONE.DAT", std::string(2000, '\x1A'))}, false),
  };
}

// Damages 1 to 1% of the bytes of `bytes` at random places with random values.
std::string damaged(std::string bytes, std::mt19937& random) {
  const size_t most = std::max<size_t>(1, bytes.size() / 100);
  const size_t count = 1 + random() % most;
  for (size_t i = 0; i < count; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
  return bytes;
}

const std::vector<std::vector<std::string>> kJobs = {
    {"C:\\IN.ARC", "/L"},
    {"C:\\IN.ARC", "/,"},
    {"C:\\IN.ARC", "/A", "/T"},
    {"C:\\IN.ARC", "C:\\OUT\\", "/P", "/T"},
    {"C:\\IN.ARC", "C:\\OUT\\", "/I", "/T"},
};

TEST(MutationSweep, DamagedArchivesEndEveryRunWithoutWriting) {
  std::mt19937 random(20261222);
  for (const std::string& original : fixtures()) {
    ASSERT_GT(original.size(), 100u);
    for (int round = 0; round < 1000; ++round) {
      const std::string bytes = damaged(original, random);
      for (const std::vector<std::string>& job : kJobs) {
        FakeHost h;
        h.fs.add_directory("C:\\OUT");
        h.fs.add_file("C:\\IN.ARC", bytes);
        const int status = run_program(h.host, job);
        // A normal end, a fatal error ("not a recognized ARC file"), or a short read.
        EXPECT_TRUE(status == 0 || status == 1 || status == 100)
            << "round " << round << " status " << status;
        EXPECT_EQ(h.fs.contents("C:\\IN.ARC"), bytes) << "round " << round;
        EXPECT_EQ(h.fs.open_files, 0) << "round " << round;
        for (const std::string& effect : h.fs.effects) ADD_FAILURE() << effect;
      }
    }
  }
}

}  // namespace
}  // namespace korvelin
