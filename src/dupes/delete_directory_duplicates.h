#pragma once

#include <string_view>

#include "arc/catalogue.h"
#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// The /DD job: erases the files of the comparison directory that duplicate members.
void delete_directory_duplicates(Host& host, const OptionSet& options, const Catalogue& catalogue,
                                 std::string_view archive_path);

}  // namespace korvelin
