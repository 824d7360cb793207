#pragma once

#include <cstdint>
#include <string_view>

#include "arc/catalogue.h"
#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// The /I job: writes every member into an archive of its own.
void write_individual_archives(Host& host, const OptionSet& options, Catalogue& catalogue,
                               std::string_view archive_path);

}  // namespace korvelin
