// Output for Linux tools: --json rows, --utf8 text and --keep-going runs, as the real program on
// real files.

#include <iconv.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/json_value.h"
#include "e2e/peers.h"
#include "unit/arc_fixture.h"

namespace korvelin::e2e {
namespace {

using fixture::make_archive;
using fixture::member;
using fixture::MemberSpec;

// Runs the program on throwaway drives and holds each kind of output against a second witness: the
// comma listing for --json rows, lsar for an archive made by arc, and the plain DOS run for
// --utf8. Runs that need a fixed volume label and time zone go through one helper, and their
// output is cut into lines and fields before it is compared. Code page 437 is decoded by iconv, so
// the expected text does not come from the program's own tables. The --keep-going tests share one
// tree of good and bad archives, built anew for each run because jobs write into it. The field
// list here is compared as a sequence, so its order matters as much as its names.
const std::vector<std::string> kFields = {
    "archive", "host_path", "label",    "name",         "method", "size",  "compressed",
    "stored",  "ratio",     "datetime", "dos_datetime", "crc",    "offset"};

// Adds the label and the time zone to the environment that the drive already prepares. With TZ
// fixed to UTC, neither the packed file times nor the dates shown depend on the machine's zone.
RunResult run_in(const TempDir& drive, std::vector<std::string> args, const std::string& label) {
  RunSpec invocation = drive.invocation(std::move(args));
  invocation.env.push_back({"KORVELIN_LABEL_C", label});
  invocation.env.push_back({"TZ", "UTC"});
  return run_korvelin(invocation);
}

// The pieces of `text` between separators, an empty one at either end included.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  // The loop ends only when no separator is left, so "a,,b" gives "a", "" and "b", and an empty
  // text gives one empty piece. After a separator at the very end, `at` equals the size, which
  // substr accepts and answers with an empty piece.
  for (size_t at = 0;;) {
    const size_t next = text.find(separator, at);
    if (next == std::string_view::npos) {
      parts.emplace_back(text.substr(at));
      return parts;
    }
    parts.emplace_back(text.substr(at, next - at));
    at = next + separator.size();
  }
}

// The lines of `text`, each ended by `line_end`.
std::vector<std::string> lines_of(std::string_view text, std::string_view line_end) {
  // No output means no lines. Without this return an empty text would fail the check for a line
  // end below.
  if (text.empty()) return {};
  EXPECT_TRUE(text.ends_with(line_end)) << text;
  // The last line end goes before the split, or each result would finish with an empty line:
  // "a\nb\n" must give two lines, not three.
  text.remove_suffix(line_end.size());
  return split(text, line_end);
}

// The closing text of a run in DOS form. Its first CR LF is the blank line before the message, not
// the end of the last row, so a listing with this text cut off still ends in a line end, as
// lines_of requires.
const std::string kDone = "\r\nKORVELIN processing done.\r\n\r\n";

// Code page 437 text in UTF-8, by the C library's own table (control bytes stay themselves).
std::string from_cp437(std::string_view bytes) {
  // iconv_open takes the target encoding first and the source second, and reports failure as -1
  // cast to its handle type, not as null.
  const iconv_t convert = iconv_open("UTF-8", "IBM437");
  const iconv_t failed = iconv_t(-1);  // NOLINT(performance-no-int-to-ptr): iconv's own value
  EXPECT_NE(convert, failed);
  std::string in(bytes);
  // A character takes at most four bytes in UTF-8, so four bytes of room for each input byte are
  // enough for the whole text in one call.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  size_t in_left = in.size();
  size_t out_left = out.size();
  EXPECT_NE(iconv(convert, &in_at, &in_left, &out_at, &out_left), static_cast<size_t>(-1));
  iconv_close(convert);
  // iconv counts out_left down as it writes, so the size less what is left is the length of the
  // result. For the one byte 0x81 the buffer has 8 bytes, 6 stay unused, and the 2 bytes of ü
  // remain.
  out.resize(out.size() - out_left);
  return out;
}

std::string last_component(const std::string& dos_path) {
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back
  // whole.
  return dos_path.substr(dos_path.rfind('\\') + 1);
}

// Each --json line is a whole JSON object with the fields in order, and says what the /, line at
// the same place says.
void expect_rows_match(const std::string& json_out, const std::string& comma_out,
                       const std::string& case_name) {
  ASSERT_TRUE(comma_out.ends_with(kDone)) << case_name;
  const std::vector<std::string> rows = lines_of(json_out, "\n");
  const std::vector<std::string> lines =
      lines_of(comma_out.substr(0, comma_out.size() - kDone.size()), "\r\n");
  ASSERT_FALSE(rows.empty()) << case_name;
  // Rows and lines are paired by position from here on, so unequal counts must stop the comparison
  // before anything is indexed.
  ASSERT_EQ(lines.size(), rows.size()) << case_name;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(case_name + ": " + rows[i]);
    const std::optional<JsonValue> row = parse_json(rows[i]);
    ASSERT_TRUE(row);
    // The keys are taken from the raw row, so a field that is missing, added or out of place fails
    // here even if each lookup by name below would succeed.
    EXPECT_EQ(json_keys_in_order(rows[i]), kFields);
    // A plain split is enough because no name or label in the cases holds a comma. A case with one
    // would give more than ten fields and stop at the next check.
    const std::vector<std::string> f = split(lines[i], ",");
    ASSERT_EQ(f.size(), 10U) << lines[i];
    const JsonValue& r = *row;
    EXPECT_EQ(r["name"].text(), from_cp437(f[0]));
    // The comma listing gives the archive's name alone, while the JSON row gives its full DOS
    // path, so only the last part of the path can be compared.
    EXPECT_EQ(last_component(r["archive"].text()), from_cp437(f[1]));
    EXPECT_EQ(r["label"].is_null() ? "no_label" : r["label"].text(), f[2]);
    EXPECT_EQ(std::to_string(r["method"].integer()), f[3]);
    EXPECT_EQ(std::to_string(r["size"].integer()), f[4]);
    EXPECT_EQ(std::to_string(r["stored"].integer()), f[5]);
    // The comma line has no field for the compressed size, so that size is checked through the
    // stored size, which must be larger by exactly 29.
    EXPECT_EQ(r["compressed"].integer() + 29, r["stored"].integer());
    // The comma listing may pad the ratio with a space, so one leading space is dropped: " 5%" is
    // compared as "5%".
    EXPECT_EQ(std::to_string(r["ratio"].integer()) + "%", f[6].substr(f[6][0] == ' ' ? 1 : 0));
    const std::string crc = r["crc"].text();
    ASSERT_EQ(crc.size(), 4U);
    // The JSON row always has four hex digits, but the comma line may leave the field empty, which
    // counts as zero. Comparing the numbers keeps padding and letter case out of it.
    EXPECT_EQ(std::stoi(crc, nullptr, 16), f[9].empty() ? 0 : std::stoi(f[9], nullptr, 16));
    // The date is in the upper 16 bits and the time in the lower 16. LEAP.TXT has year 20, month
    // 2, day 29 and 23:59, which prints as "02-29-00,23:59", since 1980 + 20 is 2000 and only its
    // last two digits are shown. Impossible dates are compared the same way, so month 13 must
    // appear as 13.
    const auto packed = static_cast<uint32_t>(r["dos_datetime"].integer());
    const uint32_t date = packed >> 16;
    // The masks and the remainder keep each number to two digits, so the text is always 14
    // characters and fits with its terminator.
    char shown[16];
    std::snprintf(shown, sizeof shown, "%02u-%02u-%02u,%02u:%02u", (date >> 5) & 15, date & 31,
                  (1980 + (date >> 9)) % 100, (packed & 0xFFFF) >> 11, (packed >> 5) & 63);
    EXPECT_EQ(shown, f[7] + "," + f[8]);
    // A null datetime marks fields that form no real date, and for those the packed value above is
    // the only check. Otherwise "2000-02-29T23:59:58" is cut into "02-29-00" and "23:59". The
    // seconds have no counterpart in the comma line.
    if (!r["datetime"].is_null()) {
      const std::string iso = r["datetime"].text();
      EXPECT_EQ(iso.substr(5, 2) + "-" + iso.substr(8, 2) + "-" + iso.substr(2, 2), f[7]);
      EXPECT_EQ(iso.substr(11, 5), f[8]);
    }
  }
}

