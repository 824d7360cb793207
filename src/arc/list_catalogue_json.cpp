#include "arc/list_catalogue_json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "arc/list_catalogue.h"
#include "host/dos_values.h"
#include "support/json_text.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

// The fields that every row of the archive begins with, from its opening brace on.
std::string archive_fields(const JsonArchive& archive) {
  std::string fields = "{\"archive\":";
  append_json_cp437(fields, archive.dos_path);
  fields += ",\"host_path\":";
  append_json_host(fields, archive.host_path);
  fields += ",\"label\":";
  if (archive.label == kNoLabel) {
    fields += "null";
  } else {
    append_json_cp437(fields, archive.label);
  }
  return fields;
}

void add_number(std::string& row, std::string_view key, int64_t value) {
  row += key;
  char room[kNumberTextRoom + 8];
  row.append(room, put_decimal(room, value));
}

// `digits` decimal digits of `value`, leading zeros included.
void add_digits(std::string& row, int value, int digits) {
  std::array<char, 4> text{};
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  row.append(text.data(), static_cast<size_t>(digits));
}

// "1989-03-07T09:05:10", or null.
void add_datetime(std::string& row, uint32_t date_time) {
  row += ",\"datetime\":";
  const std::optional<LocalTime> time = unpack_date_time(date_time);
  if (!time) {
    row += "null";
    return;
  }
  const std::pair<int, char> parts[] = {{time->month, '-'},
                                        {time->day, 'T'},
                                        {time->hour, ':'},
                                        {time->minute, ':'},
                                        {time->second, '"'}};
  row += '"';
  add_digits(row, time->year, 4);
  row += '-';
  for (const auto& [value, after] : parts) {
    add_digits(row, value, 2);
    row += after;
  }
}

void add_crc(std::string& row, uint16_t crc) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  row += ",\"crc\":\"";
  for (int shift = 12; shift >= 0; shift -= 4) row += kHex[(crc >> shift) & 15];
  row += '"';
}

void add_member(std::string& row, const CatalogueEntry& entry) {
  row += ",\"name\":";
  append_json_cp437(row, entry.name);
  add_number(row, ",\"method\":", entry.method);
  add_number(row, ",\"size\":", entry.uncompressed_size);
  // The stored length is the header's compressed size and the header: taken back in 32 bits, it
  // gives the header's value also where adding the header wrapped around.
  add_number(row, ",\"compressed\":",
             static_cast<int32_t>(static_cast<uint32_t>(entry.stored_length) - kHeaderSize));
  add_number(row, ",\"stored\":", entry.stored_length);
  add_number(row, ",\"ratio\":", listing_percentage(entry));
  add_datetime(row, entry.date_time);
  add_number(row, ",\"dos_datetime\":", entry.date_time);
  add_crc(row, entry.crc);
  add_number(row, ",\"offset\":", entry.header_offset);
  row += "}\n";
}

}  // namespace

void list_catalogue_json(Host& host, const Catalogue& catalogue, const JsonArchive& archive) {
  const std::string fields = archive_fields(archive);
  std::string row;
  for (int number = 1; number <= catalogue.count; ++number) {
    row.assign(fields);
    add_member(row, catalogue[number]);
    host.out.write_data(row);
  }
}

}  // namespace korvelin
