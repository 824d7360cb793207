// The records that every job writes under --json, as the real program on real files: a table
// per kind of record, the files each run leaves, the refusal of /V, the /T records as a
// forecast of the real run, and the --summary line against the summary record.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/json_value.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::make_archive;
using fixture::MemberSpec;

// The members' time, 7 March 1989 09:05:00, as the fixture packs it; read in UTC.
time_t member_stamp() {
  // The tm fields count years from 1900 and months from zero, so 89 and 2 stand for March 1989.
  std::tm when{};
  when.tm_year = 89, when.tm_mon = 2, when.tm_mday = 7, when.tm_hour = 9, when.tm_min = 5;
  // timegm takes the fields as UTC whatever zone the test itself runs in. run_in gives the program
  // TZ=UTC, so that both sides read the same wall clock from this stamp.
  return timegm(&when);
}

// A stored member whose check word is right, so that a file of its bytes is its duplicate.
MemberSpec stored(std::string name, std::string data) {
  // Both strings are moved into the row here, so the check word below has to be taken from
  // row.data; `data` no longer holds the bytes.
  MemberSpec row = fixture::member(std::move(name), std::move(data));
  row.crc = check_word(row.data);
  return row;
}

void write_dated(const TempDir& dir, const std::string& relative, const std::string& bytes,
                 time_t stamp) {
  const std::string path = dir.write(relative, bytes);
  // The access and the modification time get the same whole second. A failed ASSERT in this helper
  // returns from the helper alone: the test is marked failed, but its caller goes on.
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A.ARC of four members, 130 bytes. In CMP: ONE.TXT's duplicate under a lower-case host name,
// TWO.TXT's size and time with other bytes, SIX.TXT's bytes with another size and time (two
// seconds on); NIL.TXT has no file.
void make_collection(const TempDir& dir) {
  // The sizes in the tables below follow from this: a member takes a 29-byte header and 3 bytes of
  // data, and the archive ends with a 2-byte mark. Four members make 4 * 32 + 2 = 130 bytes, three
  // make 98 and one makes 34. Changing the length of any data here shifts the expected figures.
  dir.write("A.ARC", make_archive({stored("ONE.TXT", "one"), stored("TWO.TXT", "two"),
                                   stored("SIX.TXT", "six"), stored("NIL.TXT", "nil")}));
  dir.write("B.ARC", make_archive({stored("ONE.TXT", "one")}));
  dir.write("C.ARC", make_archive({stored("NIL.TXT", "nil")}));
  // 34 bytes of archive and 40 of junk after its end, 74 in all; the 40 are what a trim cuts.
  dir.write("T.ARC", make_archive({stored("ONE.TXT", "one")}) + std::string(40, 'J'));
  MemberSpec cut = stored("CUT.TXT", "cut");
  // The header claims 100 compressed bytes while 3 follow it, so the member runs past the end of
  // the file. No end mark is written either: the file is 29 + 3 = 32 bytes.
  cut.compressed_size = 100;
  dir.write("CUT.ARC", fixture::header_bytes(cut) + cut.data);
  dir.make_directory("OUT");
  write_dated(dir, "CMP/one.txt", "one", member_stamp());
  write_dated(dir, "CMP/TWO.TXT", "twx", member_stamp());
  // Two seconds is the step in which a DOS time counts, so this is the smallest shift that is sure
  // to show as another time.
  write_dated(dir, "CMP/SIX.TXT", "sixsix", member_stamp() + 2);
}

RunResult run_in(const TempDir& dir, std::vector<std::string> args) {
  RunSpec invocation = dir.invocation(std::move(args));
  // Member times carry no zone, while the files in CMP are stamped with a UTC instant. Fixing the
  // zone keeps the matches by time the same on every machine.
  invocation.env.push_back({"TZ", "UTC"});
  invocation.env.push_back({"KORVELIN_LABEL_C", ""});
  return run_korvelin(invocation);
}

// `text` with every "@" replaced by the directory's host path.
std::string at_dir(const TempDir& dir, std::string text) {
  // The search resumes behind the inserted path, so an "@" within the path itself is not replaced
  // again, which would otherwise go on without end.
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, dir.path());
    at += dir.path().size();
  }
  return text;
}