// Both values are in packed DOS form: the date is years since 1980 shifted by 9, the month by 5,
// then the day; the time is the hour shifted by 11, the minute by 5, then half the seconds. So (9
// << 9) | (3 << 5) | 7 is 7 March 1989.
MemberSpec dated(std::string name, uint16_t date, uint16_t time) {
  MemberSpec row = member(std::move(name), "data");
  row.date = date;
  row.time = time;
  return row;
}

// The CRC is set by hand and need not match the one byte of data, which is enough for a case that
// only lists the archive.
MemberSpec with_crc(std::string name, uint16_t crc) {
  MemberSpec row = member(std::move(name), "x");
  row.crc = crc;
  return row;
}

// The arguments are those that both runs share. The test itself adds the comma option to both and
// --json to one, so neither belongs in a case.
struct JsonCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // host path, bytes
  std::vector<std::string> args;
  std::string label;
};

// The names cover letters above 0x7F, control bytes, a quote and a backslash, which JSON must
// escape or decode. In InvalidDates every member but LEAP.TXT breaks one rule: month 13, 30
// February, hour 24, a seconds value of 30 that means 60, and day 0. LEAP.TXT is a real 29
// February and guards against refusing too much.
std::vector<JsonCase> json_cases() {
  const std::string sample = read_file(KORVELIN_SOURCE_DIR "/samples/SAMPLE.ARC");
  return {
      {"Sample", {{"SAMPLE.ARC", sample}}, {"SAMPLE"}, ""},
      {"SampleWithALabel", {{"SAMPLE.ARC", sample}}, {"SAMPLE"}, "TESTDISK"},
      {"Cp437AndControlNames",
       {{"N.ARC", make_archive({member("\x81"
                                       "BER.TXT",
                                       "a"),
                                member("\x8E"
                                       "PFEL.\xE1",
                                       "b"),
                                member("A\x01"
                                       "B\x1B.TXT",
                                       "c"),
                                member("Q\"T\\.X", "d")})}},
       {"N"},
       ""},
      {"InvalidDates",
       {{"D.ARC",
         make_archive({dated("MONTH13.TXT", (10 << 9) | (13 << 5) | 1, 0),
                       dated("FEB30.TXT", (10 << 9) | (2 << 5) | 30, 0),
                       dated("LEAP.TXT", (20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29),
                       dated("HOUR24.TXT", (10 << 9) | (1 << 5) | 1, 24 << 11),
                       dated("SECOND60.TXT", (10 << 9) | (1 << 5) | 1, 30),
                       dated("DAY0.TXT", (10 << 9) | (1 << 5), 0)})}},
       {"D"},
       ""},
      {"CrcZero", {{"C.ARC", make_archive({with_crc("ZERO", 0), with_crc("FIVE", 5)})}}, {"C"}, ""},
      {"SubdirectoryTree",
       {{"A.ARC", make_archive({member("TOP.TXT", "t")})},
        {"SUB/B.ARC", make_archive({member("MID.TXT", "m")})},
        {"SUB/DEEP/C.ARC", make_archive({member("LOW1.TXT", "l"), member("LOW2.TXT", "ll")})}},
       {"*", "/S"},
       "TESTDISK"},
  };
}

TEST(JsonEndToEnd, EachRowIsJsonAndSaysWhatTheCommaListingSays) {
  for (const JsonCase& c : json_cases()) {
    TempDir drive;
    for (const auto& [path, bytes] : c.files) drive.write(path, bytes);
    std::vector<std::string> comma = c.args;
    comma.push_back("/,");
    std::vector<std::string> json = comma;
    // --json is the only difference between the two runs, so both list the same archives in the
    // same order and can be compared line by line.
    json.insert(json.begin(), "--json");
    const RunResult listed = run_in(drive, comma, c.label);
    const RunResult rows = run_in(drive, json, c.label);
    EXPECT_EQ(rows.status, 0) << c.name;
    EXPECT_EQ(rows.err, "") << c.name;
    expect_rows_match(rows.out, listed.out, c.name);
  }
}

TEST(JsonEndToEnd, RowsHoldThePathsTheLabelAndTheDates) {
  TempDir drive;
  // In name order: BAD_~1.ARC, then ÜBER.ARC.
  drive.write(
      "SUB/\xC3\xBC"
      "ber.arc",
      make_archive({dated("A\x7F.TXT", (9 << 9) | (3 << 5) | 7, (9 << 11) | (5 << 5) | 5)}));
  drive.write("SUB/bad\xFF.arc", make_archive({dated("B.TXT", (10 << 9) | (13 << 5) | 1, 0)}));
  const RunResult run = run_in(drive, {"SUB\\*", "/L", "--json"}, "");
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> rows = lines_of(run.out, "\n");
  ASSERT_EQ(rows.size(), 2U);
  // `first` is the archive written first, but it is listed second, because Ü sorts after B.
  const JsonValue first = *parse_json(rows[1]);
  EXPECT_EQ(first["archive"].text(),
            "C:\\SUB\\\xC3\xBC"
            "BER.ARC");  // ü: a to z are upper-cased
  EXPECT_EQ(first["host_path"].text(), drive.at("SUB/\xC3\xBC"
                                                "ber.arc"));
  EXPECT_TRUE(first["label"].is_null());
  EXPECT_EQ(first["name"].text(), "A\x7F.TXT");
  EXPECT_NE(rows[1].find("\"A\\u007f.TXT\""), std::string::npos);
  // The time field holds half the seconds, so the 5 in the packed time comes out as 10.
  EXPECT_EQ(first["datetime"].text(), "1989-03-07T09:05:10");
  EXPECT_EQ(first["offset"].integer(), 0);
  const JsonValue second = *parse_json(rows[0]);
  EXPECT_EQ(second["host_path"].text(), drive.at("SUB/bad") + "\xEF\xBF\xBD.arc");  // U+FFFD
  // Month 13 gives no calendar date, so the field is there but null.
  EXPECT_TRUE(second["datetime"].is_null());
}

// In one folder, and midway through a tree under /S.
TEST(JsonEndToEnd, AFatalErrorLeavesTheRowsBeforeItWholeAndGoesToStandardError) {
  std::vector<MemberSpec> many;
  many.reserve(400);
  for (int i = 0; i < 400; ++i) many.push_back(member("M" + std::to_string(i) + ".TXT", "z"));
  // With the empty prefix the bad archive lies beside A.ARC; with SUB/ it is met only after the
  // top folder is done. Either way C.ARC comes after it and must leave no row.
  for (const std::string folder : {"", "SUB/"}) {
    SCOPED_TRACE(folder);
    TempDir drive;
    drive.write("A.ARC", make_archive(many));
    drive.write(folder + "B.ARC", std::string(40, 'Q'));
    drive.write(folder + "C.ARC", make_archive({member("AFTER.TXT", "c")}));
    const RunResult run = folder.empty() ? run_in(drive, {"*", "/,", "--json"}, "")
                                         : run_in(drive, {"*", "/L", "/S", "--json"}, "");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> rows = lines_of(run.out, "\n");
    // Exactly the 400 members of A.ARC: fewer would mean that rows were lost when the run ended,
    // more that it went on past the bad archive.
    EXPECT_EQ(rows.size(), 400U);
    for (const std::string& row : rows) EXPECT_TRUE(parse_json(row)) << row;
    EXPECT_EQ(run.out.find("AFTER"), std::string::npos);
    EXPECT_TRUE(run.err.starts_with("Error -- file is not a recognized ARC file.\n")) << run.err;
    // In DOS form this message ends in CR LF. With --json the error text must be fit for Linux
    // tools too, without carriage returns or bells.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(run.err.find('\a'), std::string::npos);
  }
}

// The peer's dates are the local time of the packed fields, as ours.
std::string lsar_datetime(const std::string& shown) {
  // Keeps the 19 characters of date and time and drops what follows them, then puts a T at
  // position 10, between the two, as our rows have it.
  std::string iso = shown.substr(0, 19);
  iso[10] = 'T';
  return iso;
}

TEST(JsonEndToEnd, AgreesWithLsarOnArchivesMadeByArc) {
  KORVELIN_NEED_PEERS("arc", "lsar");
  TempDir drive;
  drive.make_directory("SRC");
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 17) + " of some text\n";
  // Repetitive text, three bytes, nothing at all and a long run of one byte give the archiver very
  // different data, so sizes and CRCs are compared on more than one kind of member.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"TEXT.TXT", text},
      {"TINY.TXT", "hi\n"},
      {"EMPTY.TXT", ""},
      {"BIN.DAT", std::string(5000, '\0')}};
  time_t stamp = 700000001;  // an odd second: the packed time keeps even ones
  for (const auto& [name, bytes] : files) {
    drive.write("SRC/" + name, bytes);
    // The time is set after the write, which would otherwise replace it, and before arc reads it.
    const utimbuf times{stamp, stamp};
    ASSERT_EQ(utime(drive.at("SRC/" + name).c_str(), &times), 0);
    // The step of 40 days, an hour and 61 seconds changes each part of the date and time from file
    // to file. It is odd, so odd and even seconds alternate.
    stamp += 86400 * 40 + 3600 + 61;
  }
  RunSpec make;
  make.args = {"a", drive.at("T.ARC")};
  // With `program` set, the same helper starts another tool instead of KORVELIN. Running in SRC
  // lets arc be given bare names.
  make.program = find_on_path("arc");
  make.env = {{"TZ", "UTC"}};
  make.cwd = drive.at("SRC");
  for (const auto& [name, bytes] : files) make.args.push_back(name);
  ASSERT_EQ(run_korvelin(make).status, 0);
  RunSpec list = make;
  list.args = {"-j", drive.at("T.ARC")};
  list.program = find_on_path("lsar");
  const RunResult peer = run_korvelin(list);
  ASSERT_EQ(peer.status, 0) << peer.err;
  const std::optional<JsonValue> listed = parse_json(peer.out);
  ASSERT_TRUE(listed);
  const JsonArray& members = (*listed)["lsarContents"].array();
  const RunResult run = run_in(drive, {"T", "/L", "--json"}, "");
  const std::vector<std::string> rows = lines_of(run.out, "\n");
  // Both tools are compared by position, so the counts must agree with each other and with the
  // files put in before members are indexed.
  ASSERT_EQ(rows.size(), members.size());
  ASSERT_EQ(rows.size(), files.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const JsonValue ours = *parse_json(rows[i]);
    const JsonValue& theirs = members[i];
    SCOPED_TRACE(rows[i]);
    EXPECT_EQ(ours["size"].integer(), theirs["XADFileSize"].integer());
    EXPECT_EQ(ours["compressed"].integer(), theirs["XADCompressedSize"].integer());
    // Our CRC is hex text and the peer's a JSON number, so ours is read in base 16 first.
    EXPECT_EQ(std::stoi(ours["crc"].text(), nullptr, 16), theirs["ARCCRC16"].integer());
    EXPECT_EQ(ours["datetime"].text(), lsar_datetime(theirs["XADLastModificationDate"].text()));
  }
}

