// The duplicate jobs end to end: real files, real peers (arc, nomarch), the
// /V question on a pseudo-terminal, and the /DA rewrite killed at many moments.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/peers.h"
#include "unit/report_text.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;

// A time zone far from UTC, the same for the peers and for the program.
constexpr const char* kZone = "CET-1";
constexpr time_t kStampSeconds = 1577880000;  // 2020-01-01 12:00:00 UTC, an even second
// kStampSeconds in the packed form, as the program sees it in kZone (13:00:00 local).
constexpr uint32_t kPackedStamp = (40u * 512 + 1 * 32 + 1) << 16 | (13u * 2048);

void set_mtime(const std::string& path, time_t mtime) {
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t mtime_of(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtime;
}

// The program's run in `dir`, C: mapped there, with the fixed time zone.
RunSpec job(const TempDir& dir, std::vector<std::string> args) {
  RunSpec invocation = dir.invocation(std::move(args));
  invocation.env.emplace_back("TZ", kZone);
  return invocation;
}

// A peer tool run in `cwd` with the same time zone.
RunResult peer(const std::string& cwd, const std::string& program, std::vector<std::string> args) {
  RunSpec invocation;
  invocation.program = program;
  invocation.args = std::move(args);
  invocation.cwd = cwd;
  invocation.env = {{"TZ", kZone}};
  return run_korvelin(invocation);
}

// A large file's bytes in one read (the tests below read a 10 MB archive after every trial).
std::string read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "";
  std::string bytes(static_cast<size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> member_names(int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) names.push_back("FILE" + std::to_string(100 + i) + ".TXT");
  return names;
}

std::string lower_case(std::string name) {
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

std::string random_bytes(size_t size, std::mt19937& random) {
  std::string bytes(size, ' ');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// --- Real peers. ---

struct Peers : ::testing::Test {
  TempDir dir;
  std::string arc = find_on_path("arc");
  std::string nomarch = find_on_path("nomarch");
  std::vector<std::string> names = member_names(15);

  // Files in SRC, archived by `arc a` as ARCS/DOCS.ARC, extracted by nomarch into OUT.
  void SetUp() override {
    KORVELIN_NEED_PEERS("arc", "nomarch");
    std::mt19937 random(7);
    for (const std::string& name : names) {
      set_mtime(dir.write("SRC/" + name, random_bytes(3000, random)), kStampSeconds);
    }
    dir.make_directory("ARCS");
    std::vector<std::string> args = {"a", dir.at("ARCS/DOCS.ARC")};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(peer(dir.at("SRC"), arc, args).status, 0);
    dir.make_directory("OUT");
    ASSERT_EQ(peer(dir.at("OUT"), nomarch, {dir.at("ARCS/DOCS.ARC")}).status, 0);
    // nomarch writes lower-case names: the lookup goes by the DOS name.
    ASSERT_TRUE(dir.exists("OUT/file100.txt"));
  }

  // The member names that `arc l` lists.
  std::vector<std::string> listing() {
    std::istringstream lines(peer(dir.path(), arc, {"l", dir.at("ARCS/DOCS.ARC")}).out);
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
      const std::string name = line.substr(0, line.find(' '));
      if (name.find('.') != std::string::npos && name.find('=') == std::string::npos) {
        listed.push_back(name);
      }
    }
    return listed;
  }
};

TEST_F(Peers, DirectoryDuplicatesAreAllErased) {
  const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DD"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.out, " -- File deleted \xF0\r\n"), names.size()) << run.out;
  EXPECT_TRUE(fs::is_empty(dir.at("OUT")));
  EXPECT_TRUE(dir.exists("ARCS/DOCS.ARC"));
}

TEST_F(Peers, ArchiveKeepsExactlyTheMembersWhoseFilesChanged) {
  // A third of the files change: in size, in date, in time (2 seconds).
  std::vector<std::string> changed;
  for (size_t i = 0; i < names.size(); i += 3) {
    const std::string file = dir.at("OUT/" + lower_case(names[i]));
    const time_t mtime = mtime_of(file);
    if (i % 9 == 0) dir.write("OUT/" + lower_case(names[i]), read_file(file) + "x");
    set_mtime(file, mtime + (i % 9 == 3 ? -86400 : i % 9 == 6 ? 2 : 0));
    changed.push_back(names[i]);
  }
  const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"}));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("New size of C:\\ARCS\\DOCS.ARC is "), std::string::npos) << run.out;
  EXPECT_EQ(peer(dir.at("ARCS"), arc, {"t", dir.at("ARCS/DOCS.ARC")}).status, 0);
  EXPECT_EQ(listing(), changed);
  EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.at("OUT")), fs::directory_iterator()),
            static_cast<long>(names.size()));
}