// The lines of `text`, each ended by a line feed.
std::vector<std::string> lines_of(const std::string& text) {
  // Text after the last line feed is not returned as a line; it fails the expectation at the end
  // instead. Empty text gives no lines and passes.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line feed";
  return lines;
}

// Builds the record as exact text, so the order of the fields counts. `name` is the member's name
// and also makes the DOS path, while `host_name` is the file's spelling on the host: ONE.TXT is
// found as one.txt. An empty `host_name` means that no file was found and gives null. The double
// backslashes in the raw strings are the JSON escape of a single one.
std::string match_in(const std::string& archive, const std::string& job, const std::string& name,
                     const std::string& host_name, const std::string& verdict,
                     const std::string& action, bool test) {
  const std::string file_host = host_name.empty() ? "null" : "\"@/CMP/" + host_name + "\"";
  std::string differs;
  // The list is fixed because SIX.TXT, the one member with this verdict, differs in both. A member
  // that differs in size alone would need a list of its own.
  if (verdict == "differs") differs = R"(,"differs_in":["size","time"])";
  return R"({"record":"match","job":")" + job + R"(","archive":"C:\\)" + archive +
         R"(","host_path":"@/)" + archive + R"(","name":")" + name + R"(","file":"C:\\CMP\\)" +
         name + R"(","file_host_path":)" + file_host + R"(,"verdict":")" + verdict + "\"" +
         differs + R"(,"action":")" + action + R"(","test":)" + (test ? "true" : "false") + "}";
}

// The records of A.ARC's four members, with the actions of ONE, TWO and SIX.
std::vector<std::string> four_matches(const std::string& job,
                                      const std::vector<std::string>& actions, bool test) {
  // The verdicts stay the same whatever the options, since /F changes what is done with a file and
  // not how it compares. NIL.TXT takes no action from the caller, having no file to act on;
  // `actions` must hold three entries, as they are read without a check.
  return {match_in("A.ARC", job, "ONE.TXT", "one.txt", "duplicate", actions[0], test),
          match_in("A.ARC", job, "TWO.TXT", "TWO.TXT", "contents differ", actions[1], test),
          match_in("A.ARC", job, "SIX.TXT", "SIX.TXT", "differs", actions[2], test),
          match_in("A.ARC", job, "NIL.TXT", "", "not found", "none", test)};
}

// The summary record: every figure in its place, 0 unless given.
std::string summary_of(const std::map<std::string, int64_t>& given, bool test) {
  // The fields are written in the order listed, which the comparison as text depends on. A key of
  // `given` that is not in this list is dropped without notice, so a misspelt one shows up as an
  // unexpected 0 in the record.
  std::string record = R"({"record":"summary")";
  for (const char* field :
       {"archives", "passed_over", "files_deleted", "bytes_deleted", "members_removed",
        "archives_deleted", "outputs", "output_bytes", "trimmed_bytes"}) {
    const auto found = given.find(field);
    record += ",\"" + std::string(field) +
              "\":" + std::to_string(found == given.end() ? 0 : found->second);
  }
  return record + R"(,"test":)" + (test ? "true" : "false") + "}";
}

// `records`, then `more`.
std::vector<std::string> and_then(std::vector<std::string> records,
                                  const std::vector<std::string>& more) {
  records.insert(records.end(), more.begin(), more.end());
  return records;
}

struct RecordCase {
  std::string title;
  std::vector<std::string> args;
  std::vector<std::string> records;   // the lines of standard output, "@" for the directory
  std::map<std::string, long> sizes;  // files and their sizes afterwards; -1: gone
  // check_case compares this in every case, so a row that leaves it out demands that nothing was
  // written to standard error.
  std::string err{};                  // standard error, when not empty
};

