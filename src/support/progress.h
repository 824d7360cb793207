#pragma once
// How far the run is, handed to the console's progress line: the driver names each archive, the
// jobs add the bytes they compare or copy. Nothing is handed on while no line was started.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/console.h"

namespace korvelin {

struct Progress {
  bool on = false;  ///< the console's progress line was started
  ProgressFigures figures{};
  std::string archive{};  ///< what figures.archive shows
};

struct Host;

/// The archive now in hand: `done` archives before it, of `total` (-1 when not known).
void progress_archive(Host& host, int64_t done, int64_t total, std::string_view path);

/// `bytes` more compared or copied.
void progress_bytes(Host& host, int64_t bytes);

}  // namespace korvelin
