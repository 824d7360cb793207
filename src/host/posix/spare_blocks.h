#pragma once
// The blocks that hold files' starts, kept between the opens of one thread.

#include <cstdint>
#include <vector>

namespace korvelin {

/// An empty block with room for a file's first kFirstBlockBytes: one that a closed file gave back,
/// or a new one.
[[nodiscard]] std::vector<uint8_t> take_spare_block();
/// Keeps `block` for the next take_spare_block of this thread, when there is room made for it;
/// never allocates.
void give_back_block(std::vector<uint8_t>& block);

}  // namespace korvelin