// Each case gets a fresh collection, because many of the runs erase or rewrite what they are
// given. A table can therefore be reordered, or a row added, without touching the others.
void check_case(const RecordCase& c) {
  SCOPED_TRACE(c.title);
  TempDir dir;
  make_collection(dir);
  const RunResult run = run_in(dir, c.args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected;
  for (const std::string& record : c.records) expected.push_back(at_dir(dir, record));
  EXPECT_EQ(lines_of(run.out), expected);
  // Equality with the expected text does not show that the text is JSON, as those strings are put
  // together by hand; parsing each line does.
  for (const std::string& line : lines_of(run.out)) EXPECT_TRUE(parse_json(line)) << line;
  EXPECT_EQ(run.err, at_dir(dir, c.err));
  for (const auto& [relative, size] : c.sizes) {
    struct stat status {};
    // A stat that fails counts as a file that is gone, -1, which keeps it apart from an empty file
    // of size 0.
    const bool there = stat(dir.at(relative).c_str(), &status) == 0;
    EXPECT_EQ(there ? static_cast<long>(status.st_size) : -1L, size) << relative;
  }
}

TEST(RecordsE2e, MatchAndArchiveRecordsOfDirectoryDuplicates) {
  const std::string archive_dd = R"({"record":"archive","job":"DD","archive":"C:\\A.ARC",)"
                                 R"("host_path":"@/A.ARC",)";
  // The bytes are the sizes of the files on disk, not of the members. Under /F that is 3 + 3 + 6 =
  // 12, where the three members would give 9, so SIX.TXT's longer file tells the two apart.
  const auto dd_archive = [](int files, int bytes, bool test) {
    return R"({"record":"archive","job":"DD","archive":"C:\\A.ARC","host_path":"@/A.ARC",)"
           R"("files_deleted":)" +
           std::to_string(files) + R"(,"bytes_deleted":)" + std::to_string(bytes) + R"(,"test":)" +
           (test ? "true" : "false") + "}";
  };
  const RecordCase cases[] = {
      {"/DD /T forecasts the erase of the duplicate alone",
       {"A.ARC", "CMP\\", "/DD", "/T", "--json"},
       and_then(four_matches("DD", {"deleted", "kept", "kept"}, true),
                {dd_archive(1, 3, true),
                 summary_of({{"archives", 1}, {"files_deleted", 1}, {"bytes_deleted", 3}}, true)}),
       {{"CMP/one.txt", 3}, {"CMP/TWO.TXT", 3}, {"CMP/SIX.TXT", 6}}},
      {"/DD erases it and names its host file",
       {"A.ARC", "CMP\\", "/DD", "--json"},
       and_then(four_matches("DD", {"deleted", "kept", "kept"}, false),
                {dd_archive(1, 3, false),
                 summary_of({{"archives", 1}, {"files_deleted", 1}, {"bytes_deleted", 3}}, false)}),
       {{"CMP/one.txt", -1}, {"CMP/TWO.TXT", 3}, {"CMP/SIX.TXT", 6}, {"A.ARC", 130}}},
      {"/DD /F erases every file found, of the sizes the files have",
       {"A.ARC", "CMP\\", "/DD", "/F", "--json"},
       and_then(
           four_matches("DD", {"deleted", "deleted", "deleted"}, false),
           {dd_archive(3, 12, false),
            summary_of({{"archives", 1}, {"files_deleted", 3}, {"bytes_deleted", 12}}, false)}),
       {{"CMP/one.txt", -1}, {"CMP/TWO.TXT", -1}, {"CMP/SIX.TXT", -1}}},
  };
  for (const RecordCase& c : cases) check_case(c);
}

TEST(RecordsE2e, MatchAndArchiveRecordsOfArchiveDuplicates) {
  // `rest` has to bring everything from "result" on, the closing brace included.
  const auto archive_da = [](const std::string& name, const std::string& rest) {
    return R"({"record":"archive","job":"DA","archive":"C:\\)" + name + R"(","host_path":"@/)" +
           name + R"(",)" + rest;
  };
  // One member less takes off its 29-byte header and 3 bytes of data: 130 - 32 = 98.
  const std::string rewritten_to_three = R"("result":"rewritten","members_before":4,)"
                                         R"("members_after":3,"size_before":130,"size_after":98,)";
  // The pattern ?.ARC takes names of one letter, which leaves CUT.ARC out. In that run 3 members
  // go from A.ARC and 1 each from B.ARC and T.ARC, 5 in all; the last two archives are left
  // without members and are erased. The files in CMP are compared but stay, so files_deleted and
  // bytes_deleted remain 0.
  const RecordCase cases[] = {
      {"/DA /T forecasts the rewrite without the duplicate",
       {"A.ARC", "CMP\\", "/DA", "/T", "--json"},
       and_then(four_matches("DA", {"marked", "kept", "kept"}, true),
                {archive_da("A.ARC", rewritten_to_three + R"("test":true})"),
                 summary_of({{"archives", 1}, {"members_removed", 1}}, true)}),
       {{"A.ARC", 130}, {"CMP/one.txt", 3}}},
      {"/DA rewrites it to the size forecast",
       {"A.ARC", "CMP\\", "/DA", "--json"},
       and_then(four_matches("DA", {"marked", "kept", "kept"}, false),
                {archive_da("A.ARC", rewritten_to_three + R"("test":false})"),
                 summary_of({{"archives", 1}, {"members_removed", 1}}, false)}),
       {{"A.ARC", 98}, {"CMP/one.txt", 3}}},
      {"/DA erases an archive whose every member matched, and leaves one where none did",
       {"?.ARC", "CMP\\", "/DA", "/F", "--json"},
       // A.ARC first: /F marks the three members whose files are there. T.ARC's one member is
       // matched too: it goes, its junk with it.
       and_then(
           four_matches("DA", {"marked", "marked", "marked"}, false),
           {archive_da("A.ARC", R"("result":"rewritten","members_before":4,"members_after":1,)"
                                R"("size_before":130,"size_after":34,"test":false})"),
            match_in("B.ARC", "DA", "ONE.TXT", "one.txt", "duplicate", "marked", false),
            archive_da("B.ARC", R"("result":"deleted","members_before":1,"members_after":0,)"
                                R"("size_before":34,"size_after":0,"test":false})"),
            match_in("C.ARC", "DA", "NIL.TXT", "", "not found", "none", false),
            archive_da("C.ARC", R"("result":"unchanged","members_before":1,)"
                                R"("members_after":1,"size_before":34,"size_after":34,)"
                                R"("test":false})"),
            match_in("T.ARC", "DA", "ONE.TXT", "one.txt", "duplicate", "marked", false),
            archive_da("T.ARC", R"("result":"deleted","members_before":1,"members_after":0,)"
                                R"("size_before":74,"size_after":0,"test":false})"),
            summary_of({{"archives", 4}, {"members_removed", 5}, {"archives_deleted", 2}}, false)}),
       {{"A.ARC", 34}, {"B.ARC", -1}, {"C.ARC", 34}, {"T.ARC", -1}, {"CMP/one.txt", 3}}},
  };
  for (const RecordCase& c : cases) check_case(c);
}