// Five bytes edited in place, the size and the time kept: arc's check word tells them apart.
TEST_F(Peers, FilesEditedInPlaceKeepTheirMembers) {
  const std::vector<std::string> edited = {names[2], names[9]};
  for (const std::string& name : edited) {
    const std::string file = dir.at("OUT/" + lower_case(name));
    const time_t mtime = mtime_of(file);
    std::string bytes = read_file(file);
    bytes.replace(1000, 5, "EDIT!");
    dir.write("OUT/" + lower_case(name), bytes);
    set_mtime(file, mtime);
  }
  const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"}));
  EXPECT_EQ(run.status, 0) << run.out;
  for (const std::string& name : edited) {
    const std::string padded = name + std::string(12 - name.size(), ' ');
    EXPECT_NE(run.out.find(padded + " -- File contents differ -- file NOT deleted\r\n"),
              std::string::npos)
        << run.out;
  }
  EXPECT_EQ(peer(dir.at("ARCS"), arc, {"t", dir.at("ARCS/DOCS.ARC")}).status, 0);
  EXPECT_EQ(listing(), edited);
}

// The members of samples/SAMPLE.ARC are crunched, squeezed and stored by arc: each matches the
// file nomarch unpacks from it, until its bytes change.
TEST(SamplePeers, CompressedMembersMatchTheirUnpackedFiles) {
  KORVELIN_NEED_PEERS("nomarch");
  const std::string nomarch = find_on_path("nomarch");
  TempDir dir;
  dir.write("ARCS/SAMPLE.ARC", read_file(KORVELIN_SOURCE_DIR "/samples/SAMPLE.ARC"));
  dir.make_directory("DOCS");
  ASSERT_EQ(peer(dir.at("DOCS"), nomarch, {dir.at("ARCS/SAMPLE.ARC")}).status, 0);
  const std::string table = dir.at("DOCS/table.csv");
  const time_t mtime = mtime_of(table);
  std::string bytes = read_file(table);
  bytes.replace(bytes.find("7,49,343"), 8, "7,94,343");
  dir.write("DOCS/table.csv", bytes);
  set_mtime(table, mtime);
  const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\SAMPLE.ARC", "C:\\DOCS\\", "/DD", "/T"}));
  const std::string kept = " -- File found, but NOT deleted from directory\r\n";
  EXPECT_NE(run.out.find("ABOUT.TXT   " + kept + "EMPTY.TXT   " + kept + "NOISE.DAT   " + kept +
                         "README.TXT  " + kept + "TABLE.CSV    -- File contents differ" + kept +
                         "TINY.TXT    " + kept),
            std::string::npos)
      << run.out;
}

// --- Archives made here, byte for byte, for the tests that need no peer. ---

struct Member {
  std::string name;
  std::string data;
  char method = '\x02';    ///< stored; any other is taken as compressed, its data as they are
  std::string original{};  ///< what a compressed member unpacks to
};

