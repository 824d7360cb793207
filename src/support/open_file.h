#pragma once
// Opening archives for reading and creating new ones; every failure is fatal.

#include <memory>
#include <string_view>

#include "host/file.h"
#include "support/host_services.h"

namespace korvelin {

/// Opens an existing archive for reading and writing at position 0, or ends the run.
[[nodiscard]] std::unique_ptr<File> open_input_file(Host& host, std::string_view name);
/// Creates (or empties) an archive for reading and writing, or ends the run.
[[nodiscard]] std::unique_ptr<File> open_output_file(Host& host, std::string_view name);

}  // namespace korvelin
