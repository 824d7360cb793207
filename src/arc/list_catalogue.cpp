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
// Lines are gathered and sent in blocks of about this size: one write per block, not per line.
constexpr size_t kBlockBytes = 16384;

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
  if (entry.uncompressed_size == 0) return static_cast<int64_t>(std::floor(entry.ratio * 100 + 0.5));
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
std::string percentage_text(const CatalogueEntry& entry) {
  std::string text = right_aligned(std::to_string(rounded_percentage(entry)), 3);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

struct DateTimeText {
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM
};

DateTimeText date_time_text(uint32_t date_time) {
  const uint32_t date = date_time >> 16;
  const uint32_t time = date_time & 0xFFFF;
  const auto field = [](uint32_t value) { return two_digit_text(static_cast<uint16_t>(value)); };
  const uint32_t year = 1980 + (date >> 9);
  return {field((date >> 5) & 15) + "-" + field(date & 31) + "-" + field(year % 100),
          field(time >> 11) + ":" + field((time >> 5) & 63)};
}

struct ArchiveTexts {
  std::string file_name;
  std::string label;
};

void append_spaced(std::string& line, const CatalogueEntry& entry, const ArchiveTexts& archive) {
  const DateTimeText when = date_time_text(entry.date_time);
  line += left_aligned(entry.name, 13, 1);
  line += left_aligned(archive.file_name, 13, 1);
  line += left_aligned(archive.label, 12, 1);
  line += std::to_string(entry.method);
  line += ' ';
  line += right_aligned(comma_text(entry.uncompressed_size), 10);
  line += ' ';
  line += right_aligned(comma_text(entry.stored_length), 10);
  line += ' ';
  line += percentage_text(entry) + "% " + when.date + " " + when.time + " " + hex_text(entry.crc);
}

void append_delimited(std::string& line, const CatalogueEntry& entry,
                      const ArchiveTexts& archive) {
  const DateTimeText when = date_time_text(entry.date_time);
  line += entry.name.view();
  line += "," + archive.file_name + "," + archive.label + ",";
  line += std::to_string(entry.method) + ",";
  line += std::to_string(entry.uncompressed_size) + "," + std::to_string(entry.stored_length) + ",";
  line += percentage_text(entry) + "%," + when.date + "," + when.time + "," + hex_text(entry.crc);
}

}  // namespace

void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma) {
  const ArchiveTexts archive{archive_file_name(archive_name), volume_label(host.fs)};
  std::string block;
  for (int number = 1; number <= catalogue.count; ++number) {
    if (comma) {
      append_delimited(block, catalogue[number], archive);
    } else {
      append_spaced(block, catalogue[number], archive);
    }
    block += kLineEnd;
    if (block.size() >= kBlockBytes) {
      host.out.write(block);
      block.clear();
    }
  }
  host.out.write(block);
}

}  // namespace korvelin
