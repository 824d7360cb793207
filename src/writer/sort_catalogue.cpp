/*
 * Sorts part of the catalogue by repeating passes at one gap until nothing moves, then halving the
 * gap; four entries use gaps 2 and 1.
 */
#include "writer/sort_catalogue.h"

#include <utility>

namespace korvelin {

namespace {

int32_t key_of(const CatalogueEntry& entry, SortKey key) {
  return key == SortKey::stored_length ? entry.stored_length : entry.header_offset;
}

// One pass over the range at `gap`; true when it exchanged anything.
bool exchange_pass(Catalogue& catalogue, bool ascending, int first, int last, int gap,
                   SortKey key) {
  bool exchanged = false;
  for (int i = first; i <= last - gap; ++i) {
    const int32_t here = key_of(catalogue[i], key);
    const int32_t there = key_of(catalogue[i + gap], key);
    // Strict comparisons leave equal keys where they are; exchanging them would keep the passes at
    // a gap from ever ending.
    if (ascending ? here > there : here < there) {
      std::swap(catalogue[i], catalogue[i + gap]);
      exchanged = true;
    }
  }
  return exchanged;
}

}  // namespace

void sort_catalogue(Catalogue& catalogue, bool ascending, int first, int last, SortKey key) {
  int gap = (last - first + 1) / 2;
  do {
    while (exchange_pass(catalogue, ascending, first, last, gap, key)) {
    }
    // Ending at 0 also covers a range of one entry, whose gap starts there.
    gap /= 2;
  } while (gap != 0);
}

}  // namespace korvelin
