#pragma once

#include <cstdint>
#include <string_view>

#include "arc/catalogue.h"
#include "host/file.h"

namespace korvelin {

/// Size of the copy buffer: members move through it in blocks of at most this many bytes
/// where the kernel cannot copy between the two files, and under /T.
inline constexpr int64_t kCopyBlock = 16384;
/// What the report of a failed copy says the program was doing.
inline constexpr std::string_view kCopyingMember = "copying an archive member";

/// Copies the member's header and stored bytes, as they stand, from `input` to the end of
/// `output` (nullptr under /T: the member is still read in full) and adds its stored length to
/// `total_bytes`. An archive that ends inside the member, or a failing read or write, ends the
/// run as an input/output failure.
void copy_member(File& input, File* output, CatalogueEntry entry, int32_t& total_bytes);

/// Copies `length` bytes of `input` from `position` to the end of `output` (nullptr: they are
/// only read), ending the run as copy_member does.
void copy_bytes(File& input, File* output, int64_t position, int64_t length);

}  // namespace korvelin