void put_le(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// One member dated kStampSeconds: header, then data. A stored one (method 2) unpacks to its
// data, a compressed one to its original.
std::string member_bytes(const Member& member) {
  const std::string& original = member.method == '\x02' ? member.data : member.original;
  std::string bytes = {'\x1A', member.method};
  std::string name = member.name;
  name.resize(13, '\0');
  bytes += name;
  put_le(bytes, static_cast<uint32_t>(member.data.size()), 4);
  put_le(bytes, kPackedStamp >> 16, 2);
  put_le(bytes, kPackedStamp & 0xFFFF, 2);
  put_le(bytes, check_word(original), 2);
  put_le(bytes, static_cast<uint32_t>(original.size()), 4);
  return bytes + member.data;
}

std::string archive_bytes(const std::vector<Member>& members) {
  std::string bytes;
  for (const Member& member : members) bytes += member_bytes(member);
  return bytes + std::string("\x1A\x00", 2);
}

std::vector<Member> members_of(const std::vector<std::string>& names, size_t size) {
  std::vector<Member> members;
  members.reserve(names.size());
  std::mt19937 random(11);
  for (const std::string& name : names) members.push_back({name, random_bytes(size, random)});
  return members;
}

// The file that duplicates `member` exactly, in the directory `relative` of `dir`.
void add_duplicate(const TempDir& dir, const std::string& relative, const Member& member) {
  set_mtime(dir.write(relative + "/" + member.name, member.data), kStampSeconds);
}

// --- What a crafted archive cannot make /DD do. ---

TEST(CraftedArchive, DirectoryJobNeverLeavesTheComparisonDirectory) {
  TempDir dir;
  const std::string victim = "keep";
  for (const char* path : {"VICTIM.TXT", "ETC/VICTIM.TXT", "ARCS/OUT/VICTIM.TXT"}) {
    set_mtime(dir.write(path, victim), kStampSeconds);
  }
  const std::vector<Member> members = {
      {"..\\VICTIM.TXT", victim}, {"\\VICTIM.TXT", victim}, {"\\ETC\\VICTIM.TXT", victim},
      {"C:VICTIM.TXT", victim},   {"*.*", victim},          {"../VICTIM.TXT", victim}};
  dir.write("ARCS/DOCS.ARC", archive_bytes(members));
  const RunResult run =
      run_korvelin(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\ARCS\\OUT\\", "/DD", "/F"}));
  EXPECT_EQ(count_of(run.out, " -- Not a plain file name, not compared\r\n"), members.size())
      << run.out;
  EXPECT_TRUE(dir.exists("VICTIM.TXT"));
  EXPECT_TRUE(dir.exists("ETC/VICTIM.TXT"));
  EXPECT_TRUE(dir.exists("ARCS/OUT/VICTIM.TXT"));
}

TEST(CraftedArchive, DirectoryJobNeverErasesTheArchiveItReads) {
  TempDir dir;
  dir.write("ARCS/SELF.ARC", archive_bytes({{"SELF.ARC", "x"}, {"OTHER.ARC", "y"}}));
  fs::create_hard_link(dir.at("ARCS/SELF.ARC"), dir.at("ARCS/OTHER.ARC"));
  const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\SELF.ARC", "/DD", "/F", "/S"}));
  EXPECT_NE(run.out.find("SELF.ARC     -- File size differs -- file NOT deleted\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("OTHER.ARC    -- File size differs -- file NOT deleted\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(dir.exists("ARCS/SELF.ARC"));
  EXPECT_TRUE(dir.exists("ARCS/OTHER.ARC"));
}

// Under /F every member found would go: the archive itself, by its own name and by a hard link,
// must stop both, or the run would erase the archive as a copy of its own members.
TEST(CraftedArchive, ArchiveJobNeverDropsAMemberForTheArchiveItself) {
  TempDir dir;
  const std::string bytes = archive_bytes({{"SELF.ARC", "x"}, {"OTHER.ARC", "y"}});
  dir.write("ARCS/SELF.ARC", bytes);
  fs::create_hard_link(dir.at("ARCS/SELF.ARC"), dir.at("ARCS/OTHER.ARC"));
  const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\SELF.ARC", "/DA", "/F", "/S"}));
  EXPECT_NE(run.out.find("SELF.ARC     -- File size differs -- file NOT deleted\r\n"
                         "OTHER.ARC    -- File size differs -- file NOT deleted\r\n\r\n"
                         "No matching files in ARC to delete\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("ARCS/SELF.ARC"), bytes);
}

// --- The /V question on a terminal: four identical files, answered y, Y, n, Enter. ---

struct Question : ::testing::Test {
  TempDir dir;
  std::vector<Member> members = members_of(member_names(4), 100);
  std::vector<Keystrokes> answers = {
      {"(Y or N) ", "y"}, {"(Y or N) ", "Y"}, {"(Y or N) ", "n"}, {"(Y or N) ", "\r"}};

  void SetUp() override {
    dir.write("ARCS/DOCS.ARC", archive_bytes(members));
    for (const Member& member : members) add_duplicate(dir, "OUT", member);
  }
  TerminalResult ask(const std::string& option) {
    RunSpec invocation = job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", option, "/V"});
    invocation.env.emplace_back("LC_ALL", "C.UTF-8");
    return run_on_terminal(invocation, answers);
  }
  std::string asked(const Member& member, const std::string& answer) {
    return member.name + "  -- Delete file?  (Y or N) " + answer + "\r\n";
  }
};

TEST_F(Question, DirectoryFilesGoOnYesOnly) {
  const TerminalResult run = ask("/DD");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.steps_done, 4);
  const std::string deleted = " -- File deleted \u2261";  // 0xF0 shown in UTF-8
  EXPECT_NE(run.screen.find(asked(members[0], deleted) + asked(members[1], deleted) +
                            asked(members[2], "") + asked(members[3], "") + "\r\n"),
            std::string::npos)
      << run.screen;
  EXPECT_FALSE(dir.exists("OUT/" + members[0].name));
  EXPECT_FALSE(dir.exists("OUT/" + members[1].name));
  EXPECT_TRUE(dir.exists("OUT/" + members[2].name));
  EXPECT_TRUE(dir.exists("OUT/" + members[3].name));
}

// A file saved anew while its question waits (an editor writes a new file and renames it over
// the old) is not the file that was compared: the answer does not erase it.
TEST_F(Question, AFileReplacedWhileItsQuestionWaitsStays) {
  const std::string changed = "OUT/" + members[0].name;
  const std::vector<Keystrokes> script = {
      {.after = "(Y or N) ",
       .keys = "y",
       .when_seen =
           [&] {
             dir.write("OUT/NEW.TMP", "new contents");
             ASSERT_EQ(::rename(dir.at("OUT/NEW.TMP").c_str(), dir.at(changed).c_str()), 0);
           }},
      {"(Y or N) ", "n"},
      {"(Y or N) ", "n"},
      {"(Y or N) ", "n"}};
  RunSpec invocation = job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DD", "/V"});
  invocation.env.emplace_back("LC_ALL", "C.UTF-8");
  const TerminalResult run = run_on_terminal(invocation, script);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find(asked(members[0], " -- file NOT deleted")), std::string::npos)
      << run.screen;
  EXPECT_EQ(dir.read(changed), "new contents");
}

TEST_F(Question, ArchiveMembersGoOnYesOnly) {
  const TerminalResult run = ask("/DA");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find(asked(members[0], " -- marked") + asked(members[1], " -- marked") +
                            asked(members[2], "") + asked(members[3], "")),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), archive_bytes({members[2], members[3]}));
  for (const Member& member : members) EXPECT_TRUE(dir.exists("OUT/" + member.name));
}

// An archive that another program saved anew while a question waited is not the one compared:
// neither the rewrite (three members dropped) nor the erase (all four) takes its place, nor is
// the new one read as if it were the old.
TEST_F(Question, AnArchiveReplacedWhileAQuestionWaitsStays) {
  for (const char* last : {"n", "y"}) {
    SCOPED_TRACE(last);
    dir.write("ARCS/DOCS.ARC", archive_bytes(members));
    const std::string other = archive_bytes(members_of(member_names(4), 300));
    const std::vector<Keystrokes> script = {
        {.after = "(Y or N) ",
         .keys = "y",
         .when_seen =
             [&] {
               dir.write("ARCS/NEW.TMP", other);
               ASSERT_EQ(::rename(dir.at("ARCS/NEW.TMP").c_str(), dir.at("ARCS/DOCS.ARC").c_str()),
                         0);
             }},
        {"(Y or N) ", "y"},
        {"(Y or N) ", "y"},
        {"(Y or N) ", last}};
    RunSpec invocation = job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA", "/V"});
    invocation.env.emplace_back("LC_ALL", "C.UTF-8");
    const TerminalResult run = run_on_terminal(invocation, script);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("Error -- ARC file C:\\ARCS\\DOCS.ARC was replaced by another "
                              "program; it is not changed"),
              std::string::npos)
        << run.screen;
    EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), other);
    EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
  }
}

