#pragma once

#include "arc/catalogue.h"

namespace korvelin {

/// The two keys the catalogue is sorted by.
enum class SortKey { stored_length = 1, header_offset = 2 };

/// Sorts entries `first` to `last` in place by `key` with a diminishing-gap exchange sort. It is
/// not stable: the order it leaves equal keys in decides which of them the partition plan
/// places first, so the exact sequence of exchanges matters.
void sort_catalogue(Catalogue& catalogue, bool ascending, int first, int last, SortKey key);

}  // namespace korvelin
