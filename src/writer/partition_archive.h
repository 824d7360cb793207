#pragma once

#include <cstdint>
#include <string_view>

#include "arc/catalogue.h"
#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// The /P job: plans groups of at most the partition size and writes one archive per group.
/// Adds 1 to `run_number`.
void partition_archive(Host& host, const OptionSet& options, Catalogue& catalogue,
                       int16_t& run_number, std::string_view archive_path);

}  // namespace korvelin
