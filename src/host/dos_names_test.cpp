#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/cp437.h"
#include "host/dir_listing.h"
#include "host/dos_path.h"

namespace korvelin {
namespace {

TEST(DosNamesTest, Validity) {
  for (const std::string_view good :
       {"A", "README.TXT", "T~01~001.ARC", "PROG.\34001", "12345678.123", "X.Y", "$#&!.{}'"}) {
    EXPECT_TRUE(is_valid_dos_name(good)) << good;
  }
  for (const std::string_view bad :
       {"",    ".",   "..",    "A.",  ".ARC", "123456789", "A.1234", "A.B.C",
        "A B", "A+B", "A\x01", "A*",  "A?",   "A/B",       "A\\B",   "A:B",
        "[A]", "A|B", "A;B",   "A=B", "A,B",  "A\"B",      "A<B"}) {
    EXPECT_FALSE(is_valid_dos_name(bad)) << bad;
  }
}

TEST(DosNamesTest, DosForms) {
  EXPECT_EQ(dos_form("readme.txt"), "README.TXT");
  // \340 is code page 437 0xE0, the alpha.
  EXPECT_EQ(dos_form("PROG.α01"), "PROG.\34001");
  EXPECT_EQ(dos_form("naïve"), "NA\x8BVE");
  EXPECT_EQ(dos_form("euro€"), std::nullopt);
  EXPECT_EQ(dos_form("bad\xff"), std::nullopt);
  EXPECT_EQ(valid_dos_form("readme.txt"), "README.TXT");
  EXPECT_EQ(valid_dos_form("read me.txt"), std::nullopt);
  EXPECT_EQ(own_host_name("PROG.\34001"), "PROG.α01");
}

// Whether a host name is its own DOS name, and whether in its very bytes. The second is the
// first for ASCII names and never beyond: a name above ASCII is its own DOS name only as the
// UTF-8 of its code page 437 form.
TEST(DosNamesTest, OwnDosNames) {
  struct Case {
    std::string_view what;
    std::string_view host;
    bool own;
    bool own_bytes;
  };
  const Case cases[] = {
      {"8.3 in upper case", "README.TXT", true, true},
      {"one letter", "A", true, true},
      {"8 and 3 characters", "12345678.123", true, true},
      {"no extension", "T~01~001", true, true},
      {"marks DOS allows", "$#&!.{}'", true, true},
      {"DEL, which code page 437 shows as a house", "A\x7F", true, true},
      {"lower case", "readme.txt", false, false},
      {"one lower-case letter", "README.TXt", false, false},
      {"Greek alpha from code page 437", "PROG.α01", true, false},
      {"upper-case C cedilla", "ÇA.TXT", true, false},
      {"lower-case c cedilla, which DOS names hold as it is", "çA.TXT", true, false},
      {"U umlaut", "ÜBER", true, false},
      {"cp437 letter beside lower case", "naïve", false, false},
      {"a letter code page 437 lacks", "ÀB.TXT", false, false},
      {"the euro", "EURO€", false, false},
      {"name too long", "LONGNAME9", false, false},
      {"extension too long", "A.TXTX", false, false},
      {"too long with a cp437 letter", "ÜBERLANGE.TXT", false, false},
      {"a blank", "A B.TXT", false, false},
      {"a plus", "A+B", false, false},
      {"two dots", "A.B.C", false, false},
      {"two dots side by side", "A..B", false, false},
      {"dot-leading", ".PROFILE", false, false},
      {"a dot alone", ".", false, false},
      {"dot-ended", "A.", false, false},
      {"invalid UTF-8", "A\xFF", false, false},
      {"code page 437 bytes as they are",
       "\x80"
       "A.TXT",
       false, false},
      {"an overlong A", "\xC1\x81.TXT", false, false},
      {"a lone continuation byte", "\xA9.TXT", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_own_dos_name(c.host), c.own);
    EXPECT_EQ(is_own_dos_name_bytes(c.host), c.own_bytes);
    // An own name is the host name of its valid DOS form.
    const std::optional<std::string> form = valid_dos_form(c.host);
    EXPECT_EQ(form && own_host_name(*form) == c.host, c.own);
  }
}

// The DOS order is the order of code page 437 bytes, unsigned, a name that begins another first.
TEST(DosNamesTest, DosOrder) {
  const std::pair<std::string_view, std::string_view> before[] = {
      {"A.ARC", "A1.ARC"},                 // the dot (46) before the digit 1 (49)
      {"A1.ARC", "B.ARC"},                 //
      {"A", "AB"},                         // a name that begins another
      {"C:\\ARCS\\A1", "C:\\ARCS\\A\\X"},  // a digit before the backslash (92)
      {"C:\\AZ", "C:\\A\\"},               // upper case before the backslash
      {"C:\\A\\", "C:\\A_"},               // the backslash before the underscore (95)
      {"Z", "\x80"},                       // bytes above 127 after ASCII, not before
      {"\x81", "\x82"},                    // ü before é, as code page 437 has them
      // Eight bytes and more, which are compared eight at a time: the first byte weighs most.
      {"00000123.ARC", "00000124.ARC"},
      {"A0000000.ARC", "B0000000"},
      {"ZZZZZZZZ", "\x80ZZZZZZZ"},
      {"ARCHIVES", "ARCHIVES.ARC"},
      {"C:\\ARCS\\A1", "C:\\ARCS\\A\\X"},
      {"12345678\x81", "12345678\x82"},
  };
  for (const auto& [a, b] : before) {
    SCOPED_TRACE(std::string(a) + " before " + std::string(b));
    EXPECT_LT(compare_dos_names(a, b), 0);
    EXPECT_GT(compare_dos_names(b, a), 0);
    // The first eight bytes never order two names against the DOS order.
    EXPECT_LE(dos_order_prefix(a), dos_order_prefix(b));
  }
  EXPECT_EQ(dos_order_prefix("AB"), 0x4142000000000000U);
  EXPECT_EQ(dos_order_prefix("00000123.ARC"), dos_order_prefix("00000123"));
  EXPECT_LT(dos_order_prefix("ZZZZZZZZ"), dos_order_prefix("\x80"));
  EXPECT_EQ(compare_dos_names("README", "README"), 0);
  EXPECT_EQ(compare_dos_names("00000123.ARC", "00000123.ARC"), 0);
}

// A host name sorts among its folder's names by its DOS form; one without a form by its bytes,
// letters in upper case.
TEST(DosNamesTest, DosOrderKeys) {
  EXPECT_EQ(dos_order_key("README.TXT"), "README.TXT");
  EXPECT_EQ(dos_order_key("sub"), "SUB");
  EXPECT_EQ(dos_order_key("long directory name"), "LONG DIRECTORY NAME");
  EXPECT_EQ(dos_order_key("über"),
            "\x81"
            "BER");
  EXPECT_EQ(dos_order_key("euro€"), "EURO\xE2\x82\xAC");
  EXPECT_EQ(dos_order_key("bad\xff"), "BAD\xff");
}

TEST(DosNamesTest, AliasStems) {
  struct Case {
    std::string_view host;
    std::string_view basis;
    std::string_view extension;
  };
  const Case cases[] = {
      {"longfilename.txt", "LONGFI", "TXT"},
      {"my file.tar.gz", "MYFILE", "GZ"},
      {".profile", "PROFIL", ""},
      {"a+b[1].html", "A_B_1_", "HTM"},
      {"\xff\xfe.arc", "__", "ARC"},
      {"日本.txt", "__", "TXT"},
      {"noext", "NOEXT", ""},
  };
  for (const Case& c : cases) {
    const AliasStem stem = alias_stem(c.host);
    EXPECT_EQ(stem.basis, c.basis) << c.host;
    EXPECT_EQ(stem.extension, c.extension) << c.host;
  }
  EXPECT_EQ(alias_name({"LONGFI", "TXT"}, 1), "LONGFI~1.TXT");
  EXPECT_EQ(alias_name({"LONGFI", "TXT"}, 10), "LONGF~10.TXT");
  EXPECT_EQ(alias_name({"AB", ""}, 123), "AB~123");
}

std::vector<std::string> names_for(std::vector<std::string> hosts) {
  return assign_dos_names(hosts);
}

TEST(DosNamesTest, UniqueValidFormsKeepTheirNamesOthersGetAliasesInByteOrder) {
  const std::vector<std::string> names =
      names_for({"readme.txt", "longfilename.txt", "longfile name.txt", "ok.arc", "\xff.arc"});
  EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "LONGFI~2.TXT", "LONGFI~1.TXT", "OK.ARC",
                                             "_~1.ARC"}));
}

