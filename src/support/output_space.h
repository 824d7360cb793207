#pragma once
// The room check made before every output file, with the diskette swap on A: and B:.

#include <cstdint>
#include <string_view>

#include "support/host_services.h"

namespace korvelin {

/// True for the diskette drives A: and B:, where the check waits for another diskette.
[[nodiscard]] bool is_diskette_drive(std::string_view drive_text);

/// True when drive `drive_text` ("C:") has at least `space_needed` bytes free. On A: and B: waits
/// for a diskette with room instead of answering false.
[[nodiscard]] bool check_output_space(Host& host, std::string_view drive_text,
                                      int32_t space_needed);

}  // namespace korvelin
