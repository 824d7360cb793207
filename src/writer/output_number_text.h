#pragma once

#include <cstdint>
#include <string>

#include "support/host_services.h"

namespace korvelin {

/// `value` in decimal, zero-padded to exactly `width` digits; a longer text ends the run with
/// "Error -- too many output files".
[[nodiscard]] std::string output_number_text(Host& host, int32_t value, uint8_t width);

}  // namespace korvelin
