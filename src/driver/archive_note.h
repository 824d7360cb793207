#pragma once
// The note on standard error that names an archive the run could not take.

#include <string_view>

#include "support/host_services.h"

namespace korvelin {

/// Writes "korvelin: while reading " and the archive's DOS path, then its host path in brackets,
/// as one UTF-8 line on standard error.
void note_archive(Host& host, std::string_view archive_path);

}  // namespace korvelin
