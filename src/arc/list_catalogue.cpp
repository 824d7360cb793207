#include "arc/list_catalogue.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_path.h"
#include "support/fixed_text.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

constexpr std::string_view kNoLabel = "no_label";

// The label of the current drive: the first volume-label entry at its root, "no_label" when
// the search finds none or fails.
std::string volume_label(FileSystem& fs) {
  std::vector<DirEntry> found;
  const std::string root_pattern = std::string(1, fs.current_drive()) + ":\\*.*";
  if (fs.search(root_pattern, kAttrVolumeLabel, found) != 0) return std::string(kNoLabel);
  for (const DirEntry& entry : found) {
    if ((entry.attributes & kAttrVolumeLabel) != 0) return std::string(cut(entry.name, kNameLimit));
  }
  return std::string(kNoLabel);
}

// The archive's file name without its directory: name cut to 8, extension (dot included) to 4.
std::string archive_file_name(std::string_view archive_name) {
  const SplitPath split = split_path(archive_name);
  return std::string(cut(split.name, 8)) + std::string(cut(split.extension, 4));
}

// floor(numerator / denominator) for a positive denominator.
int64_t floor_div(int64_t numerator, int64_t denominator) {
  const int64_t quotient = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

// 100 × ratio rounded to a whole number, an exact half upwards. Worked out from the two sizes
// in integers, so that a ratio like 0.405 (not exact in binary) still rounds to 41; an entry
// without an uncompressed size falls back on its ratio.
int64_t rounded_percentage(const CatalogueEntry& entry) {
  if (entry.uncompressed_size == 0)
    return static_cast<int64_t>(std::floor(entry.ratio * 100 + 0.5));
  int64_t numerator = 200 * int64_t{entry.stored_length} + entry.uncompressed_size;
  int64_t denominator = 2 * int64_t{entry.uncompressed_size};
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  return floor_div(numerator, denominator);
}

// Right-aligned in three columns, but never with a leading space before two digits or more:
// " 5", "41", "390".
void append_percentage(std::string& line, const CatalogueEntry& entry) {
  const std::string digits = std::to_string(rounded_percentage(entry));
  if (digits.size() == 1) line += ' ';
  line += digits;
}

void append_two_digits(std::string& line, uint32_t value) {
  line += two_digit_text(static_cast<uint16_t>(value));
}

// MM-DD-YY, then `separator`, then HH:MM. The seconds are not shown.
void append_date_time(std::string& line, uint32_t date_time, char separator) {
  const uint32_t date = date_time >> 16;
  const uint32_t time = date_time & 0xFFFF;
  append_two_digits(line, (date >> 5) & 15);
  line += '-';
  append_two_digits(line, date & 31);
  line += '-';
  append_two_digits(line, (1980 + (date >> 9)) % 100);
  line += separator;
  append_two_digits(line, time >> 11);
  line += ':';
  append_two_digits(line, (time >> 5) & 63);
}

// `text` followed by spaces up to `width` columns, but at least one.
void append_padded(std::string& line, std::string_view text, size_t width) {
  line += text;
  line.append(text.size() < width ? width - text.size() : 1, ' ');
}

void append_right(std::string& line, std::string_view text, size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += text;
}

struct ArchiveTexts {
  std::string file_name;
  std::string label;
};

void append_spaced(std::string& line, const CatalogueEntry& entry, const ArchiveTexts& archive) {
  append_padded(line, entry.name, 13);
  append_padded(line, archive.file_name, 13);
  append_padded(line, archive.label, 12);
  line += std::to_string(entry.method);
  line += ' ';
  append_right(line, comma_text(entry.uncompressed_size), 10);
  line += ' ';
  append_right(line, comma_text(entry.stored_length), 10);
  line += ' ';
  append_percentage(line, entry);
  line += "% ";
  append_date_time(line, entry.date_time, ' ');
  line += ' ';
  line += hex_text(entry.crc);
}

void append_delimited(std::string& line, const CatalogueEntry& entry, const ArchiveTexts& archive) {
  line += entry.name.view();
  line += ',';
  line += archive.file_name;
  line += ',';
  line += archive.label;
  line += ',';
  line += std::to_string(entry.method);
  line += ',';
  line += std::to_string(entry.uncompressed_size);
  line += ',';
  line += std::to_string(entry.stored_length);
  line += ',';
  append_percentage(line, entry);
  line += "%,";
  append_date_time(line, entry.date_time, ',');
  line += ',';
  line += hex_text(entry.crc);
}

}  // namespace

void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma) {
  const ArchiveTexts archive{archive_file_name(archive_name), volume_label(host.fs)};
  std::string line;
  for (int number = 1; number <= catalogue.count; ++number) {
    line.clear();
    if (comma) {
      append_delimited(line, catalogue[number], archive);
    } else {
      append_spaced(line, catalogue[number], archive);
    }
    line += kLineEnd;
    host.out.write(line);  // the stream sends each line as it ends
  }
}

}  // namespace korvelin