// In the names under OUT the string literal is broken off after \xB1, because a hex escape takes
// in all hex digits that follow it: written in one piece, the two zeros would become part of the
// escape.
TEST(RecordsE2e, OutputTrimAndListingRecords) {
  // `member` is the quoted list that goes between the brackets, and its length decides the size:
  // "ONE.TXT" with its quotes has 9 characters and means a single member, 34 bytes, while all four
  // names have 39 and mean 130. A longer single name would be taken for the full list.
  const auto output = [](const std::string& name, const std::string& member, bool test) {
    // A run under /T creates no output, so there is no host file to name.
    const std::string host = test ? "null" : "\"@/OUT/" + name + "\"";
    return R"({"record":"output","archive":"C:\\A.ARC","host_path":"@/A.ARC",)"
           R"("output":"C:\\OUT\\)" +
           name + R"(","output_host_path":)" + host + R"(,"members":[)" + member + R"(],"size":)" +
           (member.size() > 10 ? "130" : "34") + R"(,"test":)" + (test ? "true" : "false") + "}";
  };
  const auto trim = [](bool test) {
    return R"({"record":"trim","archive":"C:\\T.ARC","host_path":"@/T.ARC","size_before":74,)"
           R"("size_after":34,"kept_after_end":0,"test":)" +
           std::string(test ? "true" : "false") + "}";
  };
  const std::map<std::string, int64_t> trimmed = {{"archives", 1}, {"trimmed_bytes", 40}};
  // A single piece has one end mark for its four members, 130 bytes. /I writes four archives with
  // a mark each, 4 * 34 = 136.
  const std::map<std::string, int64_t> one_piece = {
      {"archives", 1}, {"outputs", 1}, {"output_bytes", 130}};
  const std::string all_four = R"("ONE.TXT","TWO.TXT","SIX.TXT","NIL.TXT")";
  // The listing row's figures come from the cut member: stored is 100 + 29 = 129, and the ratio is
  // 129 * 100 / 3 = 4300. dos_datetime holds the date in its upper 16 bits, (9 << 9) + (3 << 5) +
  // 7 = 4711 with years counted from 1980, and the time in the lower, (9 << 11) + (5 << 5) =
  // 18592: 4711 * 65536 + 18592 = 308758688. The check word is spelt out as four upper-case hex
  // digits, highest first.
  const RecordCase cases[] = {
      {"/I writes an output record per member",
       {"A.ARC", "OUT\\", "/I", "--json"},
       {output("ONE.\xCE\xB1"
               "00",
               R"("ONE.TXT")", false),
        output("TWO.\xCE\xB1"
               "00",
               R"("TWO.TXT")", false),
        output("SIX.\xCE\xB1"
               "00",
               R"("SIX.TXT")", false),
        output("NIL.\xCE\xB1"
               "00",
               R"("NIL.TXT")", false),
        summary_of({{"archives", 1}, {"outputs", 4}, {"output_bytes", 136}}, false)},
       {{"OUT/ONE.\xCE\xB1"
         "00",
         34}}},
      {"/P /T names the one piece that would hold every member",
       {"A.ARC", "OUT\\", "/P1", "/T", "--json"},
       {output("T~01~001.ARC", all_four, true), summary_of(one_piece, true)},
       {{"OUT/T~01~001.ARC", -1}}},
      {"/P writes it",
       {"A.ARC", "OUT\\", "/P1", "--json"},
       {output("T~01~001.ARC", all_four, false), summary_of(one_piece, false)},
       {{"OUT/T~01~001.ARC", 130}}},
      {"/A /T forecasts the trim",
       {"T.ARC", "/A", "/T", "--json"},
       {trim(true), summary_of(trimmed, true)},
       {{"T.ARC", 74}}},
      {"/A trims",
       {"T.ARC", "/A", "--json"},
       {trim(false), summary_of(trimmed, false)},
       {{"T.ARC", 34}}},
      {"a listing keeps its rows, and a member cut short says so last",
       {"CUT.ARC", "/L", "--json"},
       {R"({"archive":"C:\\CUT.ARC","host_path":"@/CUT.ARC","label":null,"name":"CUT.TXT",)"
        R"("method":2,"size":3,"compressed":100,"stored":129,"ratio":4300,)"
        R"("datetime":"1989-03-07T09:05:00","dos_datetime":308758688,"crc":")" +
        std::string(1, "0123456789ABCDEF"[check_word("cut") >> 12]) +
        "0123456789ABCDEF"[(check_word("cut") >> 8) & 15] +
        "0123456789ABCDEF"[(check_word("cut") >> 4) & 15] +
        "0123456789ABCDEF"[check_word("cut") & 15] + R"(","offset":0,"cut_short":true})"},
       {{"CUT.ARC", 32}},
       "korvelin: C:\\CUT.ARC: member CUT.TXT runs past the end of the file\n"},
  };
  for (const RecordCase& c : cases) check_case(c);
}

