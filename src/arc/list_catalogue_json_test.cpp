#include "arc/list_catalogue_json.h"

#include <gtest/gtest.h>

#include "arc/list_catalogue.h"
#include "arc/scan_archive.h"
#include "fakes/fake_host.h"
#include "unit/arc_fixture.h"

namespace korvelin {
namespace {

// The row of the sample member of the listings, and one with every value at an edge: a name
// with a quote and a control byte, no real date, CRC 0, a compressed size whose stored length
// wraps around.
TEST(ListCatalogueJson, WritesOneRowPerMemberWithTheFieldsInOrder) {
  fixture::MemberSpec readme = fixture::member("README.TXT", std::string(5000, 'r'), 12345, 8);
  readme.time = (9 << 11) | (5 << 5) | 5;
  fixture::MemberSpec odd = fixture::member("\"\x01\x81.X", "", 0);
  odd.date = (9 << 9) | (2 << 5) | 30;
  odd.crc = 0;
  odd.compressed_size = INT32_MAX;
  FakeHost host;
  host.fs.add_file("C:\\ARCS\\DOCS.ARC", fixture::make_archive({readme, odd}));
  Catalogue catalogue;
  scan_archive(host.host, catalogue, "C:\\ARCS\\DOCS.ARC", false, false, ArchiveUse::read);
  host.console.out.clear();
  host.out.set_form(output_form_of("--json"));
  list_catalogue_json(host.host, catalogue,
                      {"C:\\ARCS\\DOCS.ARC", "/arcs/docs.arc", std::string(kNoLabel)});
  list_catalogue_json(host.host, catalogue, {"C:\\\x8E.ARC", "/\xC3\x84.arc", "MY DISK"});
  host.out.flush();
  const std::string docs =
      R"({"archive":"C:\\ARCS\\DOCS.ARC","host_path":"/arcs/docs.arc","label":null,)";
  const std::string other =
      "{\"archive\":\"C:\\\\\xC3\x84.ARC\",\"host_path\":\"/\xC3\x84.arc\","
      "\"label\":\"MY DISK\",";
  const std::string readme_fields =
      R"("name":"README.TXT","method":8,"size":12345,"compressed":5000,"stored":5029,)"
      R"("ratio":41,"datetime":"1989-03-07T09:05:10","dos_datetime":308758693,"crc":"1A2B",)"
      R"("offset":0})"
      "\n";
  const std::string odd_fields =
      "\"name\":\"\\\"\\u0001\xC3\xBC.X\",\"method\":2,\"size\":0,\"compressed\":2147483647,"
      "\"stored\":-2147483620,\"ratio\":0,\"datetime\":null,"
      "\"dos_datetime\":308168864,\"crc\":\"0000\",\"offset\":5029,\"cut_short\":true}\n";
  // The odd member's data run far past the end of the file: its row says so last.
  EXPECT_EQ(host.console.out,
            docs + readme_fields + docs + odd_fields + other + readme_fields + other + odd_fields);
}

}  // namespace
}  // namespace korvelin
