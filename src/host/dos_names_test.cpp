#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/dir_listing.h"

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

TEST(DosNamesTest, DosFormAndExactNames) {
  EXPECT_EQ(dos_form("readme.txt"), "README.TXT");
  // \340 is code page 437 0xE0, the alpha.
  EXPECT_EQ(dos_form("PROG.α01"), "PROG.\34001");
  EXPECT_EQ(dos_form("naïve"), "NA\x8BVE");
  EXPECT_EQ(dos_form("euro€"), std::nullopt);
  EXPECT_EQ(dos_form("bad\xff"), std::nullopt);
  EXPECT_TRUE(is_exact_dos_name("README.TXT"));
  EXPECT_TRUE(is_exact_dos_name("PROG.α01"));
  EXPECT_FALSE(is_exact_dos_name("readme.txt"));
  EXPECT_FALSE(is_exact_dos_name("LONGFILENAME.TXT"));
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

TEST(DirListingTest, FindsByDosNameAndFollowsTheProgramsOwnChanges) {
  DirListing listing({{"longfilename.txt", HostType::regular}, {"a.arc", HostType::regular}});
  ASSERT_NE(listing.find("LONGFI~1.TXT"), nullptr);
  EXPECT_EQ(*listing.find("LONGFI~1.TXT"), "longfilename.txt");
  EXPECT_EQ(*listing.find("A.ARC"), "a.arc");
  EXPECT_EQ(listing.find("a.arc"), nullptr);
  listing.add("T~01~001.ARC", HostType::regular);
  listing.add("NEW+.ARC", HostType::regular);
  EXPECT_EQ(*listing.find("T~01~001.ARC"), "T~01~001.ARC");
  EXPECT_EQ(*listing.find("NEW_~1.ARC"), "NEW+.ARC");
  listing.remove("a.arc");
  EXPECT_EQ(listing.find("A.ARC"), nullptr);
  EXPECT_EQ(std::count_if(listing.entries().begin(), listing.entries().end(),
                          [](const ListedEntry& e) { return !e.gone; }),
            3);
  listing.add("a.arc", HostType::regular);
  EXPECT_EQ(*listing.find("A.ARC"), "a.arc");
}

}  // namespace
}  // namespace korvelin
