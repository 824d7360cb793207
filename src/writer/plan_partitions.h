#pragma once

#include <cstdint>

#include "arc/catalogue.h"
#include "support/host_services.h"

namespace korvelin {

/// Stores in each member's mark the number of the output that is to hold it: first fit, one
/// output at a time, over a catalogue sorted largest first. Raises `partition_size` to the
/// largest member's size + 2 when that member would fit nowhere, and reports the plan. Sizes
/// and sums are 64-bit, so no stored length can wrap and leave a member unplaced.
void plan_partitions(Host& host, Catalogue& catalogue, int64_t& partition_size);

}  // namespace korvelin
