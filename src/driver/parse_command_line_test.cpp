#include "driver/parse_command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/report_text.h"

namespace korvelin {

// GoogleTest finds this by argument-dependent lookup when a comparison of option sets fails, so it
// must stand in the namespace of OptionSet and not in the unnamed one below. Without it the
// failure would show raw bytes. The flags print as a row of 0 and 1.
void PrintTo(const OptionSet& o, std::ostream* os) {
  *os << "{template " << o.template_ << " in " << o.search_directory << ", output "
      << o.output_directory << " prefix " << o.output_prefix << (o.output_given ? " given" : "")
      << ", size " << o.partition_size << ", flags " << o.trim << o.comma_list << o.option_c
      << o.delete_from_archive << o.delete_from_directory << o.force << o.individual << o.list
      << o.partition << o.subdirectories << o.test << o.verify << " (ACa d F I L P S T V)}";
}

namespace {

// The usage screen asked for ends with status 0, one for a parameter not understood with 2; a
// fatal error with 1, and a refused parameter with the fatal error's report and 2.
enum class Outcome { options, usage, not_understood, fatal, refused };

// One command line: the words, the current directory, and what comes out. For `options`,
// `expect` turns the defaults into the expected set; `message` is the fatal error, or for the
// usage screen the line on standard error.
struct Case {
  // Each string is one shell word. It may hold blanks, at which the parser splits it again: "/L
  // /S" gives two parameters.
  std::vector<std::string> words;
  // Null where the run is expected to end. A plain function pointer takes lambdas without
  // captures; they can still use kLongDirectory because it has static storage.
  void (*expect)(OptionSet&) = nullptr;
  Outcome outcome = Outcome::options;
  // The text of the fatal error, compared only when the outcome is fatal.
  std::string message = "";
  // Set on the fake host before parsing. It completes relative paths and, with a closing
  // backslash, is the default output directory.
  std::string current_directory = "C:\\WORK";
};

const std::string kBlank = "Error -- a parameter holds a blank: ";
const std::string kSizeInvalid = "Error -- Input maximum size invalid";

std::string not_an_option(const std::string& word) {
  return "korvelin: " + word +
         " is not an option; DOS options are letters such as /DD (see --help)\n";
}

std::string not_a_letter(const std::string& option) {
  return "korvelin: " + option + " is not an option (see --help)\n";
}

std::string passed_over(const std::string& word, const std::string& read_as,
                        const std::string& passed, const std::string& singly) {
  return "korvelin: " + word + " is read as " + read_as + ", and its " + passed +
         " passed over; give options singly, as " + singly + "\n";
}

// 64 characters: one more component of one character makes a directory of exactly 67.
const std::string kLongDirectory = "C:\\" + std::string(30, 'A') + "\\" + std::string(30, 'B');

const Case kCases[] = {
    // Options, read a letter and its separator at a time.
    {{"/L"}, [](OptionSet& o) { o.list = true; }},
    {{"/l"}, [](OptionSet& o) { o.list = true; }},
    {{"/L/S"}, [](OptionSet& o) { o.list = o.subdirectories = true; }},
    {{"-L-S"}, [](OptionSet& o) { o.list = o.subdirectories = true; }},
    // A letter taken for a separator is passed over: a note where the run changes nothing, a
    // refusal where it would change files.
    {{"/LS"},
     [](OptionSet& o) { o.list = true; },
     Outcome::options,
     passed_over("/LS", "/L", "S is", "/L/S")},
    {{"//L"}, [](OptionSet&) {}, Outcome::options, passed_over("//L", "no option", "L is", "/L")},
    {{"/P100/ST"},
     nullptr,
     Outcome::not_understood,
     passed_over("/P100/ST", "/P100/S", "T is", "/P100/S/T")},
    {{"/P100/ST", "/L"},
     [](OptionSet& o) {
       o.partition = o.subdirectories = o.list = true, o.partition_size = 102398;
     },
     Outcome::options,
     passed_over("/P100/ST", "/P100/S", "T is", "/P100/S/T")},
    {{"/L", "/S"}, [](OptionSet& o) { o.list = o.subdirectories = true; }},
    // One shell word is one parameter: a blank in it ends the run, an empty word is passed over.
    {{"/L /S"}, nullptr, Outcome::refused, kBlank + "/L /S"},
    {{"X", "Out Dir\\", "/I"}, nullptr, Outcome::refused, kBlank + "Out Dir\\"},
    {{"/L", "tab\there"}, nullptr, Outcome::refused, kBlank + "tab\there"},
    {{"/X", "a\nb"}, nullptr, Outcome::refused, kBlank + "a\nb"},
    {{"\xC3\x84 " + std::string(90, 'n')},
     nullptr,
     Outcome::refused,
     kBlank + "\x8E " + std::string(77, 'n')},
    {{"", "/L", ""}, [](OptionSet& o) { o.list = true; }},
    // Words of two dashes: long options, read whole; "--" alone and one dash stay DOS options.
    {{"--help"}, nullptr, Outcome::usage},
    {{"--help", "/X"}, nullptr, Outcome::usage},
    {{"/X", "--help"}, nullptr, Outcome::not_understood, not_a_letter("/X")},
    {{"X", "--dd"}, nullptr, Outcome::not_understood, not_an_option("--dd")},
    {{"--HELP"}, nullptr, Outcome::not_understood, not_an_option("--HELP")},
    {{"---"}, nullptr, Outcome::not_understood, not_an_option("---")},
    {{"--", "-L"}, [](OptionSet& o) { o.list = true; }},
    {{"-", "-DD"}, [](OptionSet& o) { o.delete_from_directory = true; }},
    // Long options anywhere: neither template nor output path, the words around them as without.
    {{"--keep-going", "X", "--utf8", "A:", "--json", "/L"},
     [](OptionSet& o) {
       o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\";
       o.output_directory = "A:\\", o.output_given = true;
       o.keep_going = o.list = true;
     }},
    {{"/A/C/F/T/V"},
     [](OptionSet& o) { o.trim = o.option_c = o.force = o.test = o.verify = true; }},
    {{"/L", "/,"}, [](OptionSet& o) { o.list = o.comma_list = true; }},
    {{"/,", "/L"}, [](OptionSet& o) { o.list = o.comma_list = true; }},
    // D, DA and DD.
    {{"/D"}, [](OptionSet& o) { o.delete_from_directory = true; }},
    {{"/DD"}, [](OptionSet& o) { o.delete_from_directory = true; }},
    {{"/DQ"}, nullptr, Outcome::not_understood, passed_over("/DQ", "/D", "Q is", "/D/Q")},
    {{"/DQ", "/T"},
     [](OptionSet& o) { o.delete_from_directory = o.test = true; },
     Outcome::options,
     passed_over("/DQ", "/D", "Q is", "/D/Q")},
    {{"/DA"}, [](OptionSet& o) { o.delete_from_archive = true; }},
    {{"/DD", "/DA"}, [](OptionSet& o) { o.delete_from_archive = true; }},
    {{"/DA", "/DD"}, [](OptionSet& o) { o.delete_from_archive = o.delete_from_directory = true; }},
    {{"/DAS"}, nullptr, Outcome::not_understood, passed_over("/DAS", "/DA", "S is", "/DA/S")},
    {{"/das", "/t"},
     [](OptionSet& o) { o.delete_from_archive = o.test = true; },
     Outcome::options,
     passed_over("/das", "/da", "s is", "/da/s")},
    // The S is passed over, then the "/" is read as a letter and takes the T with it.
    {{"/DAS/T"},
     nullptr,
     Outcome::not_understood,
     passed_over("/DAS/T", "/DA", "S and T are", "/DA/S/T")},
    {{"/DA/S"}, [](OptionSet& o) { o.delete_from_archive = o.subdirectories = true; }},
    // I against P, and the size after P.
    {{"/I", "/P200"}, [](OptionSet& o) { o.partition = true, o.partition_size = 204798; }},
    {{"/P200", "/I"}, [](OptionSet& o) { o.individual = true, o.partition_size = 204798; }},
    {{"/P"}, [](OptionSet& o) { o.partition = true; }},
    {{"/P/S"}, [](OptionSet& o) { o.partition = o.subdirectories = true; }},
    {{"/P100/S"},
     [](OptionSet& o) { o.partition = o.subdirectories = true, o.partition_size = 102398; }},
    {{"/P1/S"},
     [](OptionSet& o) { o.partition = o.subdirectories = true, o.partition_size = 1022; }},
    {{"/P0"}, [](OptionSet& o) { o.partition = true, o.partition_size = -2; }},
    {{"/P-5"}, [](OptionSet& o) { o.partition = true, o.partition_size = -5122; }},
    {{"/P+3"}, [](OptionSet& o) { o.partition = true, o.partition_size = 3070; }},
    {{"/P$10"}, [](OptionSet& o) { o.partition = true, o.partition_size = 16382; }},
    {{"/p$1a"}, [](OptionSet& o) { o.partition = true, o.partition_size = 26622; }},
    // The size worked out exactly must fit 32 bits.
    {{"/P2097151"}, [](OptionSet& o) { o.partition = true, o.partition_size = 2147482622; }},
    {{"/P2097152"}, [](OptionSet& o) { o.partition = true, o.partition_size = 2147483646; }},
    {{"/P-2097151"}, [](OptionSet& o) { o.partition = true, o.partition_size = -2147482626; }},
    {{"/P2097153"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P3000000"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P$200001"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P2147483647"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P-2097152"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P-2147483648"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/PX"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P100-S"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P2147483648"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P$80000000"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P$"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P-"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/P5$"}, nullptr, Outcome::fatal, kSizeInvalid},
    {{"/PX", "/?"}, nullptr, Outcome::fatal, kSizeInvalid},
    // The usage screen.
    {{}, nullptr, Outcome::usage},
    {{""}, nullptr, Outcome::usage},
    {{"/?"}, nullptr, Outcome::usage},
    {{"/H"}, nullptr, Outcome::usage},
    {{"/X"}, nullptr, Outcome::not_understood, not_a_letter("/X")},
    {{"-5"}, nullptr, Outcome::not_understood, not_a_letter("-5")},
    {{"-l-q"}, nullptr, Outcome::not_understood, not_a_letter("-q")},
    {{"/L", "/Q", "/PX"}, nullptr, Outcome::not_understood, not_a_letter("/Q")},
    // The template.
    {{"x"}, [](OptionSet& o) { o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\"; }},
    {{"c:\\arcs\\"},
     [](OptionSet& o) { o.template_ = "*.ARC", o.search_directory = "C:\\ARCS\\"; }},
    {{"C:\\ARCS"}, [](OptionSet& o) { o.template_ = "ARCS.ARC", o.search_directory = "C:\\"; }},
    {{"X."}, [](OptionSet& o) { o.template_ = "X.", o.search_directory = "C:\\WORK\\"; }},
    {{"*.*"}, [](OptionSet& o) { o.template_ = "*.*", o.search_directory = "C:\\WORK\\"; }},
    {{"VERYLONGNAME.ARCHIVE"},
     [](OptionSet& o) { o.template_ = "VERYLONG.ARC", o.search_directory = "C:\\WORK\\"; }},
    {{"..\\OLD\\*.ARK"},
     [](OptionSet& o) { o.template_ = "*.ARK", o.search_directory = "C:\\OLD\\"; }},
    {{"A:"}, [](OptionSet& o) { o.template_ = "*.ARC", o.search_directory = "A:\\"; }},
    {{"?", "/L"},
     [](OptionSet& o) { o.template_ = "?.ARC", o.search_directory = "C:\\WORK\\", o.list = true; }},
    {{"\x84.ARC"},
     [](OptionSet& o) { o.template_ = "\x84.ARC", o.search_directory = "C:\\WORK\\"; }},
    {{"\xC3\xa4.arc"},  // ä typed in UTF-8
     [](OptionSet& o) { o.template_ = "\x84.ARC", o.search_directory = "C:\\WORK\\"; }},
    // A colon after the drive prefix belongs to the name: the directory still ends in a
    // backslash.
    {{"OLD:X.ARC"},
     [](OptionSet& o) { o.template_ = "OLD:X.ARC", o.search_directory = "C:\\WORK\\"; }},
    // The output path and prefix.
    {{"X", "A:"},
     [](OptionSet& o) {
       o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\";
       o.output_directory = "A:\\", o.output_given = true;
     }},
    {{"X", "C:\\OUT\\PRE"},
     [](OptionSet& o) {
       o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\";
       o.output_directory = "C:\\OUT\\", o.output_prefix = "PRE", o.output_given = true;
     }},
    {{"X", "OUT\\A:B"},
     [](OptionSet& o) {
       o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\";
       o.output_directory = "C:\\WORK\\OUT\\", o.output_prefix = "A:B", o.output_given = true;
     }},
    {{"X", "C:\\OUT"},
     [](OptionSet& o) {
       o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\";
       o.output_directory = "C:\\", o.output_prefix = "OUT", o.output_given = true;
     }},
    {{"X", "C:\\ONE\\", "/L", "two\\longprefix.ext"},
     [](OptionSet& o) {
       o.template_ = "X.ARC", o.search_directory = "C:\\WORK\\", o.list = true;
       o.output_directory = "C:\\WORK\\TWO\\", o.output_prefix = "LONGPREF", o.output_given = true;
     },
     Outcome::options,
     "korvelin: 2 words after the template X; quote a template with * or ? ('*.ARC') so that "
     "the shell leaves it to this program\n"},
    {{"/L"},
     [](OptionSet& o) { o.output_directory = "C:\\", o.list = true; },
     Outcome::options,
     "",
     "C:\\"},
    // Paths that DOS would have to cut end the run; the cuts of names stay.
    {{kLongDirectory + "\\CC\\X"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\CC\\X"},
    {{kLongDirectory + "\\C\\X"},
     [](OptionSet& o) { o.template_ = "X.ARC", o.search_directory = kLongDirectory + "\\C\\"; }},
    {{kLongDirectory + "\\C\\LONGNAMEXY.ARCHIVE"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\C\\LONGNAMEXY.ARCHIVE"},
    {{"X", kLongDirectory + "\\CC\\"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\CC\\"},
    {{"X", kLongDirectory + "\\C\\PREFIX"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\C\\PREFIX"},
    {{"X"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\CC\\X",
     kLongDirectory + "\\CC"},
    {{"LONGNAME.ARC", "/L"},
     [](OptionSet& o) {
       o.template_ = "LONGNAME.ARC", o.search_directory = kLongDirectory + "\\C\\", o.list = true;
       o.output_directory = kLongDirectory + "\\C\\";
     },
     Outcome::options,
     "",
     kLongDirectory + "\\C"},
    // A long current directory matters only where a job would write or compare in it.
    {{"/P"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\CC\\",
     kLongDirectory + "\\CC"},
    {{"/DD"},
     nullptr,
     Outcome::fatal,
     "Error -- path too long: " + kLongDirectory + "\\CC\\",
     kLongDirectory + "\\CC"},
    {{"/P", "/L"},
     [](OptionSet& o) {
       o.partition = o.list = true, o.output_directory = kLongDirectory + "\\CC\\";
     },
     Outcome::options,
     "",
     kLongDirectory + "\\CC"},
    {{"/P/S"},
     [](OptionSet& o) {
       o.partition = o.subdirectories = true, o.output_directory = kLongDirectory + "\\CC\\";
     },
     Outcome::options,
     "",
     kLongDirectory + "\\CC"},
    {{"/I", "C:\\X", "C:\\OUT\\"},
     [](OptionSet& o) {
       o.individual = true, o.template_ = "X.ARC", o.search_directory = "C:\\";
       o.output_directory = "C:\\OUT\\", o.output_given = true;
     },
     Outcome::options,
     "",
     kLongDirectory + "\\CC"},
};

// The brackets keep word limits visible in a failure trace: an empty word shows as [], and one
// holding a blank stays distinct from two words.
std::string describe(const Case& c) {
  std::string text = "parameters:";
  for (const std::string& word : c.words) text += " [" + word + "]";
  return text + " in " + c.current_directory;
}

TEST(ParseCommandLine, EveryCaseOfTheTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe(c));
    FakeHost h;
    h.fs.add_drive('A');
    h.fs.set_current_directory(c.current_directory);
    OptionSet expected;
    expected.output_directory = c.current_directory;
    if (expected.output_directory.back() != '\\') expected.output_directory += '\\';
    if (c.expect != nullptr) c.expect(expected);
    try {
      const OptionSet got = parse_command_line(h.host, c.words);
      EXPECT_EQ(c.outcome, Outcome::options);
      EXPECT_EQ(got, expected);
      EXPECT_EQ(h.console.out, "");
      EXPECT_EQ(h.console.errors, c.message);
    } catch (const RunEnded& end) {
      h.host.out.flush();
      if (c.outcome == Outcome::usage || c.outcome == Outcome::not_understood) {
        EXPECT_EQ(end.status, c.outcome == Outcome::usage ? 0 : 2);
        EXPECT_EQ(h.console.out.substr(0, 17), "\aKORVELIN.EXE -- ");
        EXPECT_EQ(h.console.errors, c.message);
      } else {
        EXPECT_TRUE(c.outcome == Outcome::fatal || c.outcome == Outcome::refused);
        EXPECT_EQ(end.status, c.outcome == Outcome::fatal ? 1 : 2);
        EXPECT_EQ(h.console.out, fixture::fatal_report(c.message));
      }
    }
  }
}

// A word in option position that names something on the host, and is not made only of options.
TEST(ParseCommandLine, ALinuxPathIsNamedNotReadAsOptions) {
  struct HostCase {
    std::vector<std::string> words;
    void (*expect)(OptionSet&);  // nullptr: refused with `note`
    std::string note = "";
  };
  const std::string docs = "/home/ann/arcs/docs.arc";
  const HostCase cases[] = {
      {{docs},
       nullptr,
       "korvelin: /home/ann/arcs/docs.arc is a Linux path; give a DOS path such as "
       "C:\\HOME\\ANN\\ARCS\\DOCS.ARC, or map a drive (see the README)\n"},
      {{"X", "/data"},
       nullptr,
       "korvelin: /data is a Linux path; give a DOS path, or map a drive (see the README)\n"},
      {{"/L", "/dist/"},
       nullptr,
       "korvelin: /dist/ is a Linux path; give a DOS path, or map a drive (see the README)\n"},
      // A note is UTF-8: the DOS path decoded from code page 437, the word as it was typed.
      {{"X", "/home/ann/\xC3\x84rger"},
       nullptr,
       "korvelin: /home/ann/\xC3\x84rger is a Linux path; give a DOS path such as "
       "C:\\HOME\\ANN\\\xC3\x84RGER, or map a drive (see the README)\n"},
      // Option groups stay options, also where the host has such a path.
      {{"/DD/T"}, [](OptionSet& o) { o.delete_from_directory = o.test = true; }},
      {{"/p100/s"},
       [](OptionSet& o) { o.partition = o.subdirectories = true, o.partition_size = 102398; }},
      {{"/,/DA/?"}, nullptr},
      // Nothing on the host there: letters, as DOS reads them.
      {{"/tmp"}, [](OptionSet& o) { o.test = o.partition = true; }},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.words.back());
    FakeHost h;
    h.fs.add_host_path(docs, "C:\\HOME\\ANN\\ARCS\\DOCS.ARC");
    h.fs.add_host_path("/home/ann/\xC3\x84rger", "C:\\HOME\\ANN\\\x8ERGER");
    for (const char* path : {"/data", "/dist/", "/DD/T", "/p100/s", "/,/DA/?"}) {
      h.fs.add_host_path(path);
    }
    OptionSet expected;
    expected.output_directory = "C:\\";
    if (c.expect != nullptr) c.expect(expected);
    try {
      EXPECT_EQ(parse_command_line(h.host, c.words), expected);
      EXPECT_NE(c.expect, nullptr);
    } catch (const RunEnded& end) {
      h.host.out.flush();
      EXPECT_EQ(end.status, c.note.empty() ? 0 : 2);  // /? asks for the screen
      EXPECT_EQ(h.console.out.substr(0, 17), "\aKORVELIN.EXE -- ");
      EXPECT_EQ(h.console.errors, c.note);
    }
  }
}

TEST(ParseCommandLine, VersionIsOneLinuxLineWhereverItStands) {
  for (const bool terminal : {false, true}) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--version"}, {"X", "--version", "/X"}}) {
      FakeHost h;
      h.console.out_terminal = terminal;
      try {
        (void)parse_command_line(h.host, words);
        ADD_FAILURE() << "the run goes on";
      } catch (const RunEnded& end) {
        EXPECT_EQ(end.status, 0);
      }
      h.host.out.flush();
      // The same bytes on a terminal: it shows a line feed as a line end.
      EXPECT_EQ(h.console.out, "korvelin 1.0\n");
      EXPECT_EQ(h.console.errors, "");
    }
  }
}

TEST(ParseCommandLine, UpperCaseTextCutsTo79AndKeepsOtherBytes) {
  // The brace is the byte right after z, so it checks the upper end of the range; the two bytes
  // above 127 must pass unchanged.
  EXPECT_EQ(upper_case_text("abz-AZ\x84\xe1{"), "ABZ-AZ\x84\xe1{");
  EXPECT_EQ(upper_case_text(std::string(100, 'q')), std::string(79, 'Q'));
}

}  // namespace
}  // namespace korvelin
