/*
 * Collects text in a pending buffer and hands it to the console; every sending path except
 * flush_quietly turns a failed write into an exception that ends the run.
 */
#include "support/text_stream.h"

#include "support/run_end.h"

namespace korvelin {

void TextStream::write(std::string_view text) {
  pending_.append(text);
  // Empty text leaves the flag as it was, and back() needs at least one character.
  if (!text.empty()) line_open_ = text.back() != '\n';
  if (pending_.size() >= kStreamBufferBytes) return flush();
  // Whoever watches a terminal sees each line as it is done.
  if (text.find('\n') != std::string_view::npos && console_.out_is_terminal()) flush();
}

namespace {

void check_out(int failure) {
  if (failure == kReaderGone) throw ReaderGone{};
  if (failure != 0) io_failure(failure, "writing to standard output");
}

}  // namespace

void TextStream::bell() {
  flush();
  line_open_ = true;
  check_out(console_.write_bell());
}

void TextStream::flush() {
  check_out(flush_quietly());
}

int TextStream::flush_quietly() {
  if (pending_.empty()) return 0;
  const int failure = console_.write_out(pending_);
  // Cleared even after a failure, so a later flush while the run is ending does not send the same
  // text again.
  pending_.clear();
  return failure;
}

}  // namespace korvelin
