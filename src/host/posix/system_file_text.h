#pragma once
// The text of a small file of the host's own (a setting under /proc, the list of users).

#include <cstddef>
#include <string>

namespace korvelin {

// The first `limit` bytes of the file at `path`, or nothing when it cannot be read. Read with
// plain calls rather than a stream: the program then carries no stream or locale machinery,
// whose code would otherwise be mapped into every run.
std::string system_file_text(const char* path, std::size_t limit);

}  // namespace korvelin
