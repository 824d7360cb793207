#pragma once

#include <string_view>

#include "arc/catalogue.h"
#include "support/host_services.h"
#include "support/open_file.h"

namespace korvelin {

/// Reads the member headers of `archive_name` into `catalogue` and, with `trim`, cuts the bytes
/// after the end marker (only reports them with `test`). Ends the run on a file that is no ARC.
/// The archive is opened for `use`: a cut needs ArchiveUse::change.
void scan_archive(Host& host, Catalogue& catalogue, std::string_view archive_name, bool trim,
                  bool test, ArchiveUse use);

}  // namespace korvelin
