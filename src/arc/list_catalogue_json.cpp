#include "arc/list_catalogue_json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "arc/list_catalogue.h"
#include "host/dos_values.h"
#include "support/record.h"

namespace korvelin {

namespace {

// `digits` decimal digits of `value`, leading zeros included, at `out`; returns the end.
char* put_digits(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// "1989-03-07T09:05:10" in `room`, or empty when the packed value is no real date and time.
std::string_view iso_datetime(std::array<char, 20>& room, uint32_t date_time) {
  const std::optional<LocalTime> time = unpack_date_time(date_time);
  if (!time) return {};
  char* at = put_digits(room.data(), time->year, 4);
  const std::pair<int, char> parts[] = {
      {time->month, '-'}, {time->day, 'T'}, {time->hour, ':'}, {time->minute, ':'}};
  *at++ = '-';
  for (const auto& [value, after] : parts) {
    at = put_digits(at, value, 2);
    *at++ = after;
  }
  at = put_digits(at, time->second, 2);
  return {room.data(), static_cast<size_t>(at - room.data())};
}

std::string_view crc_text(std::array<char, 4>& room, uint16_t crc) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (size_t i = 0; i < room.size(); ++i) room[i] = kHex[(crc >> (12 - 4 * i)) & 15];
  return {room.data(), room.size()};
}

}  // namespace

void list_catalogue_json(Host& host, const Catalogue& catalogue, const JsonArchive& archive) {
  std::array<char, 20> datetime_room{};
  std::array<char, 4> crc_room{};
  Record row("");
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    row.clear();
    row.dos("archive", archive.dos_path).host_text("host_path", archive.host_path);
    if (archive.label == kNoLabel) {
      row.null("label");
    } else {
      row.dos("label", archive.label);
    }
    row.dos("name", entry.name.view()).number("method", entry.method);
    row.number("size", entry.uncompressed_size);
    // The stored length is the header's compressed size and the header: taken back in 32 bits,
    // it gives the header's value also where adding the header wrapped around.
    row.number("compressed",
               static_cast<int32_t>(static_cast<uint32_t>(entry.stored_length) - kHeaderSize));
    row.number("stored", entry.stored_length).number("ratio", listing_percentage(entry));
    const std::string_view datetime = iso_datetime(datetime_room, entry.date_time);
    if (datetime.empty()) {
      row.null("datetime");
    } else {
      row.dos("datetime", datetime);
    }
    row.number("dos_datetime", entry.date_time).dos("crc", crc_text(crc_room, entry.crc));
    row.number("offset", entry.header_offset);
    if (member_cut_short(catalogue, entry)) row.flag("cut_short", true);
    host.out.record(row);
  }
  note_cut_members(host, catalogue, archive.dos_path);
}

}  // namespace korvelin
