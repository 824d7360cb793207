#pragma once
// Whether a file that agrees with a member in size, date and time also holds the member's bytes:
// a stored member's bytes are compared with the file's, a compressed member's check word with
// the file's.

#include <memory>
#include <optional>
#include <string_view>

#include "arc/catalogue.h"
#include "host/dos.h"
#include "host/file_system.h"

namespace korvelin {

/// The remark on a file whose bytes are not the member's.
inline constexpr std::string_view kContentsDiffer = " -- File contents differ";

/// The archive whose members are compared, opened for reading at the first stored member whose
/// bytes are needed, and kept open for the others.
struct ArchiveSource {
  std::string_view path;
  std::unique_ptr<File> file{};
};

/// Reads the file `found` at `path` through a fixed block and compares it with the member: byte
/// for byte with the member's data in `archive` when the member is stored (method 2), and by its
/// check word in any case. Returns the remark on why it is no duplicate, or an empty text when it
/// is one. `id` is the identity of the file it opened, and stays empty when it opened none. A
/// failure to open or read the archive ends the run.
[[nodiscard]] std::string_view contents_remark(FileSystem& fs, const CatalogueEntry& entry,
                                               const DirEntry& found, std::string_view path,
                                               std::optional<FileId>& id, ArchiveSource& archive);

}  // namespace korvelin