TEST(DosNamesTest, OfCollidingFormsTheExactHostNameKeepsThePlainName) {
  EXPECT_EQ(names_for({"foo.txt", "FOO.TXT", "Foo.txt"}),
            (std::vector<std::string>{"FOO~2.TXT", "FOO.TXT", "FOO~1.TXT"}));
  // Without an exact one, every colliding entry gets an alias.
  EXPECT_EQ(names_for({"foo.txt", "Foo.txt"}),
            (std::vector<std::string>{"FOO~2.TXT", "FOO~1.TXT"}));
  // Beyond ASCII too: the name the program makes for PROG.α01 keeps it.
  EXPECT_EQ(names_for({"prog.α01", "PROG.α01"}),
            (std::vector<std::string>{"PROG~1.\34001", "PROG.\34001"}));
  // An alias never takes a name that an entry already has.
  EXPECT_EQ(names_for({"FOO~1.TXT", "foo.txt", "Foo.txt"}),
            (std::vector<std::string>{"FOO~1.TXT", "FOO~3.TXT", "FOO~2.TXT"}));
}

TEST(DosNamesTest, NamesAreTheSameInAnyOrderOfTheDirectoryRead) {
  std::vector<std::string> hosts;
  hosts.reserve(31);
  for (int i = 0; i < 30; ++i) hosts.push_back("long name " + std::to_string(i) + ".arc");
  hosts.push_back("LONGNA~1.ARC");
  std::vector<std::string> shuffled = hosts;
  std::reverse(shuffled.begin(), shuffled.end());
  const std::vector<std::string> names = names_for(hosts);
  const std::vector<std::string> again = names_for(shuffled);
  for (size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(names[i], again[hosts.size() - 1 - i]);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(names[0], "LONGNA~2.ARC");  // "long name 0.arc" is first in byte order
  EXPECT_EQ(names[30], "LONGNA~1.ARC");
  EXPECT_TRUE(std::find(names.begin(), names.end(), "LONGN~10.ARC") != names.end());
}

// The host name of the entry with DOS name `dos`, or "(none)".
std::string host_of(const DirListing& listing, std::string_view dos) {
  const std::optional<ListedEntry> entry = listing.find(dos);
  return entry ? std::string(entry->host) : "(none)";
}

size_t present(const DirListing& listing) {
  size_t count = 0;
  for (size_t i = 0; i < listing.end(); i = listing.next(i)) count += listing.at(i) ? 1 : 0;
  return count;
}

TEST(DirListingTest, FindsByDosNameAndFollowsTheProgramsOwnChanges) {
  DirListing listing({{"longfilename.txt", HostType::regular}, {"a.arc", HostType::regular}});
  EXPECT_EQ(host_of(listing, "LONGFI~1.TXT"), "longfilename.txt");
  EXPECT_EQ(host_of(listing, "A.ARC"), "a.arc");
  EXPECT_EQ(host_of(listing, "a.arc"), "(none)");
  listing.add("T~01~001.ARC", HostType::regular);
  listing.add("NEW+.ARC", HostType::regular);
  EXPECT_EQ(host_of(listing, "T~01~001.ARC"), "T~01~001.ARC");
  EXPECT_EQ(host_of(listing, "NEW_~1.ARC"), "NEW+.ARC");
  listing.remove("a.arc");
  EXPECT_EQ(host_of(listing, "A.ARC"), "(none)");
  EXPECT_FALSE(listing.entry("a.arc"));
  EXPECT_EQ(present(listing), 3u);
  listing.add("a.arc", HostType::regular);
  EXPECT_EQ(host_of(listing, "A.ARC"), "a.arc");
  EXPECT_EQ(listing.entry("a.arc")->dos, "A.ARC");
}

// A folder of names that are their own DOS names makes its index only when a name is looked up
// or added, and is no longer such a folder once the program adds a name that needs an alias.
TEST(DirListingTest, AFolderOfOwnDosNamesIndexesOnFirstNeed) {
  DirListing own({{"A.ARC", HostType::regular}, {"SUB", HostType::directory}});
  EXPECT_TRUE(own.names_are_own_dos_names());
  EXPECT_FALSE(own.dos_indexed());
  // Lookups take the name by itself for a while, then the listing is to be asked.
  for (size_t i = 0; i < DirListing::kLookupsBeforeIndex; ++i) EXPECT_TRUE(own.settles_by_name());
  EXPECT_FALSE(own.settles_by_name());
  EXPECT_FALSE(own.dos_indexed());
  EXPECT_EQ(host_of(own, "SUB"), "SUB");
  EXPECT_TRUE(own.dos_indexed());
  EXPECT_FALSE(own.settles_by_name());
  EXPECT_EQ(host_of(own, "a.arc"), "(none)");
  DirListing added({{"A.ARC", HostType::regular}});
  added.add("B.ARC", HostType::regular);
  EXPECT_TRUE(added.names_are_own_dos_names());
  added.add("new+.arc", HostType::regular);
  EXPECT_FALSE(added.names_are_own_dos_names());
  EXPECT_EQ(host_of(added, "NEW_~1.ARC"), "new+.arc");
  EXPECT_EQ(host_of(added, "B.ARC"), "B.ARC");
  EXPECT_FALSE(added.settles_by_name());
  const DirListing lower({{"a.arc", HostType::regular}});
  EXPECT_FALSE(lower.names_are_own_dos_names());
  EXPECT_FALSE(lower.settles_by_name());
}

TEST(DirListingTest, KeepsEveryNameThroughManyAdditionsAndRemovals) {
  std::vector<HostName> read;
  read.reserve(300);
  for (int i = 0; i < 300; ++i)
    read.push_back({"file " + std::to_string(i) + ".arc", HostType::regular});
  DirListing listing(read);
  for (int i = 0; i < 300; ++i) listing.add("N" + std::to_string(i) + ".ARC", HostType::regular);
  for (int i = 0; i < 300; i += 2) listing.remove("N" + std::to_string(i) + ".ARC");
  EXPECT_EQ(present(listing), 450u);
  EXPECT_EQ(host_of(listing, "N1.ARC"), "N1.ARC");
  EXPECT_EQ(host_of(listing, "N2.ARC"), "(none)");
  EXPECT_EQ(host_of(listing, "FILE0~1.ARC"), "file 0.arc");
  // Every entry present is found by its DOS name and by its host name, and only by those.
  for (size_t i = 0; i < listing.end(); i = listing.next(i)) {
    const std::optional<ListedEntry> entry = listing.at(i);
    if (!entry) continue;
    EXPECT_EQ(host_of(listing, entry->dos), entry->host);
    EXPECT_EQ(listing.entry(entry->host)->dos, entry->dos);
    EXPECT_EQ(entry->host.data()[entry->host.size()], '\0');
  }
}

struct ListedCase {
  std::string host;
  HostType type;
  std::string dos;
};

// Entries that are their own DOS names and entries that are not lie side by side in one buffer:
// each keeps its type, its DOS name and the NUL after its host name, whatever lies around it.
TEST(DirListingTest, KeepsTypeAndNamesOfEveryKindOfEntry) {
  const std::string longest(255, 'n');
  const std::vector<ListedCase> cases = {
      {"A.ARC", HostType::regular, "A.ARC"},
      {"b.arc", HostType::directory, "B.ARC"},
      {longest, HostType::link, "NNNNNN~1"},
      {"\xc3\xa9t\xc3\xa9.arc", HostType::other, "\x82T\x82.ARC"},
      {"C.ARC", HostType::unknown, "C.ARC"},
      {longest + ".arc" + std::string(200, 'x'), HostType::regular, "NNNNNN~1.ARC"},
      {"c.arc", HostType::regular, "C~1.ARC"},
  };
  const auto read_of = [&](bool only_own_names) {
    std::vector<HostName> read;
    for (const ListedCase& c : cases) {
      if (!only_own_names || c.host == c.dos) read.push_back({c.host, c.type});
    }
    return read;
  };
  for (const bool only_own_names : {false, true}) {
    const DirListing listing(read_of(only_own_names));
    size_t place = 0;
    size_t count = 0;
    for (const ListedCase& c : cases) {
      if (only_own_names && c.host != c.dos) continue;
      ASSERT_LT(place, listing.end());
      const std::optional<ListedEntry> entry = listing.at(place);
      place = listing.next(place);
      ++count;
      ASSERT_TRUE(entry) << c.host;
      EXPECT_EQ(entry->host, c.host);
      EXPECT_EQ(entry->dos, c.dos) << c.host;
      EXPECT_EQ(entry->type, c.type) << c.host;
      EXPECT_EQ(entry->host.data()[entry->host.size()], '\0');
      EXPECT_EQ(host_of(listing, c.dos), c.host);
    }
    EXPECT_EQ(place, listing.end());
    EXPECT_EQ(count, listing.entry_count());
  }
}

// A name taken away and made again, the longest host names among them, gets a name that no
// entry present has, and every entry keeps its own.
TEST(DirListingTest, NamesMadeAfterRemovalsOfTheLongestHostNames) {
  const std::string longest(255, 'n');
  DirListing listing({{longest, HostType::regular}, {"nnnnnn~2", HostType::regular}});
  EXPECT_EQ(listing.entry(longest)->dos, "NNNNNN~1");
  EXPECT_EQ(listing.entry("nnnnnn~2")->dos, "NNNNNN~2");
  listing.remove(longest);
  EXPECT_EQ(host_of(listing, "NNNNNN~1"), "(none)");
  listing.add(longest, HostType::regular);
  const std::string other = std::string(254, 'n') + "m";
  listing.add(other, HostType::directory);
  EXPECT_EQ(listing.entry(longest)->dos, "NNNNNN~1");
  EXPECT_EQ(listing.entry(other)->dos, "NNNNNN~3");
  EXPECT_EQ(listing.entry(other)->type, HostType::directory);
  EXPECT_EQ(host_of(listing, "NNNNNN~2"), "nnnnnn~2");
  listing.remove("nnnnnn~2");
  listing.add("NNNNNN~2", HostType::regular);  // its own DOS name, free again
  EXPECT_EQ(host_of(listing, "NNNNNN~2"), "NNNNNN~2");
  EXPECT_EQ(present(listing), 3u);
}

}  // namespace
}  // namespace korvelin

