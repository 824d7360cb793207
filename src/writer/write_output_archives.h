#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "arc/catalogue.h"
#include "arc/plan_trailer_rewrite.h"
#include "support/host_services.h"

namespace korvelin {

enum class WriterMode { single, partition, individual };

/// What one writer call is to write.
struct WriterRequest {
  const Catalogue& catalogue;
  std::string_view input_name;   ///< the archive the members are copied from
  std::string_view output_name;  ///< the archive the new file is to replace, as a full path
                                 ///< (single), the name base (partition) or the directory
                                 ///< (individual)
  WriterMode mode = WriterMode::single;
  bool test_mode = false;    ///< /T: outputs are named and shown, no file is created
  uint16_t first_group = 1;  ///< the mark of the members of the first output
  int16_t run_number = 0;    ///< the number in partition output names
  int32_t space_needed = 0;  ///< the room asked of the drive before each output
  /// Written after the end marker, from the input archive (single mode): the comments kept.
  std::span<const TrailerPiece> trailer{};
};

/// How a writer call ended.
enum class WriterEnd {
  completed,          ///< every output that was due was written
  stopped_for_space,  ///< the space check answered false before an output
};

struct WriterResult {
  WriterEnd end = WriterEnd::completed;
  /// The bytes written over the whole call (single, individual); in partition mode each
  /// output's count is shown and starts again, so 0. End markers count only when written.
  int32_t total_bytes = 0;
  /// Single mode: the new file, still open and under the name it was made with, for the caller
  /// to finish and place (FileSystem::replace) or discard; also when the space check stopped it.
  std::unique_ptr<File> output{};
};

/// Copies the members whose mark equals the current group into new archives closed by the end
/// marker (and, in single mode, the request's trailer): one file (single), or one per group named
/// from the name base (partition), or one per member in the directory (individual). A real run
/// first ends as a short read, creating nothing, unless every member is whole.
[[nodiscard]] WriterResult write_output_archives(Host& host, const WriterRequest& request);

}  // namespace korvelin
