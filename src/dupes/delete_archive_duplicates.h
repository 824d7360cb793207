#pragma once

#include <string_view>

#include "arc/catalogue.h"
#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// The /DA job: removes from the archive the members that duplicate files of the comparison
/// directory, rewriting it (or erasing it when every member matches).
void delete_archive_duplicates(Host& host, const OptionSet& options, Catalogue& catalogue,
                               std::string_view archive_path);

}  // namespace korvelin
