#pragma once
// Host values in their DOS form: packed dates and times, 32-bit sizes,
// volume labels.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/dos.h"

namespace korvelin {

/// A broken-down local time: year (e.g. 1989), month 1-12, day 1-31, hour, minute, second.
struct LocalTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// The packed DOS date (high 16 bits) and time (low 16 bits), seconds halved; a time before 1980
/// packs as 1980-01-01 00:00:00, one after 2107 as 2107-12-31 23:59:58.
[[nodiscard]] uint32_t pack_date_time(const LocalTime& time);

/// The local time that a packed date and time stand for; nullopt when its fields form no real
/// date and time (month 0 or 13, 30 February, hour 24, second 60 and the like).
[[nodiscard]] std::optional<LocalTime> unpack_date_time(uint32_t date_time);

/// A host size or byte count as DOS sees it: 2,147,483,647 when it is that much or more.
template <std::integral Count>
[[nodiscard]] constexpr int32_t cap_dos_size(Count bytes) {
  return std::cmp_greater(bytes, kMaxDosSize) ? kMaxDosSize : static_cast<int32_t>(bytes);
}

/// A volume label from host text (UTF-8): in code page 437, a to z upper-cased, cut to 11
/// characters; a character that code page 437 lacks becomes '_'. nullopt when empty.
[[nodiscard]] std::optional<std::string> volume_label(std::string_view host_text);

/// The name a search reports for a label: a dot after the 8th character of a longer one.
[[nodiscard]] std::string label_entry_name(std::string_view label);

}  // namespace korvelin
