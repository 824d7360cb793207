// The words of a Linux command line, run as built: what ends the run before anything is looked
// at, what each word reads as, and a tree that no refused line changes.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/usage_screen.h"
#include "unit/arc_fixture.h"
#include "unit/report_text.h"

namespace korvelin::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry under `root` with its bytes (a directory as "/"), by relative path.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    tree[relative] = entry.is_directory() ? "/" : read_file(entry.path().string());
  }
  return tree;
}

std::string not_an_option(const std::string& word) {
  return "korvelin: " + word +
         " is not an option; DOS options are letters such as /DD (see --help)\n";
}

std::string linux_path(const std::string& path, const std::string& dos_path) {
  const std::string such_as = dos_path.empty() ? "" : " such as " + dos_path;
  return "korvelin: " + path + " is a Linux path; give a DOS path" + such_as +
         ", or map a drive (see the README)\n";
}

// A fatal error as it reaches both streams when they are two files.
struct Fatal {
  std::string out;
  std::string err;
};

Fatal fatal(const std::string& message) {
  return {fixture::fatal_report(message), message + "\r\n"};
}

const std::string kClosing = "\r\nKORVELIN processing done.\r\n\r\n";
const std::string kRule(38, '\xC4');

// One archive, the files it duplicates in DOCS, and the places that a word split at its blank
// would name: a refused line must leave all of it as it was.
class CommandLineE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string archive = fixture::make_archive(
        {fixture::member("A.TXT", "alpha"), fixture::member("B.TXT", "beta")});
    for (const char* path : {"UTILS.ARC", "MY.ARC", "My Arcs/UTILS.ARC", "ARCS/UTILS.ARC"}) {
      dir.write(path, archive);
    }
    for (const char* folder : {"DOCS", "My Docs", "OUT", "DIR", "\xC3\x84RGER"}) {
      dir.write(std::string(folder) + "/A.TXT", "alpha");
      dir.write(std::string(folder) + "/B.TXT", "beta");
    }
  }
  TempDir dir;
};

TEST_F(CommandLineE2e, OneTableOfCommandLines) {
  const Fatal blank_template = fatal("Error -- a parameter holds a blank: My Arcs\\UTILS.ARC");
  const Fatal blank_output = fatal("Error -- a parameter holds a blank: My Docs\\");
  const Fatal size_invalid = fatal("Error -- Input maximum size invalid");
  const std::string parent = fs::path(dir.path()).parent_path().string();
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      // A word with a blank, where DOS would have split it into two parameters.
      {{"My Arcs\\UTILS.ARC", "DOCS\\", "/DD"}, 2, blank_template.out, blank_template.err},
      {{"My Arcs\\UTILS.ARC", "/I"}, 2, blank_template.out, blank_template.err},
      {{"UTILS.ARC", "My Docs\\", "/DD"}, 2, blank_output.out, blank_output.err},
      {{"UTILS.ARC", "My Docs\\", "/I"}, 2, blank_output.out, blank_output.err},
      // Words of two dashes.
      {{"UTILS.ARC", "DOCS\\", "--dd"}, 2, kUsage, not_an_option("--dd")},
      {{"UTILS.ARC", "--list"}, 2, kUsage, not_an_option("--list")},
      {{"UTILS.ARC", "DOCS\\", "--di"}, 2, kUsage, not_an_option("--di")},
      {{"UTILS.ARC", "--d\xC3\xA4"}, 2, kUsage, not_an_option("--d\xC3\xA4")},  // --dä, in UTF-8
      {{"UTILS.ARC", "--help"}, 0, kUsage + kLongOptionsHelp + kShellTips, ""},
      {{"--version", "UTILS.ARC", "/DD"}, 0, "korvelin 1.0\n", ""},
      // A Linux path in option position, inside the mapped drive and outside every drive.
      {{"UTILS.ARC", dir.at("DOCS")}, 2, kUsage, linux_path(dir.at("DOCS"), "C:\\DOCS")},
      {{"UTILS.ARC", dir.at("\xC3\x84RGER")},
       2,
       kUsage,
       linux_path(dir.at("\xC3\x84RGER"), "C:\\\xC3\x84RGER")},
      {{"UTILS.ARC", "DOCS\\", "/DD", parent}, 2, kUsage, linux_path(parent, "")},
      // Option groups stay options.
      {{"UTILS.ARC", "DOCS\\", "/DD/T"},
       0,
       "Comparing ARC file C:\\UTILS.ARC\r\n"
       " to files in C:\\DOCS\\\r\n\r\n"
       "A.TXT        -- File date differs -- File found, but NOT deleted from directory\r\n"
       "B.TXT        -- File date differs -- File found, but NOT deleted from directory\r\n"
       "\r\n\xDB\xDB\xDB Test specified -- directory files not deleted \xDB\xDB\xDB\r\n\r\n" +
           kClosing,
       ""},
      // Partition sizes: one past what 32 bits hold, and the largest that fits.
      {{"UTILS.ARC", "/P3000000"}, 1, size_invalid.out, size_invalid.err},
      {{"UTILS.ARC", "/P2097151/T"},
       0,
       "Processing C:\\UTILS.ARC\r\n\r\n"
       "Number of new ARC files will be 1, totalling 67 bytes,\r\n"
       "with a maximum file size of 2147,482,622 bytes.\r\n\r\n"
       "\xDB\xDB\xDB TEST specified -- no new files actually written \xDB\xDB\xDB\r\n\r\n"
       "Writing output file: C:\\T~01~001.ARC\r\n"
       "ARC filename     ARC size    ARC addr.\r\n" +
           kRule +
           "\r\n"
           "A.TXT                  34           0\r\n"
           "B.TXT                  33          34\r\n" +
           kRule +
           "\r\n"
           "Total size of C:\\T~01~001.ARC is 67 bytes.\r\n\r\n\r\n" +
           kClosing,
       ""},
  };
  const std::map<std::string, std::string> before = tree_of(dir.path());
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& arg : row.args) trace += " [" + arg + "]";
    SCOPED_TRACE(trace);
    const RunResult r = run_korvelin(dir.invocation(row.args));
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(tree_of(dir.path()), before);
  }
}

