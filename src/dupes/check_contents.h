#pragma once
// Whether a file that agrees with a member in size, date and time also holds the member's bytes,
// told by the check word the member's header carries.

#include <optional>
#include <string_view>

#include "arc/catalogue.h"
#include "host/dos.h"
#include "host/file_system.h"

namespace korvelin {

/// Reads the file `found` at `path` through a fixed block and compares its check word with the
/// member's. Returns the remark on why it is no duplicate, or an empty text when it is one.
/// `id` is the identity of the file it opened, and stays empty when it opened none.
[[nodiscard]] std::string_view contents_remark(FileSystem& fs, const CatalogueEntry& entry,
                                               const DirEntry& found, std::string_view path,
                                               std::optional<FileId>& id);

}  // namespace korvelin
