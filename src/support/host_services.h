#pragma once
// What every job is given to reach outside the process.

#include "host/console.h"
#include "host/file_system.h"
#include "support/progress.h"
#include "support/run_tally.h"
#include "support/text_stream.h"

namespace korvelin {

/// The host services and the output stream of one run. The main stream and the support stream
/// share `out`, so their texts reach standard output in the order written.
struct Host {
  FileSystem& fs;
  Console& console;
  TextStream& out;
  RunTally& tally;  ///< what the run did so far, for its summary
  Progress& progress;
};

}  // namespace korvelin
