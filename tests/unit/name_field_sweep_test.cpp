// A million random 13-byte name fields (1,000 archives of 1,024 members) through the jobs that
// use member names as file names: whatever the names, every file created, erased or renamed is
// one plain name inside the directory that the run names, and no output replaces the input or
// another output of the same run.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_driver.h"
#include "host/fake_host.h"
#include "unit/arc_fixture.h"

namespace korvelin {
namespace {

using fixture::MemberSpec;

constexpr int kRounds = 1000;
constexpr int kMembers = 1024;

// Bytes that make paths, wildcards, drive prefixes and dot names, and the names of the bait
// entries below; a third of the fields are wholly random bytes instead.
constexpr std::string_view kHostileBytes{"\\/:.*?ABCX\0\x1A\x1B\r ~", 16};

std::string random_field(std::mt19937& random) {
  std::string field(13, '\0');
  const bool any_byte = random() % 3 == 0;
  for (char& c : field) {
    c = any_byte ? static_cast<char>(random()) : kHostileBytes[random() % kHostileBytes.size()];
  }
  return field;
}

// The bytes of an archive of `kMembers` members with random name fields. The members are
// small; their data is the same, so that a lookup of any of them would match the bait.
std::string random_names_archive(std::mt19937& random) {
  std::string bytes;
  MemberSpec row = fixture::member("", "bait");
  for (int i = 0; i < kMembers; ++i) {
    row.name = random_field(random);
    bytes += fixture::header_bytes(row) + row.data;
  }
  return bytes + std::string(fixture::kEndMarker);
}

// Entries that a name could reach if it were taken as a path: beside, above and below the
// named directory, and the directory's own plain names that the jobs may use.
void plant_bait(FakeFileSystem& fs, std::string_view directory) {
  for (const char* path : {"C:\\X", "C:\\A\\B", "C:\\B", "C:\\X.", "C:\\OTHER\\X"})
    fs.add_file(path, "bait");
  fs.add_directory(std::string(directory) + "A");
  fs.add_file(std::string(directory) + "A\\B", "bait");
}

// True when `path` is `directory` followed by one plain name: no separator, drive, wildcard,
// control byte, and not a dot name.
bool is_plain_entry_of(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory)) return false;
  const std::string_view name = path.substr(directory.size());
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || std::string_view("\\/:*?").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Checks the effects of one run: creates and erases in `directory` only, each create a new
// name of this run and never the input; a rename only of the job's own temporary file.
void expect_effects_inside(const std::vector<std::string>& effects, std::string_view directory,
                           std::string_view input, int round) {
  std::set<std::string, std::less<>> created;
  for (const std::string& effect : effects) {
    const size_t space = effect.find(' ');
    const std::string_view verb = std::string_view(effect).substr(0, space);
    const std::string_view path = std::string_view(effect).substr(space + 1);
    if (verb == "create") {
      EXPECT_TRUE(is_plain_entry_of(path, directory)) << "round " << round << ": " << effect;
      EXPECT_NE(path, input) << "round " << round;
      EXPECT_TRUE(created.emplace(path).second) << "round " << round << " twice: " << effect;
    } else if (verb == "erase") {
      EXPECT_TRUE(is_plain_entry_of(path, directory)) << "round " << round << ": " << effect;
      EXPECT_NE(path, input) << "round " << round;
    } else {
      ADD_FAILURE() << "round " << round << ": " << effect;
    }
  }
}

struct NameJob {
  const char* what;
  std::vector<std::string> args;
  std::string directory;  // the directory the run names, where its effects may be
};

TEST(NameFieldSweep, NoNameReachesOutsideTheNamedDirectory) {
  const std::vector<NameJob> jobs = {
      {"/I", {"C:\\ARCS\\IN.ARC", "C:\\OUT\\", "/I"}, "C:\\OUT\\"},
  };
  std::mt19937 random(1024);
  for (int round = 0; round < kRounds; ++round) {
    const std::string archive = random_names_archive(random);
    for (const NameJob& job : jobs) {
      SCOPED_TRACE(job.what);
      FakeHost h;
      h.fs.add_file("C:\\ARCS\\IN.ARC", archive);
      h.fs.add_directory(job.directory);
      plant_bait(h.fs, job.directory);
      (void)run_program(h.host, job.args);
      expect_effects_inside(h.fs.effects, job.directory, "C:\\ARCS\\IN.ARC", round);
      ASSERT_FALSE(testing::Test::HasFailure()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace korvelin
