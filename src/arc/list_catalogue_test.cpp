/*
 * Checks the text that list_catalogue writes, to the byte, in its padded form and its
 * comma-delimited form. Some tests go the whole way: an archive is built in memory, put into a
 * fake file system, scanned into a catalogue by scan_archive and then listed. Others write entries
 * straight into the catalogue, so that each value on the line is chosen by hand. The fake host
 * gathers the listed text and the notes apart from each other, and the tests compare them after
 * the call.
 */
#include "arc/list_catalogue.h"

#include <gtest/gtest.h>

#include "arc/scan_archive.h"
#include "fakes/fake_host.h"
#include "unit/arc_fixture.h"

namespace korvelin {
namespace {

constexpr std::string_view kDocs = "C:\\ARCS\\DOCS.ARC";

// Packs a moment as the DOS date and time words, the date in the upper half. Seconds stay 0, and
// the year counts from 1980 in seven bits, so 2107 is the last that fits. 2000-12-31 gives (20 <<
// 9) | (12 << 5) | 31 = 10655.
uint32_t packed(int year, int month, int day, int hour, int minute) {
  const auto date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<uint32_t>((hour << 11) | (minute << 5));
  return (date << 16) | time;
}

// The archive of the two members whose lines the listing must reproduce to the byte.
std::string docs_archive() {
  // 5,000 data bytes and the 29 of the header make the 5,029 stored bytes; 5029 / 12345 is 40.7%,
  // listed as 41%.
  fixture::MemberSpec readme = fixture::member("README.TXT", std::string(5000, 'r'), 12345, 8);
  fixture::MemberSpec big = fixture::member("BIG.DAT", std::string(20000, 'b'), 400000, 8);
  // 2 January 1991: 11 years after 1980, month 1, day 2.
  big.date = (11 << 9) | (1 << 5) | 2;
  big.time = 0;
  big.crc = 0x01F0;
  return fixture::make_archive({readme, big});
}

// Scans without trimming, then clears the console so that the result holds the listing alone.
std::string listing_of(FakeHost& host, std::string_view name, bool comma) {
  Catalogue catalogue;
  scan_archive(host.host, catalogue, name, false, false, ArchiveUse::read);
  host.console.out.clear();
  list_catalogue(host.host, catalogue, name, comma);
  return host.console.out;
}

TEST(ListCatalogue, ReproducesTheSampleLinesInBothForms) {
  FakeHost host;
  host.fs.add_file(kDocs, docs_archive());
  EXPECT_EQ(
      listing_of(host, kDocs, false),
      "README.TXT   DOCS.ARC     no_label    8     12,345      5,029 41% 03-07-89 09:05 1A2B\r\n"
      "BIG.DAT      DOCS.ARC     no_label    8    400,000     20,029  5% 01-02-91 00:00 01F0\r\n");
  // The delimited form drops the padding and the thousands commas, which would split a number into
  // several fields, but the percentage keeps its width of two digits, so 5% has a space before it.
  EXPECT_EQ(listing_of(host, kDocs, true),
            "README.TXT,DOCS.ARC,no_label,8,12345,5029,41%,03-07-89,09:05,1A2B\r\n"
            "BIG.DAT,DOCS.ARC,no_label,8,400000,20029, 5%,01-02-91,00:00,01F0\r\n");
}

// A size whose sum with the 29 header bytes does not fit 32 bits still runs past the end. The
// archive has no end marker, so that the scan ends quietly after the member whatever its size.
TEST(ListCatalogue, NotesEveryMemberThatRunsPastTheEndWhateverItsSize) {
  // Read as a signed 32-bit field, 0xFFFFFFF0 is -16, so the walk steps from 0 to 13, where 20 of
  // the file's 33 bytes are left, too few for a header.
  for (const uint32_t size : {1000U, 0x7FFFFFF0U, 0x7FFFFFFFU, 0xFFFFFFF0U, 0xFFFFFFFFU}) {
    SCOPED_TRACE(size);
    FakeHost host;
    fixture::MemberSpec lying = fixture::member("CUT.TXT", "cccc");
    lying.compressed_size = static_cast<int32_t>(size);
    host.fs.add_file(kDocs, fixture::make_archive({lying}, false));
    (void)listing_of(host, kDocs, false);
    EXPECT_EQ(host.console.notes,
              std::vector<std::string>{
                  "korvelin: C:\\ARCS\\DOCS.ARC: member CUT.TXT runs past the end of the file"});
  }
}

TEST(ListCatalogue, NamesTheLabelOfTheCurrentDrive) {
  struct Case {
    std::string label;
    std::string text;
  };
  // A short label is padded to 11 columns and a space. The full 11 characters take 12 with their
  // dot, which pushes the method one column to the right.
  for (const Case& c : {Case{"work", "WORK        "}, Case{"ABCDEFGHIJK", "ABCDEFGH.IJK "}}) {
    FakeHost host;
    host.fs.add_drive('D', kMaxDosSize, c.label);
    host.fs.set_current_directory("D:\\");
    host.fs.add_file("C:\\DOCS.ARC", docs_archive());  // the archive's own drive has no label
    const std::string spaced = "README.TXT   DOCS.ARC     " + c.text + "8 ";
    const std::string delimited =
        "README.TXT,DOCS.ARC," + c.text.substr(0, c.text.find(' ')) + ",8,";
    EXPECT_EQ(listing_of(host, "C:\\DOCS.ARC", false).substr(0, spaced.size()), spaced);
    EXPECT_EQ(listing_of(host, "C:\\DOCS.ARC", true).substr(0, delimited.size()), delimited);
  }
}

TEST(ListCatalogue, AFailingLabelSearchGivesNoLabel) {
  FakeHost host;
  host.fs.add_drive('D', kMaxDosSize, "SOMETHING");
  host.fs.set_current_directory("D:\\");
  // The drive does have a label, so no_label can come only from the failed search.
  host.fs.plant_failure(FakeOp::search, "D:\\", 5);
  host.fs.add_file(kDocs, docs_archive());
  EXPECT_EQ(listing_of(host, kDocs, true).substr(0, 29), "README.TXT,DOCS.ARC,no_label,");
}

struct LineCase {
  const char* what;
  CatalogueEntry entry;
  std::string spaced;
  std::string delimited;
};

CatalogueEntry entry(std::string_view name, int32_t size, int32_t stored, uint32_t date_time,
                     uint16_t crc = 0x05, uint8_t method = 2) {
  CatalogueEntry e;
  e.name = name;
  e.uncompressed_size = size;
  e.stored_length = stored;
  e.ratio = size == 0 ? 0.0 : static_cast<double>(stored) / size;
  e.date_time = date_time;
  e.crc = crc;
  e.method = method;
  return e;
}

// Entries put straight into the catalogue, for the corners of the line layout.
TEST(ListCatalogue, LaysOutTheCornersOfALine) {
  const uint32_t y2k = packed(2000, 12, 31, 23, 59);
  // The ratio may pass 100% (39 / 10 is 390%), and 81 / 200 = 40.5% rounds up to 41%. The year
  // shows its last two digits, so 2107 is 07. A CRC that fits one byte shows two hex digits, a
  // larger one four. Commas stand before the last two groups of three only: 2000,000,000.
  const std::vector<LineCase> cases = {
      {"stored larger than the file", entry("TEN.TXT", 10, 39, y2k),
       "TEN.TXT      X.ARC        no_label    2         10         39 390% 12-31-00 23:59 05",
       "TEN.TXT,X.ARC,no_label,2,10,39,390%,12-31-00,23:59,05"},
      {"an exact half goes up", entry("HALF", 200, 81, y2k),
       "HALF         X.ARC        no_label    2        200         81 41% 12-31-00 23:59 05",
       "HALF,X.ARC,no_label,2,200,81,41%,12-31-00,23:59,05"},
      {"below a half goes down", entry("LOW", 1000, 4, y2k),
       "LOW          X.ARC        no_label    2      1,000          4  0% 12-31-00 23:59 05",
       "LOW,X.ARC,no_label,2,1000,4, 0%,12-31-00,23:59,05"},
      {"an empty member shows 0%", entry("EMPTY.TXT", 0, 29, y2k),
       "EMPTY.TXT    X.ARC        no_label    2          0         29  0% 12-31-00 23:59 05",
       "EMPTY.TXT,X.ARC,no_label,2,0,29, 0%,12-31-00,23:59,05"},
      {"twelve characters and a long method",
       entry("ABCDEFGH.TXT", 2000000000, 1000000000, packed(2107, 1, 1, 0, 0), 0xFFFF, 255),
       "ABCDEFGH.TXT X.ARC        no_label    255 2000,000,000 1000,000,000 50% 01-01-07 00:00 "
       "FFFF",
       "ABCDEFGH.TXT,X.ARC,no_label,255,2000000000,1000000000,50%,01-01-07,00:00,FFFF"},
      {"an empty name", entry("", 5, 34, packed(1980, 1, 1, 0, 0), 0x0ABC),
       "             X.ARC        no_label    2          5         34 680% 01-01-80 00:00 0ABC",
       ",X.ARC,no_label,2,5,34,680%,01-01-80,00:00,0ABC"},
  };
  FakeHost host;
  for (const LineCase& c : cases) {
    Catalogue catalogue;
    // Entries count from 1, and the count is set by hand because no scan fills it here.
    catalogue.count = 1;
    catalogue[1] = c.entry;
    host.console.out.clear();
    // Both calls add to the same output, so one comparison covers the two forms in this order.
    list_catalogue(host.host, catalogue, "D:\\X.ARC", false);
    list_catalogue(host.host, catalogue, "D:\\X.ARC", true);
    EXPECT_EQ(host.console.out, c.spaced + "\r\n" + c.delimited + "\r\n") << c.what;
  }
}

TEST(ListCatalogue, CutsTheArchiveFileName) {
  FakeHost host;
  Catalogue catalogue;
  catalogue.count = 1;
  // A packed date of 0 has month 0 and day 0 and is still listed, as 00-00-80; 30 / 1 gives 3000%.
  catalogue[1] = entry("A", 1, 30, 0);
  list_catalogue(host.host, catalogue, "C:\\DEEP\\LONGERNAME.ARCHIVE", true);
  // A drive prefix without a backslash is cut off too, and a name without an extension gets no
  // dot.
  list_catalogue(host.host, catalogue, "C:NOEXT", true);
  EXPECT_EQ(host.console.out,
            "A,LONGERNA.ARC,no_label,2,1,30,3000%,00-00-80,00:00,05\r\n"
            "A,NOEXT,no_label,2,1,30,3000%,00-00-80,00:00,05\r\n");
}

TEST(ListCatalogue, AnEmptyCatalogueWritesNothing) {
  FakeHost host;
  Catalogue catalogue;
  catalogue.count = 0;
  // This entry would show up if the listing looked beyond the count.
  catalogue[1] = entry("LEFTOVER", 1, 30, 0);
  list_catalogue(host.host, catalogue, kDocs, false);
  EXPECT_EQ(host.console.out, "");
}

}  // namespace
}  // namespace korvelin