TEST(RecordsE2e, QuestionsAreRefusedAmongRecordsBeforeAnythingIsDone) {
  for (const std::string job : {"/DD", "/DA"}) {
    TempDir dir;
    make_collection(dir);
    const RunResult run = run_in(dir, {"A.ARC", "CMP\\", job, "/V", "--json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "korvelin: --json cannot show the questions of /V: review the run with /T --json "
              "instead\n");
    // Without /V, /DD erases this file and /DA brings A.ARC down to 98 bytes, as the tables above
    // show. Checking both after either job shows that the refusal came before the work.
    EXPECT_TRUE(dir.exists("CMP/one.txt"));
    EXPECT_EQ(dir.read("A.ARC").size(), 130u);
  }
}

// /C's usage screen is no report that records replace: it goes to standard error.
TEST(RecordsE2e, TheUsageScreenOfOptionCGoesToStandardError) {
  TempDir dir;
  make_collection(dir);
  const RunResult run = run_in(dir, {"A.ARC", "/C", "--json"});
  EXPECT_EQ(run.status, 0);
  // Standard output still holds one record a line: the archive is counted, and every other figure
  // is 0.
  EXPECT_EQ(lines_of(run.out), std::vector<std::string>{summary_of({{"archives", 1}}, false)});
  EXPECT_TRUE(run.err.starts_with("KORVELIN.EXE -- A general ARC file utility")) << run.err;
}

// The records of /DD /T name exactly the files that /DD then erases, over random small
// collections: members and files alike or not in size, time and bytes, names that two archives
// share, files that are missing.
TEST(RecordsE2e, TheTestRunsRecordsForetellTheFilesTheRealRunErases) {
  // A fixed seed, and plain remainders in place of the library's distributions, whose results
  // differ between implementations: a round that fails can be repeated by its number.
  std::mt19937 random(28);
  const std::vector<std::string> names = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const int archives = 1 + static_cast<int>(random() % 3);
    for (int a = 0; a < archives; ++a) {
      std::vector<MemberSpec> members;
      for (const std::string& name : names) {
        if (random() % 2 == 0) continue;
        // The data is the name's first letter and a 0 or 1, and the files below draw from the same
        // two values. A0 against A1 has equal size and other bytes, which only a comparison of
        // contents can tell.
        members.push_back(stored(name, name.substr(0, 1) + std::to_string(random() % 2)));
      }
      dir.write("ARC" + std::to_string(a) + ".ARC", make_archive(members));
    }
    dir.make_directory("CMP");
    for (const std::string& name : names) {
      // Kinds 3 and 4 change neither size nor time, so there the drawn bytes alone decide between
      // a duplicate and other contents.
      const unsigned kind = random() % 5;
      if (kind == 0) continue;  // no file
      std::string bytes = name.substr(0, 1) + std::to_string(random() % 2);
      if (kind == 1) bytes += "x";                                // another size
      const time_t stamp = member_stamp() + (kind == 2 ? 2 : 0);  // another time
      write_dated(dir, "CMP/" + name, bytes, stamp);
    }
    // The forecast has to come first, as the real run takes away the files it speaks of.
    const RunResult forecast = run_in(dir, {"*.ARC", "CMP\\", "/DD", "/T", "--json"});
    ASSERT_EQ(forecast.status, 0) << forecast.err;
    // A set, because archives can share a name: a file that two records name still counts once, as
    // it can be erased once.
    std::set<std::string> foretold;
    for (const std::string& line : lines_of(forecast.out)) {
      const std::optional<JsonValue> record = parse_json(line);
      ASSERT_TRUE(record) << line;
      if ((*record)["record"].text() != "match" || (*record)["action"].text() != "deleted") {
        continue;
      }
      // This path is compared as text with the paths that the directory iterator gives, so both
      // must be spelt alike, from the same directory prefix on.
      foretold.insert((*record)["file_host_path"].text());
    }
    // Listed after the forecast: had the /T run already erased a file it foretold, that file would
    // be missing here and then from `erased`, and the comparison would fail.
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir.at("CMP"))) {
      before.insert(entry.path().string());
    }
    // Run without --json, so that what it did is read from the files alone and not from its own
    // records.
    const RunResult real = run_in(dir, {"*.ARC", "CMP\\", "/DD"});
    ASSERT_EQ(real.status, 0) << real.err;
    std::set<std::string> erased;
    for (const std::string& path : before) {
      if (!std::filesystem::exists(path)) erased.insert(path);
    }
    EXPECT_EQ(erased, foretold) << forecast.out;
  }
}

