/*
 * Converts host times and volume names to packed DOS fields and code page 437 text. Packing clamps
 * a year outside 1980 to 2107, while unpacking rejects fields that form no real time. No state is
 * shared between calls.
 */
#include "host/dos_values.h"

#include "host/cp437.h"
#include "host/dos.h"

namespace korvelin {

namespace {

constexpr size_t kLabelLimit = 11;
constexpr size_t kLabelNameLimit = 8;

// The month must be 1 to 12, since it indexes the table; unpack_date_time checks that before
// calling.
int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

uint32_t pack_date_time(const LocalTime& time) {
  // Seven bits hold the year offset, 0 to 127. The other fields are not checked, so one out of
  // range would spill into its neighbour.
  if (time.year < 1980) return pack_date_time({1980, 1, 1, 0, 0, 0});
  if (time.year > 2107) return pack_date_time({2107, 12, 31, 23, 59, 58});
  const uint32_t date = (static_cast<uint32_t>(time.year - 1980) << 9) |
                        (static_cast<uint32_t>(time.month) << 5) | static_cast<uint32_t>(time.day);
  const uint32_t clock = (static_cast<uint32_t>(time.hour) << 11) |
                         (static_cast<uint32_t>(time.minute) << 5) |
                         static_cast<uint32_t>(time.second / 2);
  return (date << 16) | clock;
}

std::optional<LocalTime> unpack_date_time(uint32_t date_time) {
  const uint32_t date = date_time >> 16;
  const uint32_t clock = date_time & 0xFFFF;
  LocalTime time;
  time.year = static_cast<int>(1980 + (date >> 9));
  time.month = static_cast<int>((date >> 5) & 15);
  time.day = static_cast<int>(date & 31);
  time.hour = static_cast<int>(clock >> 11);
  time.minute = static_cast<int>((clock >> 5) & 63);
  time.second = static_cast<int>((clock & 31) * 2);
  if (time.month < 1 || time.month > 12 || time.day < 1) return std::nullopt;
  if (time.day > days_in_month(time.year, time.month)) return std::nullopt;
  // Five bits of halved seconds reach 31, so stored values 30 and 31 give 60 and 62 and are
  // refused here.
  if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
  return time;
}

std::optional<std::string> volume_label(std::string_view host_text) {
  std::string label;
  // The loop ends early only if take_utf8 shortens host_text, even when it yields no character.
  while (!host_text.empty() && label.size() < kLabelLimit) {
    const std::optional<char32_t> character = take_utf8(host_text);
    const std::optional<uint8_t> byte = character ? cp437_byte(*character) : std::nullopt;
    // Bytes below 32 become '_' too, so no control code enters a label.
    char c = (byte && *byte >= 32) ? static_cast<char>(*byte) : '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    label += c;
  }
  if (label.empty()) return std::nullopt;
  return label;
}

// Counts bytes, which are characters in code page 437.
std::string label_entry_name(std::string_view label) {
  if (label.size() <= kLabelNameLimit) return std::string(label);
  return std::string(label.substr(0, kLabelNameLimit)) + "." +
         std::string(label.substr(kLabelNameLimit));
}

}  // namespace korvelin