// --utf8: the same lines, decoded from code page 437, ended by LF, without bells.
std::string as_linux_text(std::string_view dos) {
  std::string text;
  for (size_t i = 0; i < dos.size(); ++i) {
    if (dos[i] == '\a') continue;
    // Only a CR directly before an LF is dropped; one that stands alone stays. So "A\r\n\a"
    // becomes "A\n".
    if (dos[i] == '\r' && i + 1 < dos.size() && dos[i + 1] == '\n') continue;
    text += dos[i];
  }
  return from_cp437(text);
}

TEST(Utf8EndToEnd, EveryJobWritesItsTextDecodedWithLineFeeds) {
  const std::string archive = make_archive({member("\x81"
                                                   "BER.TXT",
                                                   "first"),
                                            member("SECOND.TXT", "second one")});
  const std::vector<std::vector<std::string>> jobs = {
      {"A", "/L"},
      {"A", "/,"},
      {"A", "/A/T"},
      {"A", "/A"},
      {"A", "OUT\\", "/P1"},
      {"A", "OUT\\", "/I"},
      {"A", "CMP\\", "/DD/T"},
      {"A", "CMP\\", "/DA/T"},
      {"A", "CMP\\", "/DD"},
      {"A", "CMP\\", "/DA"},
      {"/?"},
      {"JUNK", "/L"},
      {"NONE", "/L"},
  };
  for (const std::vector<std::string>& job : jobs) {
    std::string outputs[2];
    RunResult runs[2];
    std::string places[2];
    for (int linux = 0; linux < 2; ++linux) {
      // Each run gets a drive of its own, since a job may change the files that the other run must
      // find. Index 0 is the DOS run, index 1 the one with --utf8.
      TempDir drive;
      drive.write("A.ARC", archive + "trailing junk bytes after the end marker");
      drive.write("JUNK.ARC", std::string(40, 'Q'));
      drive.make_directory("OUT");
      drive.write("CMP/SECOND.TXT", "second one");
      std::vector<std::string> args = job;
      if (linux == 1) args.push_back("--utf8");
      runs[linux] = run_in(drive, args, "LABEL");
      places[linux] = drive.path();
      for (const auto& entry : std::filesystem::recursive_directory_iterator(drive.path())) {
        // Paths are taken relative to the drive, because the two temporary folders have different
        // names. This compares which files exist, not their bytes.
        outputs[linux] += entry.path().string().substr(drive.path().size()) + "\n";
      }
    }
    SCOPED_TRACE(job[0] + " " + job.back());
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].out, as_linux_text(runs[0].out));
    std::string errors = as_linux_text(runs[0].err);  // notes name the host paths
    // The DOS run's notes name its own temporary folder, so each mention is replaced by the other
    // run's folder before the texts are compared.
    for (size_t at; (at = errors.find(places[0])) != std::string::npos;) {
      errors.replace(at, places[0].size(), places[1]);
    }
    EXPECT_EQ(runs[1].err, errors);
    EXPECT_EQ(outputs[1], outputs[0]);
    // Proves that the DOS run did have carriage returns to remove, so the comparison above was not
    // between two texts that were alike from the start.
    EXPECT_NE(runs[0].out.find('\r'), std::string::npos);
  }
}

