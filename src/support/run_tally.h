#pragma once
// What a run did, summed over its archives: the summary record and the --summary line say it.

#include <cstdint>
#include <string>

#include "support/record.h"

namespace korvelin {

struct RunTally {
  int64_t archives = 0;          ///< archives found and taken in hand, passed over ones included
  int64_t passed_over = 0;       ///< archives that could not be taken, under --keep-going
  int64_t files_deleted = 0;     ///< /DD: files erased
  int64_t bytes_deleted = 0;     ///< /DD: their sizes
  int64_t members_removed = 0;   ///< /DA: members left out of rewritten or erased archives
  int64_t archives_deleted = 0;  ///< /DA: archives erased, every member matched
  int64_t outputs = 0;           ///< /P, /I: archives written
  int64_t output_bytes = 0;      ///< their sizes
  int64_t trimmed_bytes = 0;     ///< /A: bytes cut after end markers
};

/// The record that ends every run that is not a listing. Under /T (`test`) the figures are what
/// the run would have done.
[[nodiscard]] Record summary_record(const RunTally& tally, bool test);

/// The figures of the summary record that are not zero, as one line for the user:
/// "3 archives; 8 files deleted (170,496 bytes); 1 passed over".
[[nodiscard]] std::string summary_text(const RunTally& tally, bool test);

}  // namespace korvelin
