/*
 * Years out of range are clamped and characters that do not fit are replaced, so odd host values
 * still give a DOS form. The functions share no state; a label cut by volume_label leaves
 * label_entry_name at most three characters after the dot.
 */
#include "host/dos_values.h"

#include "host/cp437.h"
#include "host/dos.h"

namespace korvelin {

namespace {

constexpr size_t kLabelLimit = 11;
constexpr size_t kLabelNameLimit = 8;

}  // namespace

uint32_t pack_date_time(const LocalTime& time) {
  if (time.year < 1980) return pack_date_time({1980, 1, 1, 0, 0, 0});
  // The year offset has seven bits: 2107 gives 127, while 2108 would give 128, shift out of the
  // result and read as 1980.
  if (time.year > 2107) return pack_date_time({2107, 12, 31, 23, 59, 58});
  const uint32_t date = (static_cast<uint32_t>(time.year - 1980) << 9) |
                        (static_cast<uint32_t>(time.month) << 5) | static_cast<uint32_t>(time.day);
  const uint32_t clock = (static_cast<uint32_t>(time.hour) << 11) |
                         (static_cast<uint32_t>(time.minute) << 5) |
                         static_cast<uint32_t>(time.second / 2);
  return (date << 16) | clock;
}

std::optional<std::string> volume_label(std::string_view host_text) {
  std::string label;
  while (!host_text.empty() && label.size() < kLabelLimit) {
    const std::optional<char32_t> character = take_utf8(host_text);
    const std::optional<uint8_t> byte = character ? cp437_byte(*character) : std::nullopt;
    // Control codes below 32 become '_' too, so each character taken adds exactly one byte towards
    // the limit.
    char c = (byte && *byte >= 32) ? static_cast<char>(*byte) : '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    label += c;
  }
  if (label.empty()) return std::nullopt;
  return label;
}

std::string label_entry_name(std::string_view label) {
  if (label.size() <= kLabelNameLimit) return std::string(label);
  return std::string(label.substr(0, kLabelNameLimit)) + "." +
         std::string(label.substr(kLabelNameLimit));
}

}  // namespace korvelin
