#pragma once

#include <string>
#include <string_view>

#include "arc/catalogue.h"
#include "support/host_services.h"

namespace korvelin {

/// Writes one line per member, space-formatted or, with `comma`, comma-delimited. `label` is the
/// current drive's volume label as the lines show it: empty until the first listing of a run
/// finds it, then kept, since a listing run changes no drive.
void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma, std::string& label);
/// The same, finding the label anew.
void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma);

}  // namespace korvelin
