/*
 * Assigns archive members to numbered outputs by filling one output at a time from the sorted
 * catalogue. A first entry above the limit raises that limit before anything is placed, and the
 * caller sees the new value through the reference. The marks must be zero on entry, since a
 * nonzero mark counts as already placed.
 */
#include "writer/plan_partitions.h"

#include <string>

#include "support/comma_text_wide.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

void raise_to_largest(Host& host, int32_t largest, int64_t& partition_size) {
  TextStream& out = host.out;
  out.end_line();
  out.bell();
  out.line("Largest ARC file is greater than specified output file size.");
  out.line("Setting output file size to largest ARC file size: " + comma_text(largest));
  out.end_line();
  // Widened before the addition, as 2147483647 + 2 does not fit in 32 bits.
  partition_size = int64_t{largest} + 2;
}

// Fills output `group` with every unplaced member that still fits, largest first; answers the
// bytes it took.
int64_t fill_group(Catalogue& catalogue, uint16_t group, int64_t partition_size, int& placed) {
  int64_t group_total = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    CatalogueEntry& entry = catalogue[number];
    // A member that does not fit is passed over, not the end of the group: with 300 taken of 400,
    // 200 and 150 wait but 100 goes in.
    if (entry.mark != 0 || group_total + entry.stored_length > partition_size) continue;
    group_total += entry.stored_length;
    entry.mark = group;
    ++placed;
  }
  return group_total;
}

void report_plan(Host& host, int files, int64_t grand_total, int64_t partition_size) {
  TextStream& out = host.out;
  out.end_line();
  out.line("Number of new ARC files will be " + std::to_string(files) + ", totalling " +
           comma_text_wide(grand_total) + " bytes,");
  out.line("with a maximum file size of " + comma_text_wide(partition_size) + " bytes.");
  out.end_line();
}

}  // namespace

void plan_partitions(Host& host, Catalogue& catalogue, int64_t& partition_size) {
  if (catalogue.count >= 1 && catalogue[1].stored_length > partition_size) {
    raise_to_largest(host, catalogue[1].stored_length, partition_size);
  }
  uint16_t group = 1;
  int placed = 0;
  int64_t grand_total = 0;
  // Ends because an empty group accepts the first unplaced member, so each round places at least
  // one.
  while (placed < catalogue.count) {
    grand_total += fill_group(catalogue, group, partition_size, placed);
    ++group;
  }
  // The group number has already moved past the last output; with no members it is still 1, giving
  // 0 files.
  report_plan(host, group - 1, grand_total, partition_size);
}

}  // namespace korvelin
