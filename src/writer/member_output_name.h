#pragma once
// The name of a member's own archive in individual mode: the stem of the member name (through
// its first dot), the byte 0xE0 ("α" in code page 437) and a number that counts a run of
// neighbouring members with the same stem.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelin {

/// The byte between stem and number.
inline constexpr char kAlpha = '\xE0';

/// The text of `name` up to and including its first dot; empty when it has none.
[[nodiscard]] std::string_view name_stem(std::string_view name);

/// Sets `output_name` for member `name`, followed in the catalogue by `next_name` (empty for the
/// last member), and advances or resets `name_counter` (1 at the start of a call).
void member_output_name(std::string_view name, std::string_view next_name, std::string& output_name,
                        uint16_t& name_counter);

}  // namespace korvelin
