#pragma once

#include <cstdint>
#include <string_view>

#include "arc/catalogue.h"
#include "support/host_services.h"

namespace korvelin {

enum class WriterMode { single, partition, individual };

/// How a writer call ended.
enum class WriterEnd {
  completed,           ///< every output that was due was written
  stopped_for_space,   ///< the space check answered false before an output
};

/// Copies the members whose mark equals the current group into new archives closed by the end
/// marker: one file `output_name` (single), or one per group named from the name base
/// `output_name` (partition), or one per member in the directory `output_name` (individual).
/// A real run first ends as a short read, creating nothing, unless every member is whole.
[[nodiscard]] WriterEnd write_output_archives(Host& host, const Catalogue& catalogue,
                                              uint16_t first_group, int16_t run_number,
                                              std::string_view input_name,
                                              std::string_view output_name, WriterMode mode,
                                              bool test_mode, int32_t& total_bytes,
                                              int32_t space_needed);

}  // namespace korvelin