// Nothing could answer: the first question ends the run, before anything went.
TEST_F(Question, WithoutATerminalTheFirstQuestionEndsTheRunAndNothingGoes) {
  for (const char* option : {"/DD", "/DA"}) {
    SCOPED_TRACE(option);
    const RunResult run = run_korvelin(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", option, "/V"}));
    EXPECT_EQ(run.status, 1);
    std::string first_line = members[0].name;
    first_line.resize(12, ' ');  // the name field, left open for the question
    EXPECT_TRUE(run.out.ends_with(
        first_line + fixture::fatal_report("Error -- /V needs a terminal to ask its questions")))
        << run.out;
    EXPECT_EQ(count_of(run.out, "(Y or N)"), 0u);
    for (const Member& member : members) EXPECT_TRUE(dir.exists("OUT/" + member.name));
    EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), archive_bytes(members));
    EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
  }
}

size_t link_count(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_nlink : 0;
}

// --- The /DA rewrite on the host: six members, the files of the first three unchanged. ---

struct Rewrite : ::testing::Test {
  TempDir dir;
  std::vector<Member> members = members_of(member_names(6), 500);
  std::string old_archive = archive_bytes(members);
  std::string new_archive = archive_bytes({members[3], members[4], members[5]});

  void SetUp() override {
    for (int i = 0; i < 3; ++i) add_duplicate(dir, "OUT", members[i]);
    dir.make_directory("ARCS");
  }
  RunResult rewrite(const std::string& archive) {
    return run_korvelin(job(dir, {archive, "C:\\OUT\\", "/DA"}));
  }
};

