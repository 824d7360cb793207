#include "writer/copy_member.h"

#include <algorithm>
#include <array>

#include "host/dos.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

int32_t add_wrapping(int32_t total, int32_t amount) {
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

// Moves the bytes through the buffer; without an output it only reads them.
void copy_through_buffer(File& input, File* output, int64_t position, int64_t length) {
  std::array<uint8_t, kCopyBlock> buffer;
  while (length > 0) {
    const size_t block = static_cast<size_t>(std::min(length, kCopyBlock));
    size_t got = 0;
    check_io(input.read_at(position, std::span(buffer.data(), block), got), kCopyingMember);
    // A test run reads what a real run would copy, and creates nothing: a member cut short is
    // the archive's own damage, as a real run finds before it starts.
    if (got < block && output == nullptr) refuse_damaged_archive(kCopyingMember);
    if (got < block) io_failure(kShortRead, kCopyingMember);
    if (output != nullptr) check_io(output->write(std::span(buffer.data(), block)), kCopyingMember);
    position += static_cast<int64_t>(block);
    length -= static_cast<int64_t>(block);
  }
}

// True when the kernel moved the bytes; false when this pair of files needs the buffer.
bool copy_in_kernel(File& input, File& output, int64_t position, int64_t length) {
  int64_t copied = 0;
  const int result = output.copy_from(input, position, length, copied);
  if (result == kCopyUnsupported) return false;
  check_io(result, kCopyingMember);
  if (copied < length) io_failure(kShortRead, kCopyingMember);
  return true;
}

}  // namespace

void copy_member(File& input, File* output, CatalogueEntry entry, int32_t& total_bytes) {
  total_bytes = add_wrapping(total_bytes, entry.stored_length);
  // A damaged header can give a negative length: such a member has no bytes to copy.
  copy_bytes(input, output, entry.header_offset, std::max<int64_t>(entry.stored_length, 0));
}

void copy_bytes(File& input, File* output, int64_t position, int64_t length) {
  if (length == 0) return;
  if (output != nullptr && copy_in_kernel(input, *output, position, length)) return;
  copy_through_buffer(input, output, position, length);
}

}  // namespace korvelin