// "3 archives; 8 files deleted (170,496 bytes); 1 passed over": each figure by its words.
std::map<std::string, int64_t> figures_of_line(std::string line) {
  std::map<std::string, int64_t> figures;
  // Under /T: "2 outputs would be written".
  for (size_t at = line.find(" would be"); at != std::string::npos; at = line.find(" would be")) {
    // Nine characters, the leading space included: "2 outputs would be written" becomes "2 outputs
    // written", which the table below knows.
    line.erase(at, 9);
  }
  // Reads the digits from `at` on and skips the commas between thousands, so "170,496 bytes" gives
  // 170496. A digit must stand at `at`, since std::stoll throws on an empty string.
  const auto number_at = [](const std::string& text, size_t at) {
    std::string digits;
    for (; at < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[at])) != 0 || text[at] == ',');
         ++at) {
      if (text[at] != ',') digits += text[at];
    }
    return std::stoll(digits);
  };
  const std::vector<std::pair<std::string, std::string>> words = {
      {" archive", "archives"},
      {" files deleted", "files_deleted"},
      {" file deleted", "files_deleted"},
      {" members removed", "members_removed"},
      {" member removed", "members_removed"},
      {" archives deleted", "archives_deleted"},
      {" outputs written", "outputs"},
      {" output written", "outputs"},
      {" bytes trimmed", "trimmed_bytes"},
      {" passed over", "passed_over"}};
  size_t start = 0;
  while (start < line.size()) {
    // The last part has no separator after it and runs to the end of the line; `start` then moves
    // past the end, which stops the loop.
    size_t end = line.find("; ", start);
    if (end == std::string::npos) end = line.size();
    const std::string part = line.substr(start, end - start);
    // A part gives its number to the first entry that fits. One that fits no entry is left out of
    // the result, so a figure worded in a new way makes the comparison with the record fail until
    // its words are added to the table.
    for (const auto& [text, field] : words) {
      const size_t at = part.find(text);
      if (at == std::string::npos || std::isdigit(static_cast<unsigned char>(part[0])) == 0) {
        continue;
      }
      // "3 archives deleted" is not "3 archives".
      if (field == "archives" && part.find("deleted") != std::string::npos) continue;
      figures[field] = number_at(part, 0);
      // A number in brackets is the byte count that goes with the figure: "8 files deleted
      // (170,496 bytes)" sets files_deleted to 8 and bytes_deleted to 170496, while outputs have a
      // field of their own.
      const size_t bytes = part.find(" (");
      if (bytes != std::string::npos) {
        figures[field == "outputs" ? "output_bytes" : "bytes_deleted"] = number_at(part, bytes + 2);
      }
      break;
    }
    start = end + 2;
  }
  return figures;
}