TEST_F(Rewrite, ThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  dir.write("REAL/DOCS.ARC", old_archive);
  fs::create_symlink("../REAL/DOCS.ARC", dir.at("ARCS/LINK.ARC"));
  const RunResult run = rewrite("C:\\ARCS\\LINK.ARC");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("New size of C:\\ARCS\\LINK.ARC is " + std::to_string(new_archive.size()) +
                         " bytes.\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::is_symlink(dir.at("ARCS/LINK.ARC")));
  EXPECT_EQ(dir.read("REAL/DOCS.ARC"), new_archive);
  EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
}

// The new archive takes its name in the directory the link leads to: that directory's entries
// are flushed too, or a power loss could bring the old archive back there.
TEST_F(Rewrite, ThroughASymbolicLinkFlushesTheDirectoryTheLinkLeadsTo) {
  KORVELIN_NEED_PEERS("strace");
  dir.write("REAL/DOCS.ARC", old_archive);
  fs::create_symlink("../REAL/DOCS.ARC", dir.at("ARCS/LINK.ARC"));
  const RunSpec traced = under_strace(job(dir, {"C:\\ARCS\\LINK.ARC", "C:\\OUT\\", "/DA"}),
                                      {"-f", "-y", "-e", "trace=fsync", "-o", dir.at("trace.txt")});
  ASSERT_EQ(run_korvelin(traced).status, 0);
  ASSERT_EQ(dir.read("REAL/DOCS.ARC"), new_archive);
  // With -y each descriptor is shown with the path it stands for.
  const std::string real = "<" + fs::canonical(dir.at("REAL")).string() + ">)";
  std::istringstream trace(dir.read("trace.txt"));
  std::string line;
  bool flushed = false;
  while (std::getline(trace, line)) {
    flushed = flushed ||
              (line.find("fsync(") != std::string::npos && line.find(real) != std::string::npos);
  }
  EXPECT_TRUE(flushed) << dir.read("trace.txt");
}

// Another process that may write in the archive's folder acts while the rewrite is held after its
// flush: it puts another name of a file outside the drive at the temporary name, cuts the
// temporary file through its name, or swaps the folder for a link to a folder outside. The run
// never gives the outside file the archive's mode nor moves it over the archive, nor replaces a
// file outside; what it reports is so.
TEST_F(Rewrite, AnotherProcessAtTheTemporaryNameOrTheFolderChangesNothingOutside) {
  KORVELIN_NEED_PEERS("strace");
  enum class Act { hard_link, truncate, swap_folder };
  for (const Act act : {Act::hard_link, Act::truncate, Act::swap_folder}) {
    const bool swap_folder = act == Act::swap_folder;
    SCOPED_TRACE(static_cast<int>(act));
    TempDir work;
    TempDir outside;
    for (int i = 0; i < 3; ++i) add_duplicate(work, "OUT", members[i]);
    work.write("ARCS/DOCS.ARC", old_archive);
    const std::string secret = outside.write("DOCS.ARC", "outside");
    ASSERT_EQ(chmod(secret.c_str(), 0640), 0);
    const std::string arcs = work.at("ARCS");
    const std::string trace = work.at("trace.txt");
    std::string temporary;
    const auto written = [&] {
      for (const std::string& path : temporary_files(arcs)) {
        std::error_code error;
        if (fs::file_size(path, error) == new_archive.size()) temporary = path;
      }
      return !temporary.empty();
    };
    Bystander bystander(trace, written, [&] {
      if (act == Act::swap_folder) {
        fs::rename(arcs, work.at("HELD"));
        fs::create_symlink(outside.path(), arcs);
      } else if (act == Act::truncate) {
        fs::resize_file(temporary, 0);
      } else {
        fs::remove(temporary);
        fs::create_hard_link(secret, temporary);
      }
    });
    const RunResult run = run_korvelin(stopped_after_each(
        job(work, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"}), "fdatasync", trace));
    ASSERT_TRUE(bystander.acted());
    EXPECT_EQ(outside.read("DOCS.ARC"), "outside");
    EXPECT_EQ(fs::status(secret).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (swap_folder) {
      // The rewrite took its name in the folder it was made in, which the run held open.
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(work.read("HELD/DOCS.ARC"), new_archive);
      EXPECT_TRUE(temporary_files(work.at("HELD")).empty());
    } else {
      EXPECT_NE(run.status, 0);
      const std::string what = act == Act::truncate
                                   ? "checking the size of the new ARC file"
                                   : "renaming the new ARC file to C:\\ARCS\\DOCS.ARC";
      EXPECT_NE(run.out.find("Input/output failure 102 (another process has changed the new file "
                             "or taken its name) while " +
                             what + "\r\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find("New size"), std::string::npos) << run.out;
      EXPECT_EQ(work.read("ARCS/DOCS.ARC"), old_archive);
      // The other process's file stays where it put it; a file cut short goes.
      EXPECT_EQ(link_count(secret), act == Act::hard_link ? 2u : 1u);
      EXPECT_EQ(temporary_files(arcs).size(), act == Act::hard_link ? 1u : 0u);
    }
  }
}

// Another program saves a new archive under the archive's name while the rewrite is held after
// its flush: the rewrite, made from the old one, does not take its place.
TEST_F(Rewrite, AnArchiveSavedAnewDuringTheRewriteStays) {
  KORVELIN_NEED_PEERS("strace");
  dir.write("ARCS/DOCS.ARC", old_archive);
  const std::string other = archive_bytes({members[4]});
  const std::string trace = dir.at("trace.txt");
  const auto made = [&] { return !temporary_files(dir.at("ARCS")).empty(); };
  Bystander bystander(trace, made, [&] {
    dir.write("ARCS/NEW.TMP", other);
    fs::rename(dir.at("ARCS/NEW.TMP"), dir.at("ARCS/DOCS.ARC"));
  });
  const RunResult run = run_korvelin(
      stopped_after_each(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"}), "fdatasync", trace));
  ASSERT_TRUE(bystander.acted());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Error -- ARC file C:\\ARCS\\DOCS.ARC was replaced by another program; "
                         "it is not changed"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("New size"), std::string::npos) << run.out;
  EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), other);
  EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
}

// The rewrite's temporary file has a name of the program's own: a FIFO or a link at ~!~.ARC,
// the name the DOS program used, is no business of the rewrite, nor is an archive of that name.
TEST_F(Rewrite, NeverTouchesWhatStandsAtTheOldTemporaryName) {
  dir.write("ELSEWHERE", "keep");
  for (const char* what : {"fifo", "link"}) {
    SCOPED_TRACE(what);
    dir.write("ARCS/DOCS.ARC", old_archive);
    std::error_code error;
    fs::remove(dir.at("ARCS/~!~.ARC"), error);
    if (std::string_view(what) == "fifo") {
      ASSERT_EQ(mkfifo(dir.at("ARCS/~!~.ARC").c_str(), 0600), 0);
    } else {
      fs::create_symlink("../ELSEWHERE", dir.at("ARCS/~!~.ARC"));
    }
    const RunResult run = rewrite("C:\\ARCS\\DOCS.ARC");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), new_archive);
    EXPECT_TRUE(fs::is_fifo(dir.at("ARCS/~!~.ARC")) || fs::is_symlink(dir.at("ARCS/~!~.ARC")));
  }
  EXPECT_EQ(dir.read("ELSEWHERE"), "keep");
  fs::remove(dir.at("ARCS/~!~.ARC"));
  dir.write("ARCS/~!~.ARC", old_archive);
  const RunResult named = rewrite("C:\\ARCS\\~!~.ARC");
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(dir.read("ARCS/~!~.ARC"), new_archive);
}

// --- The contents check, job by job: a true duplicate, a text edited in place and a long file
// whose last byte changed (size and time kept), and a FIFO of a member's name. ---

struct ContentsCheck : ::testing::Test {
  TempDir dir;
  std::vector<Member> members;

  void SetUp() override {
    std::mt19937 random(5);
    members = {{"SAME.TXT", random_bytes(3000, random)},
               {"EDITED.TXT", random_bytes(3000, random)},
               {"LONG.DAT", random_bytes(100000, random)},
               {"PIPE.TXT", ""}};
    dir.write("ARCS/DOCS.ARC", archive_bytes(members));
    add_duplicate(dir, "OUT", members[0]);
    std::string edited = members[1].data;
    edited.replace(100, 5, "EDIT!");
    add_duplicate(dir, "OUT", {members[1].name, edited});
    std::string changed = members[2].data;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    add_duplicate(dir, "OUT", {members[2].name, changed});
    ASSERT_EQ(mkfifo(dir.at("OUT/PIPE.TXT").c_str(), 0644), 0);
    set_mtime(dir.at("OUT/PIPE.TXT"), kStampSeconds);
  }
  RunResult run(std::vector<std::string> options) {
    std::vector<std::string> args = {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\"};
    args.insert(args.end(), options.begin(), options.end());
    return run_korvelin(job(dir, args));
  }
  // The four member lines, each remark of the match followed by the job's `remarks`.
  static std::string lines(const std::vector<std::string>& remarks) {
    return "SAME.TXT    " + remarks[0] + "\r\nEDITED.TXT   -- File contents differ" + remarks[1] +
           "\r\nLONG.DAT     -- File contents differ" + remarks[2] +
           "\r\nPIPE.TXT     -- Not a regular file" + remarks[3] + "\r\n";
  }
  bool in_out(const std::string& name) const { return dir.exists("OUT/" + name); }
};

TEST_F(ContentsCheck, DirectoryJobErasesOnlyTheTrueDuplicate) {
  const std::string kept = " -- file NOT deleted";
  const RunResult result = run({"/DD"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(lines({" -- File deleted \xF0", kept, kept, kept})), std::string::npos)
      << result.out;
  EXPECT_FALSE(in_out("SAME.TXT"));
  EXPECT_TRUE(in_out("EDITED.TXT") && in_out("LONG.DAT") && in_out("PIPE.TXT"));
}

TEST_F(ContentsCheck, ArchiveJobKeepsTheMembersWhoseFilesDiffer) {
  const std::string kept = " -- file NOT deleted";
  const RunResult result = run({"/DA"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(lines({" -- File marked for deletion", kept, kept, kept})),
            std::string::npos)
      << result.out;
  EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), archive_bytes({members[1], members[2], members[3]}));
}

TEST_F(ContentsCheck, TestReportsTheRemarksAndChangesNothing) {
  const std::string found = " -- File found, but NOT deleted from ARC file";
  const RunResult result = run({"/DA", "/T"});
  EXPECT_NE(result.out.find(lines({found, found, found, found})), std::string::npos) << result.out;
  EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), archive_bytes(members));
  EXPECT_TRUE(in_out("SAME.TXT") && in_out("EDITED.TXT") && in_out("LONG.DAT"));
}

TEST_F(ContentsCheck, ForceStillErasesEveryFileFound) {
  const std::string deleted = " -- File deleted \xF0";
  const RunResult result = run({"/DD", "/F"});
  EXPECT_NE(result.out.find(lines({deleted, deleted, deleted, deleted})), std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::is_empty(dir.at("OUT")));
}

TEST_F(ContentsCheck, VerifyShowsTheRemarkBeforeTheQuestionAndTheAnswerDecides) {
  RunSpec invocation = job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DD", "/V"});
  invocation.env.emplace_back("LC_ALL", "C.UTF-8");
  const TerminalResult result = run_on_terminal(
      invocation, {{"(Y or N) ", "n"}, {"(Y or N) ", "n"}, {"(Y or N) ", "y"}, {"(Y or N) ", "n"}});
  EXPECT_EQ(result.steps_done, 4);
  const std::string asked = " -- Delete file?  (Y or N) ";
  EXPECT_NE(result.screen.find(lines({asked, asked, asked + " -- File deleted \u2261", asked})),
            std::string::npos)
      << result.screen;
  EXPECT_TRUE(in_out("SAME.TXT") && in_out("EDITED.TXT") && in_out("PIPE.TXT"));
  EXPECT_FALSE(in_out("LONG.DAT"));
}

// Other bytes of the same size and check word: the first byte changed, two more set to match.
std::string colliding(const std::string& bytes) {
  std::string other = bytes;
  other[0] = static_cast<char>(other[0] ^ 0x55);
  for (uint32_t value = 0; value < 0x10000; ++value) {
    other[1] = static_cast<char>(value & 0xFF);
    other[2] = static_cast<char>(value >> 8);
    if (check_word(other) == check_word(bytes)) return other;
  }
  return other;
}

// A file that agrees with a member in size, date, time and check word but not in its bytes: a
// stored member's bytes tell them apart, a compressed member's check word cannot.
TEST(CraftedArchive, ACheckWordCollisionIsCaughtOnlyBesideAStoredMember) {
  std::mt19937 random(17);
  const std::string original = random_bytes(5000, random);
  const std::string other = colliding(original);
  ASSERT_NE(other, original);
  ASSERT_EQ(check_word(other), check_word(original));
  const Member stored{"STORED.TXT", original};
  const Member packed{"PACKED.TXT", random_bytes(3000, random), '\x08', original};
  for (const std::string option : {"/DD", "/DA"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const std::string archive = archive_bytes({stored, packed});
    dir.write("ARCS/DOCS.ARC", archive);
    add_duplicate(dir, "OUT", {stored.name, other});
    add_duplicate(dir, "OUT", {packed.name, other});
    const RunResult result = run_korvelin(job(dir, {"C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", option}));
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("STORED.TXT   -- File contents differ -- file NOT deleted\r\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(dir.read("OUT/STORED.TXT"), other);
    if (option == "/DD") {
      EXPECT_FALSE(dir.exists("OUT/PACKED.TXT"));
    } else {
      EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), archive_bytes({stored}));
    }
  }
}

// The new archive is a new file: a hard link from outside the drive at the archive's name keeps
// the old bytes and is that file's only name afterwards; one at ~!~.ARC is left as it is.
TEST_F(Rewrite, HardLinksAtTheArchiveAndTheTemporaryNameKeepTheirFiles) {
  TempDir outside;
  outside.write("OLD.ARC", old_archive);
  outside.write("STALE", "left by a run that was killed");
  ASSERT_EQ(link(outside.at("OLD.ARC").c_str(), dir.at("ARCS/DOCS.ARC").c_str()), 0);
  ASSERT_EQ(link(outside.at("STALE").c_str(), dir.at("ARCS/~!~.ARC").c_str()), 0);
  const RunResult run = rewrite("C:\\ARCS\\DOCS.ARC");
  EXPECT_NE(run.out.find("New size of C:\\ARCS\\DOCS.ARC is "), std::string::npos) << run.out;
  EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), new_archive);
  EXPECT_EQ(outside.read("OLD.ARC"), old_archive);
  EXPECT_EQ(outside.read("STALE"), "left by a run that was killed");
  EXPECT_EQ(link_count(outside.at("OLD.ARC")), 1u);
  EXPECT_EQ(link_count(outside.at("STALE")), 2u);
  EXPECT_EQ(link_count(dir.at("ARCS/DOCS.ARC")), 1u);
  EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
}

// The rewritten archive is open to exactly whom the old one was, whatever the umask.
TEST_F(Rewrite, KeepsThePermissionsOfTheArchive) {
  const mode_t old_mask = umask(022);
  for (const mode_t permissions : {0600, 0664, 0640}) {
    dir.write("ARCS/DOCS.ARC", old_archive);
    ASSERT_EQ(chmod(dir.at("ARCS/DOCS.ARC").c_str(), permissions), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(dir.at("ARCS/DOCS.ARC").c_str(), 1234, 5678), 0);
    }
    const RunResult run = rewrite("C:\\ARCS\\DOCS.ARC");
    ASSERT_EQ(dir.read("ARCS/DOCS.ARC"), new_archive) << run.out;
    struct stat status {};
    ASSERT_EQ(stat(dir.at("ARCS/DOCS.ARC").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, permissions);
    if (root) {
      EXPECT_EQ(status.st_uid, 1234u);
      EXPECT_EQ(status.st_gid, 5678u);
    }
  }
  umask(old_mask);
}

// A user who may not give the new archive the old one's group keeps it in a group of their own:
// the bits meant for the archive's group then go to nobody.
TEST_F(Rewrite, BitsForAGroupThatCannotBeKeptAreLeftOut) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  dir.write("ARCS/DOCS.ARC", old_archive);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(dir.at("ARCS/DOCS.ARC").c_str(), 65534, 0), 0);
  ASSERT_EQ(chmod(dir.at("ARCS/DOCS.ARC").c_str(), 0640), 0);
  RunSpec invocation = job(dir, {"--reuid=65534", "--regid=65534", "--clear-groups",
                                 KORVELIN_BINARY, "C:\\ARCS\\DOCS.ARC", "C:\\OUT\\", "/DA"});
  invocation.program = "/usr/bin/setpriv";
  const RunResult run = run_korvelin(invocation);
  ASSERT_EQ(dir.read("ARCS/DOCS.ARC"), new_archive) << run.out << run.err;
  struct stat status {};
  ASSERT_EQ(stat(dir.at("ARCS/DOCS.ARC").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Another run holds the archive (it reads it, or rewrites it): this one says so and changes
// nothing.
TEST_F(Rewrite, AnArchiveHeldByAnotherRunIsLeftAlone) {
  dir.write("ARCS/DOCS.ARC", old_archive);
  const int held = open(dir.at("ARCS/DOCS.ARC").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  const RunResult run = rewrite("C:\\ARCS\\DOCS.ARC");
  close(held);
  EXPECT_EQ(run.out,
            fixture::fatal_report("Error -- ARC file C:\\ARCS\\DOCS.ARC is in use by another run"))
      << run.out;
  EXPECT_EQ(dir.read("ARCS/DOCS.ARC"), old_archive);
  EXPECT_TRUE(temporary_files(dir.at("ARCS")).empty());
}

// --- A kill at any moment of the rewrite. ---

struct Syscall {
  std::string name;
  int occurrence = 0;  // 1 for the first call of that name
};

// Every system call of one run of `invocation`, in order, as strace reports them.
std::vector<Syscall> system_calls(const RunSpec& invocation) {
  const std::string trace = invocation.cwd + "/.trace";
  (void)run_korvelin(under_strace(invocation, {"-o", trace}));
  std::vector<Syscall> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    const size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0 || std::islower(line[0]) == 0) continue;
    const std::string name = line.substr(0, paren);
    calls.push_back({name, ++seen[name]});
  }
  fs::remove(trace);
  return calls;
}

// Runs `invocation` under strace, killed (SIGKILL) when it enters `call`.
void run_killed_at(const RunSpec& invocation, const Syscall& call) {
  (void)run_korvelin(under_strace(invocation, {"-o", "/dev/null", "-e", "trace=" + call.name, "-e",
                                               "inject=" + call.name + ":signal=KILL:when=" +
                                                   std::to_string(call.occurrence)}));
}

TEST(CrashSafety, AfterAKillTheArchiveIsTheOldOrTheNewInFull) {
  KORVELIN_NEED_PEERS("strace");
  TempDir dir;
  // 160 members of 64 KB; the files of every other one are in OUT, so half go.
  const std::vector<Member> members = members_of(member_names(160), 65536);
  std::vector<Member> kept;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i % 2 == 0) add_duplicate(dir, "OUT", members[i]);
    if (i % 2 == 1) kept.push_back(members[i]);
  }
  const std::string old_archive = archive_bytes(members);
  const std::string new_archive = archive_bytes(kept);
  const RunSpec invocation = job(dir, {"C:\\ARCS\\BIG.ARC", "C:\\OUT\\", "/DA"});
  dir.write("ARCS/BIG.ARC", old_archive);
  const std::vector<Syscall> calls = system_calls(invocation);
  ASSERT_TRUE(read_whole(dir.at("ARCS/BIG.ARC")) == new_archive) << "the run without a kill";
  ASSERT_GT(calls.size(), 60u);

  // Moments spread evenly over the run, and every one of the last calls, where the replace is.
  std::vector<size_t> moments;
  for (size_t i = 0; i < 60; ++i) moments.push_back(i * calls.size() / 60);
  for (size_t i = calls.size() - 25; i < calls.size(); ++i) moments.push_back(i);
  int old_seen = 0;
  int new_seen = 0;
  for (const size_t moment : moments) {
    dir.write("ARCS/BIG.ARC", old_archive);
    run_killed_at(invocation, calls[moment]);
    const std::string left = read_whole(dir.at("ARCS/BIG.ARC"));
    EXPECT_TRUE(left == old_archive || left == new_archive)
        << "killed at call " << moment << " (" << calls[moment].name << " #"
        << calls[moment].occurrence << "): the archive holds " << left.size() << " bytes";
    old_seen += left == old_archive ? 1 : 0;
    new_seen += left == new_archive ? 1 : 0;
  }
  // The kills fell both before and after the moment the new archive took the name.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
}  // namespace korvelin::e2e