// C:\WORK holds an archive, files that duplicate its members exactly, and a folder DL that holds
// them too: a command line read otherwise than it was typed would erase in C:\WORK, change the
// archive or write beside it.
class SlipsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<fixture::MemberSpec> members = {fixture::member("A.TXT", "alpha"),
                                                fixture::member("B.TXT", "beta")};
    members[0].crc = 0x6B4F;  // the CRC-16 of the bytes, as a stored member carries it
    members[1].crc = 0x4FE9;
    dir.write("WORK/UTILS.ARC", fixture::make_archive(members));
    dir.write("WORK/MY.ARC", fixture::make_archive(members));
    dir.write("WORK/OTHER.ARC", fixture::make_archive(members));
    // The members' date and time, 7 March 1989 09:05, in the zone the runs are given.
    std::tm stamp{};
    stamp.tm_year = 89, stamp.tm_mon = 2, stamp.tm_mday = 7, stamp.tm_hour = 9, stamp.tm_min = 5;
    const std::time_t when = timegm(&stamp);
    for (const fixture::MemberSpec& m : members) {
      for (const std::string folder : {"WORK/", "WORK/DL/"}) {
        const std::string path = dir.write(folder + m.name, m.data);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      }
    }
  }
  RunResult run(const std::vector<std::string>& args) const {
    RunSpec started = dir.invocation(args);
    started.cwd = dir.at("WORK");
    started.env.emplace_back("TZ", "UTC0");
    return run_korvelin(started);
  }
  TempDir dir;
};

