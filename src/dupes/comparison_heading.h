#pragma once
// The comparison directory of both duplicate jobs and the lines that open
// their reports.

#include <string_view>

#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// The directory whose files the members are compared with: the archive's own directory under
/// /S, else the output directory.
[[nodiscard]] std::string_view comparison_directory(const OptionSet& options);

/// Writes "Comparing ARC file " and the archive, " to files in " and the directory, and an
/// empty line.
void write_comparison_heading(Host& host, std::string_view archive_path,
                              std::string_view directory);

}  // namespace korvelin
