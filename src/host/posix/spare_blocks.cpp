#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/posix/open_rules.h"
#include "host/posix/spare_blocks.h"

namespace korvelin {

namespace {

// The blocks that hold files' starts, given back as the files close, for the next opens of this
// thread: a listing opens one archive after another, and each would take a few kilobytes of the
// heap and give them back. Room for the few kept is made before the first is given back, so that
// a file's close never allocates.
constexpr size_t kSpareBlocks = 4;
thread_local std::vector<std::vector<uint8_t>> spare_blocks;

}  // namespace

std::vector<uint8_t> take_spare_block() {
  if (spare_blocks.empty()) {
    spare_blocks.reserve(kSpareBlocks);
    std::vector<uint8_t> block;
    block.reserve(kFirstBlockBytes);
    return block;
  }
  std::vector<uint8_t> block = std::move(spare_blocks.back());
  spare_blocks.pop_back();
  return block;
}

void give_back_block(std::vector<uint8_t>& block) {
  if (block.capacity() < kFirstBlockBytes || spare_blocks.size() >= spare_blocks.capacity()) {
    return;
  }
  block.clear();
  spare_blocks.push_back(std::move(block));
}

}  // namespace korvelin
