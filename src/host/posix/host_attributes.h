#pragma once
// The DOS attributes and directory entry of a host entry.

#include <cstdint>
#include <string_view>

#include "host/dos.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// The attribute byte of a host entry: directory 16, a link to a directory and anything that is
/// neither file nor directory system 4, every regular file archive 32, read-only 1 when the
/// owner's write bit is clear, hidden 2 when the host name begins with a dot.
[[nodiscard]] uint8_t dos_attributes(const HostInfo& info, std::string_view host_name);

/// The entry a search reports for a host entry under the DOS name `dos_name`.
[[nodiscard]] DirEntry dos_entry(const HostInfo& info, std::string_view host_name,
                                 std::string_view dos_name);

}  // namespace korvelin
