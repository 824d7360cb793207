#include "unit/dupes_fixture.h"

namespace korvelin::testing {

namespace {

void put_le(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

int32_t unpacked_size(const MemberRow& row) {
  return row.uncompressed_size >= 0 ? row.uncompressed_size : static_cast<int32_t>(row.data.size());
}

std::string header(const MemberRow& row) {
  std::string bytes = {static_cast<char>(kMarker), 2};
  std::string name = row.name;
  name.resize(13, '\0');
  bytes += name;
  put_le(bytes, static_cast<uint32_t>(row.data.size()), 4);
  put_le(bytes, row.date_time >> 16, 2);
  put_le(bytes, row.date_time & 0xFFFF, 2);
  put_le(bytes, 0x1234, 2);
  put_le(bytes, static_cast<uint32_t>(unpacked_size(row)), 4);
  return bytes;
}

}  // namespace

std::string build_archive(const std::vector<MemberRow>& rows, Catalogue& catalogue) {
  std::string bytes;
  catalogue.count = 0;
  for (const MemberRow& row : rows) {
    CatalogueEntry& entry = catalogue[++catalogue.count];
    entry = CatalogueEntry{};
    entry.header_offset = static_cast<int32_t>(bytes.size());
    entry.name.assign(row.name);
    entry.method = 2;
    entry.stored_length = static_cast<int32_t>(kHeaderSize + row.data.size());
    entry.uncompressed_size = unpacked_size(row);
    entry.date_time = row.date_time;
    entry.crc = 0x1234;
    bytes += header(row) + row.data;
  }
  return bytes + std::string("\x1A\x00", 2);
}

void add_duplicate(FakeFileSystem& fs, std::string_view directory, const MemberRow& row) {
  fs.add_file(std::string(directory) + row.name, std::string(unpacked_size(row), 'u'),
              row.date_time);
}

OptionSet options_for(std::string_view directory) {
  OptionSet options;
  options.output_directory = directory;
  options.search_directory = "C:\\ARCS\\";
  return options;
}

}  // namespace korvelin::testing