TEST_F(SlipsE2e, OneTableOfCommandLines) {
  const auto note = [](const std::string& text) { return "korvelin: " + text + "\n"; };
  const auto passed = [&](const std::string& word, const std::string& read_as,
                          const std::string& letter, const std::string& singly) {
    return note(word + " is read as " + read_as + ", and its " + letter +
                " passed over; give options singly, as " + singly);
  };
  const std::string compares = "compares with a folder: write C:\\WORK\\DL\\ (with the final \\)";
  const std::string is_folder =
      note("C:\\WORK\\DL is a folder; write C:\\WORK\\DL\\ to work in it");
  const std::string expanded = note(
      "2 words after the template UTILS.ARC; quote a template with * or ? ('*.ARC') so that "
      "the shell leaves it to this program");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
    // Standard output: the usage screen when refused; else that of the line it is read as.
    std::vector<std::string> read_as = {};
    std::vector<std::string> creates = {};  // what a run that goes on leaves in C:\WORK
  };
  std::vector<Row> rows = {
      // Letters taken for separators.
      {{"UTILS.ARC", "DL\\", "/DDT"}, 2, passed("/DDT", "/DD", "T is", "/DD/T")},
      {{"UTILS.ARC", "DL\\", "/DAT"}, 2, passed("/DAT", "/DA", "T is", "/DA/T")},
      {{"UTILS.ARC", "DL\\", "/DT"}, 2, passed("/DT", "/D", "T is", "/D/T")},
      {{"UTILS.ARC", "DL\\", "/DX"}, 2, passed("/DX", "/D", "X is", "/D/X")},
      {{"UTILS.ARC", "DL\\", "/IT"}, 2, passed("/IT", "/I", "T is", "/I/T")},
      {{"UTILS.ARC", "/LS"}, 0, passed("/LS", "/L", "S is", "/L/S"), {"UTILS.ARC", "/L"}},
      {{"UTILS.ARC", "DL\\", "/DAS", "/T"},
       0,
       passed("/DAS", "/DA", "S is", "/DA/S"),
       {"UTILS.ARC", "DL\\", "/DA/T"}},
      {{"UTILS.ARC", "DL\\", "/DAS/T"}, 2, passed("/DAS/T", "/DA", "S and T are", "/DA/S/T")},
      // A folder without its final backslash; a prefix that is no folder stays a prefix.
      {{"UTILS.ARC", "NEW", "/P"}, 0, "", {}, {"NE01~001.ARC"}},
      // The template the shell expanded.
      {{"UTILS.ARC", "MY.ARC", "OTHER.ARC", "/DD"}, 2, expanded},
      {{"UTILS.ARC", "MY.ARC", "OTHER.ARC", "/L"}, 0, expanded, {"UTILS.ARC", "/L"}},
      // Under /S each archive's folder is compared, not the one given.
      {{"UTILS.ARC", "DL", "/DD/S/T"},
       0,
       note("with /S each archive's own folder is compared; C:\\WORK\\DL\\ is not"),
       {"UTILS.ARC", "/DD/S/T"}},
      {{"UTILS.ARC", "/Q"}, 2, note("/Q is not an option (see --help)")},
      {{"D:\\DOCS.ARC", "/L"},
       0,
       "No ARC file matches D:\\DOCS.ARC\r\n" +
           note("drive D: is not mapped; set KORVELIN_DRIVE_D to a folder"),
       {"/L"}},
  };
  for (const std::string folder : {"dl", "C:\\WORK\\DL", "dl/"}) {
    rows.push_back({{"UTILS.ARC", folder, "/DD"}, 2, note("/DD " + compares)});
    rows.push_back({{"UTILS.ARC", folder, "/DA"}, 2, note("/DA " + compares)});
    rows.push_back({{"UTILS.ARC", folder, "/P"}, 2, is_folder});
    rows.push_back({{"UTILS.ARC", folder, "/I"}, 2, is_folder});
  }
  const std::map<std::string, std::string> before = tree_of(dir.path());
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& arg : row.args) trace += " [" + arg + "]";
    SCOPED_TRACE(trace);
    const RunResult r = run(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    if (row.status == 2) {
      EXPECT_EQ(r.out, kUsage);
    } else if (!row.read_as.empty()) {
      EXPECT_EQ(r.out, run(row.read_as).out);
    }
    std::map<std::string, std::string> after = tree_of(dir.path());
    for (const std::string& name : row.creates) {
      EXPECT_EQ(after.erase("WORK/" + name), 1u) << name;
      fs::remove(dir.at("WORK/" + name));
    }
    EXPECT_EQ(after, before);
  }
  // The files were duplicates to erase: the line as the hint gives it erases those of DL alone.
  const RunResult meant = run({"UTILS.ARC", "C:\\WORK\\DL\\", "/DD"});
  EXPECT_EQ(meant.status, 0);
  EXPECT_EQ(meant.err, "");
  EXPECT_FALSE(dir.exists("WORK/DL/A.TXT"));
  EXPECT_FALSE(dir.exists("WORK/DL/B.TXT"));
  EXPECT_TRUE(dir.exists("WORK/A.TXT"));
}

// A terminal gets the version as the one line a pipe gets, on a screen left as it was, and the
// note for a word refused in the locale's characters; the screen is the terminal's, the line of
// standard error among it.
TEST_F(CommandLineE2e, OnATerminalTheVersionAndTheNotesAreLines) {
  const TerminalResult version = run_on_terminal(dir.invocation({"--version"}), {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.screen, "korvelin 1.0\n");
  RunSpec refused = dir.invocation({"--d\xC3\xA4"});  // --dä
  refused.env.emplace_back("LC_ALL", "C.UTF-8");
  const TerminalResult note = run_on_terminal(refused, {});
  EXPECT_EQ(note.status, 2);
  EXPECT_NE(note.screen.find(not_an_option("--d\xC3\xA4")), std::string::npos) << note.screen;
}

}  // namespace
}  // namespace korvelin::e2e
