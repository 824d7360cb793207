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
#include "fakes/fake_host.h"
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

constexpr std::string_view kInput = "C:\\ARCS\\IN.ARC";
constexpr std::string_view kTemporary = "C:\\ARCS\\*1";  // the fake's first temporary file

// Entries that a name could reach if it were taken as a path: beside, above and below the
// named directory, and plain names in it that short random names hit now and then.
void plant_bait(FakeFileSystem& fs, std::string_view directory) {
  for (const char* path : {"C:\\X", "C:\\A\\B", "C:\\B", "C:\\ARCS\\X", "C:\\OTHER\\X"})
    fs.add_file(path, "bait");
  fs.add_file(std::string(directory) + "A\\B", "bait");
  for (const char* name : {"X", "B", "C", "AB", "BA", "CX", "X.A", "A.B", "~", "~A"})
    fs.add_file(std::string(directory) + name, "bait");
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

// A new file of the writer's in the directory before it takes its name, temporary or unnamed:
// the mark and a number.
bool is_temporary_of(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory)) return false;
  const std::string_view name = path.substr(directory.size());
  for (const std::string_view mark : {kFakeTemporaryMark, kFakeUnnamedMark}) {
    if (name.starts_with(mark) && name.size() > mark.size() &&
        name.find_first_not_of("0123456789", mark.size()) == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// What one job may do: /I creates outputs and /DD erases files, one plain name in the named
// directory each; /DA only writes its temporary file beside the archive and moves it over the
// archive, or erases the archive.
struct NameJob {
  const char* what;
  std::vector<std::string> args;
  std::string directory;  // the directory the run names
  bool rewrites_archive = false;
};

bool allowed_archive_effect(std::string_view effect) {
  const std::string temporary(kTemporary);
  const std::string input(kInput);
  const std::string replace = "replace " + temporary + " " + input;
  for (const std::string& allowed :
       {"create " + temporary, "sync " + temporary, "erase " + temporary, replace, "erase " + input,
        std::string("sync C:\\ARCS")}) {
    if (effect == allowed) return true;
  }
  return false;
}

// Checks the effects of one run; a create is also never the input, nor a name this run created
// before.
void expect_effects_inside(const std::vector<std::string>& effects, const NameJob& job, int round) {
  std::set<std::string, std::less<>> created;
  for (const std::string& effect : effects) {
    if (job.rewrites_archive) {
      EXPECT_TRUE(allowed_archive_effect(effect)) << "round " << round << ": " << effect;
      continue;
    }
    const size_t space = effect.find(' ');
    const std::string_view verb = std::string_view(effect).substr(0, space);
    std::string_view path = std::string_view(effect).substr(space + 1);
    if (verb == "sync") continue;  // the output directory, flushed at the end
    EXPECT_TRUE(verb == "create" || verb == "erase" || verb == "move" || verb == "link")
        << "round " << round << ": " << effect;
    // A move or link gives the new file the output's name, which no earlier output had.
    if (verb == "move" || verb == "link") {
      const size_t second = path.find(' ');
      EXPECT_TRUE(is_temporary_of(path.substr(0, second), job.directory)) << effect;
      path = path.substr(second + 1);
      EXPECT_TRUE(created.emplace(path).second) << "round " << round << " twice: " << effect;
    } else if (is_temporary_of(path, job.directory)) {
      continue;
    }
    EXPECT_TRUE(is_plain_entry_of(path, job.directory)) << "round " << round << ": " << effect;
    EXPECT_NE(path, kInput) << "round " << round;
  }
}

// Runs `job` on 1,000 archives of random name fields, the same archives for every job.
void sweep(const NameJob& job) {
  std::mt19937 random(1024);
  int runs_with_effects = 0;
  for (int round = 0; round < kRounds; ++round) {
    FakeHost h;
    h.fs.add_file(kInput, random_names_archive(random));
    h.fs.add_directory(job.directory);
    plant_bait(h.fs, job.directory);
    (void)run_program(h.host, job.args);
    expect_effects_inside(h.fs.effects, job, round);
    runs_with_effects += h.fs.effects.empty() ? 0 : 1;
    ASSERT_FALSE(testing::Test::HasFailure()) << "round " << round;
  }
  // The bait is found often enough that /DD erases and /DA rewrites in most rounds.
  EXPECT_GT(runs_with_effects, kRounds / 2);
}

TEST(NameFieldSweep, IndividualOutputsStayInTheOutputDirectory) {
  sweep({"/I", {std::string(kInput), "C:\\OUT\\", "/I"}, "C:\\OUT\\"});
}

TEST(NameFieldSweep, DirectoryDuplicatesEraseOnlyInTheComparisonDirectory) {
  sweep({"/DD /F", {std::string(kInput), "C:\\CMP\\", "/DD", "/F"}, "C:\\CMP\\"});
}

TEST(NameFieldSweep, ArchiveDuplicatesTouchOnlyTheArchiveAndItsTemporaryFile) {
  sweep({"/DA /F", {std::string(kInput), "C:\\CMP\\", "/DA", "/F"}, "C:\\CMP\\", true});
}

}  // namespace
}  // namespace korvelin