namespace korvelin {
namespace {

// DOS matched names through its upper-case table: each letter above 127 that code page 437 holds
// in both cases is matched as its upper case, and nothing else changes.
TEST(DosNamesTest, LettersAboveAsciiWithBothCasesMatchEitherCase) {
  const std::vector<std::pair<char32_t, char32_t>> pairs = {
      {U'ç', U'Ç'}, {U'ü', U'Ü'}, {U'é', U'É'}, {U'ä', U'Ä'}, {U'å', U'Å'},
      {U'æ', U'Æ'}, {U'ö', U'Ö'}, {U'ñ', U'Ñ'}, {U'σ', U'Σ'}, {U'φ', U'Φ'},
  };
  int changed = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (matched_case(static_cast<uint8_t>(byte)) != byte) ++changed;
  }
  EXPECT_EQ(changed, static_cast<int>(pairs.size()));
  for (const auto& [lower, upper] : pairs) {
    const uint8_t small = *cp437_byte(lower);
    const uint8_t large = *cp437_byte(upper);
    EXPECT_EQ(matched_case(small), large) << small;
    EXPECT_EQ(matched_case(large), large) << large;
  }
  const std::string lower_u =
      "\x81"
      "BERSI~1.ARC";  // üBERSI~1.ARC
  const std::string upper_u =
      "\x9A"
      "BERSI~1.ARC";  // ÜBERSI~1.ARC
  EXPECT_TRUE(has_cased_letter(lower_u));
  EXPECT_TRUE(has_cased_letter(upper_u));
  EXPECT_FALSE(
      has_cased_letter("\xE1"
                       "BUNG.ARC"));  // ß has no upper case in the code page
  EXPECT_TRUE(same_dos_name(lower_u, upper_u));
  EXPECT_TRUE(same_dos_name(upper_u, lower_u));
  EXPECT_FALSE(
      same_dos_name("\x83"
                    "X",
                    "AX"));  // â has no upper case of its own
  EXPECT_FALSE(same_dos_name(lower_u, upper_u + "X"));
  for (const auto& [pattern, name] :
       std::vector<std::pair<std::string, std::string>>{{lower_u, upper_u},
                                                        {upper_u, lower_u},
                                                        {"\x81"
                                                         "BER*.*",
                                                         upper_u},
                                                        {"?"
                                                         "BERSI~1.ARC",
                                                         upper_u},
                                                        {"*.\x82X", "A.\x90X"}}) {
    EXPECT_TRUE(wildcard_match(pattern, name)) << pattern << " " << name;
  }
  EXPECT_FALSE(
      wildcard_match("\x81"
                     "BER*.*",
                     "UBERSI~1.ARC"));
}

// A DOS name that differs from an entry's only in the case of such letters finds the entry, in
// either direction; an entry of the very bytes asked for is found before one that differs so.
TEST(DirListingTest, FindsNamesAsDosMatchedThem) {
  DirListing listing({{"Übersicht.arc", HostType::regular},
                      {"über.arc", HostType::regular},
                      {"ÜBER.ARC", HostType::regular},
                      {"élan.arc", HostType::regular}});
  EXPECT_EQ(host_of(listing,
                    "\x81"
                    "BERSI~1.ARC"),
            "Übersicht.arc");
  EXPECT_EQ(host_of(listing,
                    "\x9A"
                    "BERSI~1.ARC"),
            "Übersicht.arc");
  EXPECT_EQ(host_of(listing,
                    "\x81"
                    "BER.ARC"),
            "über.arc");
  EXPECT_EQ(host_of(listing,
                    "\x9A"
                    "BER.ARC"),
            "ÜBER.ARC");
  EXPECT_EQ(host_of(listing,
                    "\x90"
                    "LAN.ARC"),
            "élan.arc");
  EXPECT_EQ(host_of(listing, "ELAN.ARC"), "(none)");
  // The names shown stay as they are.
  EXPECT_EQ(listing.entry("élan.arc")->dos,
            "\x82"
            "LAN.ARC");
  listing.add("Ölung.arc", HostType::regular);
  EXPECT_EQ(host_of(listing,
                    "\x94"
                    "LUNG.ARC"),
            "Ölung.arc");
}

}  // namespace
}  // namespace korvelin
