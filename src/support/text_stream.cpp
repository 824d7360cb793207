#include "support/text_stream.h"

#include "support/run_end.h"

namespace korvelin {

void TextStream::set_form(const OutputForm& form) {
  form_ = &form;
  if (form.linux_text) console_.use_linux_text();
  // Standard error is sent each line as it ends, so the text needs no room of its own: the rows
  // take it, and a run holds no more than before.
  if (form.records) {
    std::string().swap(pending_);
    data_.reserve(kStreamBufferBytes);
  }
}

void TextStream::write_data(std::string_view data) {
  if (!pending_.empty()) flush();  // text written before goes first
  // Sent before it would outgrow its room, so that the buffer never grows.
  if (data_.size() + data.size() > kStreamBufferBytes) flush();
  data_.append(data);
  if (console_.out_is_terminal()) flush();
}

void TextStream::record(const Record& record) {
  if (form_->write_record == nullptr) return;
  if (!pending_.empty()) flush();  // text written before goes first
  const size_t before = data_.size();
  form_->write_record(data_, record);
  // Sent before the buffer would outgrow its room, so that it never grows.
  if (data_.size() > kStreamBufferBytes) {
    const std::string last = data_.substr(before);
    data_.resize(before);
    flush();
    data_ = last;
  }
  if (data_.size() >= kStreamBufferBytes || console_.out_is_terminal()) flush();
}

void TextStream::write(std::string_view text) {
  if (quiet_) return;
  pending_.append(text);
  if (!text.empty()) line_open_ = text.back() != '\n';
  if (pending_.size() >= kStreamBufferBytes) return flush();
  // Whoever watches a terminal sees each line as it is done; standard error holds nothing back.
  const bool line_seen = form_->records || console_.out_is_terminal();
  if (line_seen && text.find('\n') != std::string_view::npos) flush();
}

namespace {

void check_out(int failure) {
  if (failure == kReaderGone) throw ReaderGone{};
  if (failure != 0) io_failure(failure, "writing to standard output");
}

}  // namespace

void TextStream::bell() {
  if (form_->linux_text) return;
  flush();
  line_open_ = true;
  check_out(console_.write_bell());
}

void TextStream::flush() {
  check_out(flush_quietly());
}

int TextStream::flush_quietly() {
  if (!data_.empty()) {
    const int failure = console_.write_data(data_);
    data_.clear();
    if (failure != 0) return failure;
  }
  if (pending_.empty()) return 0;
  int failure = 0;
  if (form_->records) {
    console_.write_error(pending_);
  } else {
    failure = console_.write_out(pending_);
  }
  pending_.clear();
  return failure;
}

}  // namespace korvelin
