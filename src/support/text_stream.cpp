#include "support/text_stream.h"

#include "support/run_end.h"

namespace korvelin {

void TextStream::write(std::string_view text) {
  pending_.append(text);
  if (!text.empty()) line_open_ = text.back() != '\n';
  if (text.find('\n') != std::string_view::npos) flush();
}

void TextStream::flush() {
  const int failure = flush_quietly();
  if (failure != 0) io_failure(failure, "writing to standard output");
}

int TextStream::flush_quietly() {
  if (pending_.empty()) return 0;
  const int failure = console_.write_out(pending_);
  pending_.clear();
  return failure;
}

}  // namespace korvelin
