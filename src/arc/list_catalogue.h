#pragma once

#include <string_view>

#include "arc/catalogue.h"
#include "support/host_services.h"

namespace korvelin {

/// Writes one line per member, space-formatted or, with `comma`, comma-delimited.
void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma);

}  // namespace korvelin
