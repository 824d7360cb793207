// Comments that other archivers store after the end marker, on archives made by `arc`: what /A
// trims and keeps, what the /DA rewrite keeps, and that the peers still accept the result.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/peers.h"
#include "unit/case_name.h"
#include "unit/trailer_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::kPakEnd;
using fixture::pak_record;
using fixture::pk_block;

constexpr const char* kZone = "CET-1";
constexpr time_t kStampSeconds = 1577880000;  // an even second: arc keeps it whole
const std::string kChecking = "Checking for non-ARC bytes in: C:\\ARCS\\T.ARC\r\n";
const std::string kDone = "\r\nKORVELIN processing done.\r\n\r\n";
const std::vector<std::string> kNames = {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"};

void set_mtime(const std::string& path) {
  const timespec times[2] = {{kStampSeconds, 0}, {kStampSeconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

int shell(const std::string& command) {
  return std::system(
      ("export TZ=" + std::string(kZone) + "; " + command + " >/dev/null 2>&1").c_str());
}

bool peers_accept(const std::string& path) {
  return shell("arc t '" + path + "' | grep -q 'No errors detected'") == 0 &&
         shell("nomarch -t '" + path + "'") == 0;
}

// Where each member's header stands in `archive`, and where its end marker does.
std::vector<size_t> member_offsets(const std::string& archive) {
  std::vector<size_t> offsets;
  size_t at = 0;
  while (at + 2 <= archive.size() && archive[at + 1] != 0) {
    offsets.push_back(at);
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(archive[at + 15 + i]);
    at += 29 + size;
  }
  offsets.push_back(at);
  return offsets;
}

// One fixture: the comments appended, what /A leaves (and reports), what /DA dropping the first
// member leaves after the kept members and their end marker.
struct TrailerCase {
  const char* what;
  std::string (*tail)(int64_t start);      // appended at `start`, the old end marker's end
  int64_t junk;                            // bytes /A trims
  std::string (*new_tail)(int64_t start);  // after the rewrite's end marker; nullptr: refused
};

const std::vector<std::string> kComments = {"on alpha", "on beta", "on gamma"};

std::string pak_tail(int64_t) {
  return pak_record(1, 0, "The archive's remark") + pak_record(1, 2, "A remark on BETA") +
         pak_record(2, 2, "DOCS\\") + std::string(kPakEnd) + "junk after the chain";
}
std::string pak_new_tail(int64_t) {
  return pak_record(1, 0, "The archive's remark") + pak_record(1, 1, "A remark on BETA") +
         pak_record(2, 1, "DOCS\\") + std::string(kPakEnd);
}
std::string archive_only(int64_t start) {
  return pk_block(start, "The archive", fixture::kPkArchiveOnly, {});
}
std::string files_only(int64_t start) {
  return pk_block(start, "", fixture::kPkFilesOnly, kComments);
}
std::string files_only_kept(int64_t start) {
  return pk_block(start, "", fixture::kPkFilesOnly, {"on beta", "on gamma"});
}
std::string both(int64_t start) {
  return pk_block(start, "The archive", fixture::kPkBoth, kComments);
}
std::string both_kept(int64_t start) {
  return pk_block(start, "The archive", fixture::kPkBoth, {"on beta", "on gamma"});
}
std::string unknown(int64_t start) {
  return pk_block(start, "", std::string_view("\x02\x00\x00\x02", 4), kComments);
}
std::string cut_short(int64_t) {
  return pak_record(1, 0, "a remark cut short, with no end record after it");
}
std::string nothing(int64_t) {
  return "";
}

// The three members' files in SRC/, and ARCS/T.ARC that arc made of them.
class ArcMadeArchive {
 protected:
  TempDir dir;
  std::string plain;  // the archive as arc made it
  std::vector<size_t> offsets;

  void make_plain() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      std::string text;
      for (size_t line = 0; line < 20 + 15 * i; ++line) text += kNames[i] + " line\n";
      set_mtime(dir.write("SRC/" + kNames[i], text));
    }
    dir.make_directory("ARCS");
    ASSERT_EQ(shell("cd '" + dir.at("SRC") +
                    "' && arc a ../ARCS/T.ARC ALPHA.TXT BETA.TXT "
                    "GAMMA.TXT"),
              0);
    plain = dir.read("ARCS/T.ARC");
    offsets = member_offsets(plain);
    ASSERT_EQ(offsets.size(), 4u);
    ASSERT_EQ(offsets[3] + 2, plain.size());
  }

  // The program's run with C: mapped to the directory, in the peers' time zone.
  RunResult korvelin(std::vector<std::string> args) {
    RunSpec invocation = dir.invocation(std::move(args));
    invocation.env.emplace_back("TZ", kZone);
    return run_korvelin(invocation);
  }
};

class Trailers : public ArcMadeArchive, public testing::TestWithParam<TrailerCase> {
 protected:
  std::string before;  // with the comments appended

  void SetUp() override {
    KORVELIN_NEED_PEERS("arc", "nomarch");
    ASSERT_NO_FATAL_FAILURE(make_plain());
    before = plain + GetParam().tail(std::ssize(plain));
    dir.write("ARCS/T.ARC", before);
    ASSERT_TRUE(peers_accept(dir.at("ARCS/T.ARC")));
  }
};

TEST_P(Trailers, TrimTrimsOnlyWhatBelongsToNoArchive) {
  const TrailerCase& c = GetParam();
  const std::string count = std::to_string(c.junk);
  const std::string pad(6 - count.size(), ' ');
  const std::string line = c.junk == 0 ? "" : pad + count + " non-ARC bytes ";
  const std::string tail = " from: C:\\ARCS\\T.ARC\r\n\r\n";

  const RunResult report = korvelin({"C:\\ARCS\\T.ARC", "/A", "/T"});
  EXPECT_EQ(report.out, kChecking + (line.empty() ? "" : line + "WOULD be trimmed" + tail) + kDone);
  EXPECT_EQ(dir.read("ARCS/T.ARC"), before);

  const RunResult trim = korvelin({"C:\\ARCS\\T.ARC", "/A"});
  EXPECT_EQ(trim.out, kChecking + (line.empty() ? "" : line + "trimmed" + tail) + kDone);
  const std::string after = dir.read("ARCS/T.ARC");
  EXPECT_EQ(after, before.substr(0, before.size() - static_cast<size_t>(c.junk)));
  EXPECT_TRUE(peers_accept(dir.at("ARCS/T.ARC")));
}

TEST_P(Trailers, DroppingAMemberKeepsTheCommentsOfWhatStays) {
  const TrailerCase& c = GetParam();
  set_mtime(dir.write("CMP/ALPHA.TXT", dir.read("SRC/ALPHA.TXT")));
  const RunResult run = korvelin({"C:\\ARCS\\T.ARC", "C:\\CMP\\", "/DA"});
  EXPECT_NE(run.out.find("ALPHA.TXT    -- File marked for deletion\r\n"), std::string::npos)
      << run.out;
  const std::string after = dir.read("ARCS/T.ARC");
  if (c.new_tail == nullptr) {
    EXPECT_NE(run.out.find("\r\nARC file not changed -- its comments are in a form this program "
                           "does not rewrite\r\n\r\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(after, before);
    EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
    return;
  }
  const std::string kept = plain.substr(offsets[1]);  // BETA, GAMMA and the end marker
  const std::string expected = kept + c.new_tail(std::ssize(kept));
  EXPECT_EQ(after, expected);
  EXPECT_NE(run.out.find("New size of C:\\ARCS\\T.ARC is " + std::to_string(expected.size()) +
                         " bytes.\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(peers_accept(dir.at("ARCS/T.ARC")));
}

// The pieces of /I and /P carry members and the end marker only.
TEST_P(Trailers, PiecesCarryNoComments) {
  const std::string marker("\x1A\0", 2);
  std::multiset<std::string> members;
  for (size_t i = 0; i < 3; ++i) {
    members.insert(plain.substr(offsets[i], offsets[i + 1] - offsets[i]) + marker);
  }
  dir.make_directory("ONE");
  dir.make_directory("PART");
  ASSERT_EQ(korvelin({"C:\\ARCS\\T.ARC", "C:\\ONE\\", "/I"}).status, 0);
  ASSERT_EQ(korvelin({"C:\\ARCS\\T.ARC", "C:\\PART\\", "/P1"}).status, 0);
  const auto outputs = [&](const char* pieces) {
    std::multiset<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.at(pieces))) {
      found.insert(read_file(entry.path().string()));
    }
    return found;
  };
  EXPECT_EQ(outputs("ONE"), members);
  EXPECT_EQ(outputs("PART"), std::multiset<std::string>{plain});  // all three fit in 1 K
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trailers,
    testing::Values(TrailerCase{"PAK remarks and a path", pak_tail, 20, pak_new_tail},
                    TrailerCase{"PK archive comment", archive_only, 0, archive_only},
                    TrailerCase{"PK file comments", files_only, 0, files_only_kept},
                    TrailerCase{"PK both", both, 0, both_kept},
                    TrailerCase{"PK unknown descriptor", unknown, 0, nullptr},
                    TrailerCase{"PAK chain cut short", cut_short, std::ssize(cut_short(0)),
                                nothing}),
    fixture::CaseName{});

class PaddedBlocks : public ArcMadeArchive, public testing::Test {
 protected:
  void SetUp() override {
    KORVELIN_NEED_PEERS("arc", "nomarch");
    ASSERT_NO_FATAL_FAILURE(make_plain());
    set_mtime(dir.write("CMP/ALPHA.TXT", dir.read("SRC/ALPHA.TXT")));
  }
};

// An archive comment that begins with `first` and is padded with NULs, as PKPAK writes a short
// one, and a comment on each member.
std::string opening_block(int64_t start, const std::string& first,
                          const std::vector<std::string>& files) {
  std::string comment = first;
  comment.resize(32, '\0');
  return pk_block(start, comment, fixture::kPkBoth, files);
}

// A block whose first bytes would read as an empty PAK chain (FE 00) or as padding, followed by
// the padding that a transfer in blocks leaves: /A trims the padding alone, and /DA keeps the
// comments of the archive and of the members that stay.
TEST_F(PaddedBlocks, KeepEveryCommentAndLoseOnlyThePadding) {
  const std::string kept = plain.substr(offsets[1]);  // BETA, GAMMA and the end marker
  const std::vector<std::pair<std::string, std::string>> openings = {
      {"FE 00", "\xFE"}, {"FE FE", "\xFE\xFE"}, {"00 00", std::string(2, '\0')}};
  for (const auto& [label, first] : openings) {
    for (const char pad : {'\x1A', '\0'}) {
      for (const size_t padding : {1, 26, 27, 45, 127}) {
        SCOPED_TRACE(label + " padded with " + std::to_string(padding) + " of " +
                     std::to_string(static_cast<int>(pad)));
        const std::string block = opening_block(std::ssize(plain), first, kComments);
        const std::string whole = plain + block;
        const std::string padded = whole + std::string(padding, pad);
        dir.write("ARCS/T.ARC", padded);
        std::string count = std::to_string(padding);
        count.insert(0, 6 - count.size(), ' ');
        const RunResult trim = korvelin({"C:\\ARCS\\T.ARC", "/A"});
        std::string report = kChecking;
        report += count;
        report += " non-ARC bytes trimmed from: C:\\ARCS\\T.ARC\r\n\r\n";
        report += kDone;
        EXPECT_EQ(trim.out, report);
        EXPECT_EQ(dir.read("ARCS/T.ARC"), whole);
        EXPECT_TRUE(peers_accept(dir.at("ARCS/T.ARC")));

        dir.write("ARCS/T.ARC", padded);
        const RunResult drop = korvelin({"C:\\ARCS\\T.ARC", "C:\\CMP\\", "/DA"});
        const std::string expected =
            kept + opening_block(std::ssize(kept), first, {"on beta", "on gamma"});
        EXPECT_EQ(dir.read("ARCS/T.ARC"), expected) << drop.out;
        EXPECT_NE(drop.out.find("New size of C:\\ARCS\\T.ARC is " +
                                std::to_string(expected.size()) + " bytes.\r\n"),
                  std::string::npos)
            << drop.out;
        EXPECT_TRUE(peers_accept(dir.at("ARCS/T.ARC")));
      }
    }
  }
}

}  // namespace
}  // namespace korvelin::e2e
