/*
 * Checks the hints given for a template that matched nothing, first the name comparison alone,
 * then the notes a whole call writes. The comparison runs from a table and touches no host. The
 * other tests set up a fake host whose files have both a DOS name and a host name, call
 * give_name_hints, and compare the complete list of notes, so an extra, missing or reordered note
 * fails.
 */
#include "driver/name_hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_host.h"

namespace korvelin {
namespace {

TEST(NameHints, AHostNameIsAHintWhenItIsTheTemplateOrBeginsWithItsNameIgnoringCase) {
  struct Case {
    std::string host;
    std::string template_name;
    bool hint;
  };
  // Host names are UTF-8, template names code page 437. The literals are split after \x9A and \x81
  // because B and E are hex digits and would be read into the escape.
  const std::vector<Case> cases = {
      {"Übersicht.arc",
       "\x9A"
       "BERSICH.ARC",
       true},  // typed ÜBERSICHT.ARC, cut to 8.3
      {"übersicht.arc",
       "\x9A"
       "BERSICH.ARC",
       true},  // ü and Ü alike
      {"Übersicht.arc",
       "\x81"
       "BERSICH.ARC",
       true},
      {"MixedCase.Arc", "MIXEDCAS.ARC", true},
      {"verylongname.arc", "VERYLONG.ARC", true},
      {"Notes.Arc", "NOTES.ARC", true},
      {"readme.first", "READ*.ARC", true},  // the name up to its first wildcard
      {"uebersicht.arc",
       "\x9A"
       "BERSICH.ARC",
       false},
      {"other.arc", "*.ARC", false},  // a name of wildcards alone begins nothing
      {"日本.arc", "??.ARC", false},  // no DOS form at all
      {"VERY.ARC", "VERYLONG.ARC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_name_hint(c.host, c.template_name), c.hint) << c.host << " " << c.template_name;
  }
}

TEST(NameHints, AtMostFiveHintsInHostNameOrder) {
  FakeHost h;
  for (const char* name : {"LONGNA~1.ARC", "LONGNA~2.ARC", "LONGNA~3.ARC", "LONGNA~4.ARC",
                           "LONGNA~5.ARC", "LONGNA~6.ARC", "OTHER.ARC"}) {
    h.fs.add_file(std::string("C:\\ARCS\\") + name, "x");
  }
  // Numbers host names against the DOS names, longname1 on LONGNA~6 up to longname6 on LONGNA~1,
  // so listing by DOS name would give another order. longname6 is the sixth match and falls to the
  // limit.
  for (int i = 1; i <= 6; ++i) {
    h.fs.set_host_name("C:\\ARCS\\LONGNA~" + std::to_string(7 - i) + ".ARC",
                       "longname" + std::to_string(i) + ".arc");
  }
  give_name_hints(h.host, "C:\\ARCS\\LONGNAME.ARC", "C:\\ARCS\\LONGNAME.ARC");
  EXPECT_EQ(h.console.notes, (std::vector<std::string>{
                                 "korvelin: longname1.arc is seen as LONGNA~6.ARC",
                                 "korvelin: longname2.arc is seen as LONGNA~5.ARC",
                                 "korvelin: longname3.arc is seen as LONGNA~4.ARC",
                                 "korvelin: longname4.arc is seen as LONGNA~3.ARC",
                                 "korvelin: longname5.arc is seen as LONGNA~2.ARC",
                             }));
}

// A slash rebuilt from the word as typed, not from the template cut to 8.3; a missing folder
// hinted at from the folder above it; a drive without a mapping named as one.
TEST(NameHints, EachHintNamesWhatWasMeant) {
  struct Case {
    std::string template_path;
    std::string word;
    std::vector<std::string> notes;
  };
  // In the DOWNLOADS row the search stops at the first missing folder, so OLD is never looked up.
  // In the OLDER row DOWNLO~1 exists but holds nothing to suggest, hence no note.
  const std::vector<Case> cases = {
      {"C:\\WORK\\ARCS/DOC.ARC",
       "arcs/DOCS.ARC",
       {"korvelin: / is no separator in DOS paths; \\ is, in a quoted path such as "
        "'C:\\WORK\\ARCS\\DOCS.ARC'"}},
      {"C:\\WORK\\*./X",
       "./x",
       {"korvelin: / is no separator in DOS paths; \\ is, in a quoted path such as "
        "'C:\\WORK\\X'"}},
      {"C:\\WORK\\DOWNLOADS\\OLD\\*.ARC",
       "DOWNLOADS\\OLD\\",
       {"korvelin: Downloads is seen as DOWNLO~1"}},
      {"C:\\WORK\\DOWNLO~1\\OLDER\\*.ARC", "DOWNLO~1\\OLDER\\", {}},
      {"D:\\DOCS.ARC",
       "D:\\DOCS.ARC",
       {"korvelin: drive D: is not mapped; set KORVELIN_DRIVE_D to a folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    FakeHost h;
    h.fs.add_directory("C:\\WORK\\DOWNLO~1");
    h.fs.set_host_name("C:\\WORK\\DOWNLO~1", "Downloads");
    // The words with a slash are relative, so the quoted path in their note is expanded from here:
    // ./x becomes C:\WORK\X.
    h.fs.set_current_directory("C:\\WORK");
    give_name_hints(h.host, c.template_path, c.word);
    EXPECT_EQ(h.console.notes, c.notes);
  }
}

}  // namespace
}  // namespace korvelin
