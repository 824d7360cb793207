#pragma once
// The catalogue as JSON Lines, for Linux tools: one object per member on standard output.

#include <string_view>

#include "arc/catalogue.h"
#include "support/host_services.h"

namespace korvelin {

/// The archive that the rows of one listing name.
struct JsonArchive {
  std::string_view dos_path;   ///< the archive path, code page 437
  std::string_view host_path;  ///< the host path it names, as bytes
  std::string_view label;      ///< the volume label as the listing shows it (kNoLabel for none)
};

/// Hands the form one record per member, in catalogue order, each ended by LF: the archive, its
/// host path and label (null for none), then the member's name, method, size, compressed and
/// stored sizes, ratio, local ISO 8601 date and time (null when not real), packed date and
/// time, CRC as four upper-case hex digits and header offset, and `"cut_short":true` last for a
/// member that the file does not hold in full (told on standard error too).
void list_catalogue_json(Host& host, const Catalogue& catalogue, const JsonArchive& archive);

}  // namespace korvelin