// A typed letter that code page 437 lacks is shown as it was typed, beside those it has, on
// standard output and on standard error.
TEST(Utf8EndToEnd, ATypedLetterIsShownAsItWasTyped) {
  TempDir drive;
  drive.write("A.ARC", make_archive({member("X.TXT", "x")}));
  // Code page 437 has Ü but no Ï, so a name with both shows whether the typed form survives where
  // a round trip through the code page would lose a letter.
  const RunResult compared = run_korvelin(drive.invocation({"A", "ÜNÏCODE\\", "/DD/T", "--utf8"}));
  EXPECT_NE(compared.out.find("\n to files in C:\\ÜNÏCODE\\\n"), std::string::npos) << compared.out;
  EXPECT_EQ(compared.err, "korvelin: directory C:\\ÜNÏCODE\\ does not exist\n");
  const RunResult none = run_korvelin(drive.invocation({"ÜNÏ", "/L", "--utf8"}));
  EXPECT_EQ(none.err, "No ARC file matches C:\\ÜNÏ.ARC\n");
}

TEST(Utf8EndToEnd, OnATerminalOnlyTheLineEndsTheBellsAndTheScreenChange) {
  TempDir drive;
  drive.write("A.ARC", make_archive({member("\x81"
                                            "BER.TXT",
                                            "x")}));
  drive.write("B.ARC", std::string(40, 'Q'));
  for (const std::string template_ : {"A", "B"}) {
    RunSpec dos = drive.invocation({template_, "/L"});
    RunSpec linux = drive.invocation({template_, "/L", "--utf8"});
    // Both runs get the same locale, so the terminal's encoding cannot account for a difference
    // between them.
    for (RunSpec* call : {&dos, &linux}) call->env.push_back({"LANG", "C.UTF-8"});
    const TerminalResult before = run_on_terminal(dos, {});
    const TerminalResult after = run_on_terminal(linux, {});
    EXPECT_NE(before.screen.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(before.screen.find('\a'), std::string::npos);
    std::string expected;
    const std::string clear = "\x1b[H\x1b[2J";
    // Only what follows the clearing of the screen is expected. The --utf8 screen is compared
    // whole, so it must not contain the clearing sequence at all.
    std::string shown = before.screen.substr(before.screen.find(clear) + clear.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      // Looking one past the last character is allowed: a std::string gives a null character
      // there, which is no LF.
      if (shown[i] == '\a' || (shown[i] == '\r' && shown[i + 1] == '\n')) continue;
      expected += shown[i];
    }
    EXPECT_EQ(after.screen, expected) << template_;
  }
}

// --keep-going: a tree with every kind of archive that cannot be taken among good ones.
struct BadTree {
  TempDir drive;
  BadTree() {
    drive.write("T/GOOD1.ARC", make_archive({member("ONE.TXT", "1")}));
    drive.write("T/NOTARC.ARC", std::string(40, 'Q'));
    // A folder with an archive's name matches the template, so it must be reported rather than
    // passed over.
    drive.make_directory("T/ZDIR.ARC");
    drive.write("T/SUB/GOOD2.ARC", make_archive({member("TWO.TXT", "22")}));
    drive.write("T/SUB/BIG.ARC", make_archive(fixture::numbered_members(1025)));
    MemberSpec cut = member("CUT.TXT", "short");
    // The header claims 5000 bytes while only the five of "short" follow. The member before it is
    // whole, which lets a test see whether a job copies OK.TXT before it finds the damage.
    cut.compressed_size = 5000;
    drive.write("T/SUB/CUT.ARC", make_archive({member("OK.TXT", "ok"), cut}, false));
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a run
    // that opened it like a file would hang instead of naming it.
    EXPECT_EQ(mkfifo(drive.at("T/SUB/PIPE.ARC").c_str(), 0644), 0);
    drive.write("T/SUB/ZZZ/GOOD3.ARC", make_archive({member("THREE.TXT", "333")}));
    drive.make_directory("OUT");
  }
};

TEST(KeepGoingEndToEnd, EveryGoodArchiveIsHandledAndEveryBadOneNamed) {
  const std::set<std::string> unreadable = {"T\\NOTARC.ARC", "T\\ZDIR.ARC", "T\\SUB\\BIG.ARC",
                                            "T\\SUB\\PIPE.ARC"};
  struct Job {
    std::vector<std::string> args;
    bool refuses_cut;  // a job that copies members (or reads them as it would) refuses a cut one
  };
  const std::vector<Job> jobs = {
      {{"T\\*", "/L", "/S"}, false},
      {{"T\\*", "/,", "/S"}, false},
      {{"T\\*", "OUT\\", "/P/T", "/S"}, true},
      {{"T\\*", "OUT\\", "/I", "/S"}, true},
      {{"T\\*", "OUT\\", "/DA/T", "/S"}, false},
      {{"T\\*", "/,", "/S", "--json"}, false},
  };
  for (const Job& job : jobs) {
    BadTree tree;
    std::vector<std::string> args = job.args;
    args.push_back("--keep-going");
    const RunResult run = run_in(tree.drive, args, "");
    SCOPED_TRACE(args[1] + " " + args[2]);
    // The run goes through to the end but still reports by its status that something was left out.
    EXPECT_EQ(run.status, 1);
    for (const std::string good : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) {
      if (job.args[2] == "/I" || job.args[2] == "/P/T") continue;  // these name the archives
      EXPECT_NE(run.out.find(good), std::string::npos) << good;
    }
    std::set<std::string> named;
    for (const std::string& line : lines_of(run.err, "\n")) {
      const std::string prefix = "korvelin: while reading C:\\";
      if (!line.starts_with(prefix)) continue;
      // Takes the DOS path between the prefix and the " (" that opens the host path:
      // "T\\NOTARC.ARC" from the note about that file.
      named.insert(line.substr(prefix.size(), line.find(" (") - prefix.size()));
    }
    std::set<std::string> expected = unreadable;
    if (job.refuses_cut) expected.insert("T\\SUB\\CUT.ARC");
    // Equality works both ways: each bad archive must be named, and no good one may be.
    EXPECT_EQ(named, expected) << run.err;
    // The shortest jobs have three words, so index 3 exists only because --keep-going was appended
    // to `args`; `job.args` must not be indexed this far.
    const bool json = args[3] == "--json";
    if (json) {
      for (const std::string& row : lines_of(run.out, "\n")) EXPECT_TRUE(parse_json(row)) << row;
    } else {
      EXPECT_TRUE(run.out.ends_with("\r\nKORVELIN processing done.\r\n\r\n"));
    }
    if (job.args[2] == "/I") {
      std::set<std::string> written;
      for (const auto& entry : std::filesystem::directory_iterator(tree.drive.at("OUT"))) {
        const std::string name = entry.path().filename().string();
        // /I gives its outputs new extensions, such as ONE.α00, so only the part before the first
        // dot is compared.
        written.insert(name.substr(0, name.find('.')));
      }
      // OK is absent although OK.TXT in CUT.ARC is whole: an archive with a cut member must leave
      // no output, not even from the members before the cut.
      EXPECT_EQ(written, (std::set<std::string>{"ONE", "TWO", "THREE"}));
    }
  }
}

TEST(KeepGoingEndToEnd, WithoutItTheFirstBadArchiveEndsTheRun) {
  BadTree tree;
  const RunResult run = run_in(tree.drive, {"T\\*", "/L", "/S"}, "");
  EXPECT_EQ(run.status, 1);
  // GOOD1.ARC sorts before NOTARC.ARC, so its listing is out before the run ends; GOOD2.ARC lies
  // in a subfolder that is not reached.
  EXPECT_NE(run.out.find("ONE.TXT"), std::string::npos);
  EXPECT_EQ(run.out.find("TWO.TXT"), std::string::npos);
  EXPECT_EQ(run.out.find("KORVELIN processing done."), std::string::npos);
}

TEST(KeepGoingEndToEnd, AnOutputThatCannotBeCreatedStillEndsTheRun) {
  BadTree tree;
  // The output of ONE.TXT is ONE.α00 (α is 0xE0 in code page 437).
  tree.drive.write(
      "OUT/ONE.\xCE\xB1"
      "00/BLOCK",
      "a directory where the output would go");
  // A folder that is not empty stands at the output's name, so no file can be created there.
  // --keep-going passes over bad archives, not a failing output.
  const RunResult run = run_in(tree.drive, {"T\\*", "OUT\\", "/I", "/S", "--keep-going"}, "");
  EXPECT_EQ(run.status, 1);
  // Without --utf8 the message stays in code page 437, so the α that is two bytes in the host name
  // is the single byte 0xE0 here.
  EXPECT_NE(run.out.find("Error -- cannot open output file C:\\OUT\\ONE.\xE0"
                         "00"),
            std::string::npos)
      << run.out;
  // GOOD2.ARC could have been split without trouble, so a file from it would show that the run
  // went on after the failed output.
  EXPECT_FALSE(
      tree.drive.exists("OUT/TWO.\xCE\xB1"
                        "00"));
  EXPECT_EQ(run.out.find("KORVELIN processing done."), std::string::npos);
}

}  // namespace
}  // namespace korvelin::e2e
