#include "driver/read_ahead_window.h"

#include <algorithm>
#include <string>

#include "host/dos.h"
#include "support/fixed_text.h"

namespace korvelin {

bool run_may_read_ahead(const OptionSet& o) {
  // The scan trims under /A, also in a listing; a listing wins over every other job.
  if (o.trim) return false;
  if (o.list) return true;
  return !o.option_c && !o.individual && !o.partition && !o.delete_from_directory &&
         !o.delete_from_archive;
}

void ReadAheadWindow::advance(size_t index) {
  // Asked for half a window at a time: the host hands many files to its threads at once.
  if (!enabled_ || next_ > index + kSpan / 2) return;
  const size_t end = std::min(archives_.size(), index + kSpan + 1);
  for (; next_ < end; ++next_) host_.fs.read_ahead(cut(full_name(archives_[next_]), kPathLimit));
}

void DirectoryReadAhead::advance(size_t index) {
  if (!enabled_) return;
  const size_t end = std::min(directories_.size(), index + kSpan + 1);
  for (; next_ < end; ++next_) {
    host_.fs.read_ahead(full_name(directories_[next_]) + "\\" + std::string(pattern_));
  }
}

}  // namespace korvelin
