#pragma once
// The program's opens of existing host files, by a name of an open folder.

#include <memory>
#include <optional>
#include <string>

#include "host/file.h"
#include "host/posix/host_calls.h"
#include "host/posix/open_rules.h"

namespace korvelin {

/// Opens the regular file `name` of `directory` (through a link whose owner is trusted, see
/// walk_trusted; `refused` says why another was not followed) with `access`, without blocking
/// and without opening anything else: `info` is what the host told of it just before. Refuses
/// every other kind of entry and a file of 2 GiB or more, and for reading and writing a file
/// whose owner write bit is clear (also for root).
[[nodiscard]] int open_host_file(const DirectoryHandle& directory, const std::string& name,
                                 const HostInfo& info, FileAccess access,
                                 std::unique_ptr<File>& file,
                                 std::optional<LinkRefusal>* refused = nullptr);

/// Opens `name` of `directory` as open_host_file does, when the directory's listing shows an
/// entry there: `listed_regular` when it showed a regular file (then, in a folder that only its
/// owner may change, the open looks only at what it opened). Answers ELOOP, having opened
/// nothing, when it is a symbolic link now.
[[nodiscard]] int open_listed_file(const DirectoryHandle& directory, const std::string& name,
                                   FileAccess access, bool listed_regular,
                                   std::unique_ptr<File>& file);
/// The same, in a folder held by the read-ahead.
[[nodiscard]] int open_listed_file(const SharedFolder& folder, const std::string& name,
                                   FileAccess access, bool listed_regular,
                                   std::unique_ptr<File>& file);

}  // namespace korvelin