TEST(RecordsE2e, TheSummaryLineGivesTheFiguresOfTheSummaryRecord) {
  const std::vector<std::vector<std::string>> runs = {
      {"A.ARC", "CMP\\", "/DD", "/F", "--json", "--summary"},
      {"?.ARC", "CMP\\", "/DA", "/F", "--json", "--summary"},
      {"*.ARC", "OUT\\", "/P1", "/A", "/T", "--json", "--summary", "--keep-going"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[2]);
    TempDir dir;
    make_collection(dir);
    // The third run's *.ARC is the one pattern that reaches this file; A.ARC and ?.ARC do not
    // match its name.
    dir.write("BAD.ARC", "not an archive");  // passed over
    const RunResult run = run_in(dir, args);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    const std::optional<JsonValue> record = parse_json(lines.back());
    ASSERT_TRUE(record) << lines.back();
    ASSERT_EQ((*record)["record"].text(), "summary");
    // Figures of 0 are left out here, so the comparison also demands that the line does not spell
    // out a zero.
    std::map<std::string, int64_t> expected;
    for (const auto& [field, value] : record->object()) {
      if (field != "record" && field != "test" && value.integer() != 0) {
        expected[field] = value.integer();
      }
    }
    const std::string prefix = "korvelin: ";
    // Searched from the end, because notes with the same prefix may come before the summary on
    // standard error.
    const size_t at = run.err.rfind(prefix);
    ASSERT_NE(at, std::string::npos) << run.err;
    std::string line = run.err.substr(at + prefix.size());
    ASSERT_TRUE(line.ends_with("\n")) << line;
    // The line feed goes, so that the last part ends with its words; the check above makes sure
    // that there is one to take off.
    line.pop_back();
    EXPECT_EQ(figures_of_line(line), expected) << line;
  }
}

}  // namespace
}  // namespace korvelin::e2e
