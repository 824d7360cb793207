#pragma once
// Opening archives for reading and creating new ones; every failure is fatal.

#include <memory>
#include <string_view>

#include "host/file.h"
#include "support/host_services.h"

namespace korvelin {

/// Ends the run with "Error -- cannot open output file " and `name`.
[[noreturn]] void refuse_output_file(Host& host, std::string_view name);

/// What a run does with its archive: reads it alone, or changes it (the trim, the rewrite). An
/// archive that the process may read but not write is read by every run that does not change it.
enum class ArchiveUse { read, change };

/// Opens an existing archive at position 0, for reading only or, to change it, for reading and
/// writing, or ends the run.
[[nodiscard]] std::unique_ptr<File> open_input_file(Host& host, std::string_view name,
                                                    ArchiveUse use);
/// Creates an archive as a new file for reading and writing, or ends the run. A regular file that
/// stood at the name is removed, never written into: the caller holds the directory's lock.
[[nodiscard]] std::unique_ptr<File> open_output_file(Host& host, std::string_view name,
                                                     NewFile access);

}  // namespace korvelin
