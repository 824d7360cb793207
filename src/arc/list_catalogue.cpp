#include "arc/list_catalogue.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_path.h"
#include "support/fixed_text.h"
#include "support/notes.h"
#include "support/number_text.h"

namespace korvelin {

// The first volume-label entry at the current drive's root; none when the search finds none or
// fails.
std::string listing_label(FileSystem& fs) {
  std::vector<DirEntry> found;
  const std::string root_pattern = std::string(1, fs.current_drive()) + ":\\*.*";
  if (fs.search(root_pattern, kAttrVolumeLabel, found) != 0) return std::string(kNoLabel);
  for (const DirEntry& entry : found) {
    if ((entry.attributes & kAttrVolumeLabel) != 0) return std::string(cut(entry.name, kNameLimit));
  }
  return std::string(kNoLabel);
}

namespace {

// The archive's file name without its directory: name cut to 8, extension (dot included) to 4.
FixedText<12> archive_file_name(std::string_view archive_name) {
  const PathParts parts = path_parts(archive_name);
  FixedText<12> name(cut(parts.name, 8));
  name.append(cut(parts.extension, 4));
  return name;
}

// floor(numerator / denominator) for a positive denominator.
int64_t floor_div(int64_t numerator, int64_t denominator) {
  const int64_t quotient = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

// One listing line, put together in place: no text of it is built as a string of its own.
class Line {
 public:
  void add(std::string_view text) { add_at_most<SIZE_MAX>(text); }
  template <size_t M>
  void add(const FixedText<M>& text) {
    add_at_most<M>(text.view());
  }
  void add(char c) { *end_++ = c; }
  // `text` followed by spaces up to `width` columns, but at least one.
  template <typename Text>
  void add_padded(const Text& text, size_t width) {
    add(text);
    const size_t size = std::string_view(text).size();
    spaces(size < width ? width - size : 1);
  }
  // Comma text right-aligned in `width` columns.
  void add_comma_right(int32_t value, size_t width) {
    char room[kNumberTextRoom];
    const char* end = put_comma_text(room, value);
    const auto size = static_cast<size_t>(end - room);
    if (size < width) spaces(width - size);
    add_at_most<kNumberTextRoom>(std::string_view(room, size));
  }
  void add_decimal(int64_t value) { end_ = put_decimal(end_, value); }
  void add_two_digits(uint32_t value) {
    end_ = put_two_digit_text(end_, static_cast<uint16_t>(value));
  }
  void add_hex(uint16_t value) { end_ = put_hex_text(end_, value); }
  [[nodiscard]] std::string_view view() const { return {bytes_.data(), size()}; }

 private:
  // `text`, of at most `Most` bytes.
  template <size_t Most>
  void add_at_most(std::string_view text) {
    copy_short<Most>(end_, text.data(), text.size());
    end_ += text.size();
  }
  void spaces(size_t count) {
    std::memset(end_, ' ', count);
    end_ += count;
  }
  [[nodiscard]] size_t size() const { return static_cast<size_t>(end_ - bytes_.data()); }

  // The longest line: three names of at most 13 columns, two numbers of at most 13, a
  // percentage of at most 20 digits and a sign, the date and time, the CRC and the line end.
  std::array<char, 192> bytes_;
  char* end_ = bytes_.data();
};

// Right-aligned in three columns, but never with a leading space before two digits or more:
// " 5", "41", "390".
void add_percentage(Line& line, const CatalogueEntry& entry) {
  const int64_t percentage = listing_percentage(entry);
  if (percentage >= 0 && percentage < 10) line.add(' ');
  line.add_decimal(percentage);
}

// MM-DD-YY, then `separator`, then HH:MM. The seconds are not shown.
void add_date_time(Line& line, uint32_t date_time, char separator) {
  const uint32_t date = date_time >> 16;
  const uint32_t time = date_time & 0xFFFF;
  line.add_two_digits((date >> 5) & 15);
  line.add('-');
  line.add_two_digits(date & 31);
  line.add('-');
  line.add_two_digits((1980 + (date >> 9)) % 100);
  line.add(separator);
  line.add_two_digits(time >> 11);
  line.add(':');
  line.add_two_digits((time >> 5) & 63);
}

struct ArchiveTexts {
  FixedText<12> file_name;
  std::string_view label;
};

void add_spaced(Line& line, const CatalogueEntry& entry, const ArchiveTexts& archive) {
  line.add_padded(entry.name, 13);
  line.add_padded(archive.file_name, 13);
  line.add_padded(archive.label, 12);
  line.add_decimal(entry.method);
  line.add(' ');
  line.add_comma_right(entry.uncompressed_size, 10);
  line.add(' ');
  line.add_comma_right(entry.stored_length, 10);
  line.add(' ');
  add_percentage(line, entry);
  line.add("% ");
  add_date_time(line, entry.date_time, ' ');
  line.add(' ');
  line.add_hex(entry.crc);
}

void add_delimited(Line& line, const CatalogueEntry& entry, const ArchiveTexts& archive) {
  line.add(entry.name);
  line.add(',');
  line.add(archive.file_name);
  line.add(',');
  line.add(archive.label);
  line.add(',');
  line.add_decimal(entry.method);
  line.add(',');
  line.add_decimal(entry.uncompressed_size);
  line.add(',');
  line.add_decimal(entry.stored_length);
  line.add(',');
  add_percentage(line, entry);
  line.add("%,");
  add_date_time(line, entry.date_time, ',');
  line.add(',');
  line.add_hex(entry.crc);
}

}  // namespace

// The scan found its header, so its start lies in the file.
bool member_cut_short(const Catalogue& catalogue, const CatalogueEntry& entry) {
  return member_end(entry) > catalogue.file_size;
}

// The listing shows a member whose data the file does not hold in full as any other; the note
// tells the user that it is cut short.
void note_cut_members(Host& host, const Catalogue& catalogue, std::string_view archive_name) {
  for (int number = 1; number <= catalogue.count; ++number) {
    const CatalogueEntry& entry = catalogue[number];
    if (!member_cut_short(catalogue, entry)) continue;
    write_note(host, note_text(archive_name) + ": member " + note_text(entry.name.view()) +
                         " runs past the end of the file");
  }
}

// Worked out from the two sizes in integers, so that a ratio like 0.405 (not exact in binary)
// still rounds to 41; an entry without an uncompressed size falls back on its ratio.
int64_t listing_percentage(const CatalogueEntry& entry) {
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

void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma, std::string& label) {
  if (label.empty()) label = listing_label(host.fs);
  const ArchiveTexts archive{archive_file_name(archive_name), label};
  for (int number = 1; number <= catalogue.count; ++number) {
    Line line;
    if (comma) {
      add_delimited(line, catalogue[number], archive);
    } else {
      add_spaced(line, catalogue[number], archive);
    }
    line.add(kLineEnd);
    host.out.write(line.view());  // the stream sends each line as it ends
  }
  note_cut_members(host, catalogue, archive_name);
}

void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma) {
  std::string label;
  list_catalogue(host, catalogue, archive_name, comma, label);
}

}  // namespace korvelin
