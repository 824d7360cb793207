#include "driver/read_ahead_window.h"

#include <algorithm>
#include <string>

#include "driver/jobs.h"
#include "host/dos.h"
#include "support/fixed_text.h"

namespace korvelin {

bool run_may_read_ahead(const OptionSet& options) {
  // The scan trims under /A, whatever the job.
  return !options.trim && chosen_job(options).may_read_ahead;
}

void ReadAheadWindow::advance(size_t index) {
  // Asked for half a window at a time: the host hands many files to its threads at once.
  if (!enabled_ || next_ > index + kSpan / 2) return;
  const size_t end = std::min(archives_.size(), index + kSpan + 1);
  for (; next_ < end; ++next_) {
    const MatchEntry archive = archives_[next_];
    host_.fs.read_ahead(cut(full_name(archive), kPathLimit), archive.attributes);
  }
}

void DirectoryReadAhead::advance(size_t index) {
  if (!enabled_) return;
  const size_t end = std::min(directories_.size(), index + kSpan + 1);
  for (; next_ < end; ++next_) {
    host_.fs.read_ahead(full_name(directories_[next_]) + "\\" + std::string(pattern_), 0);
  }
}

}  // namespace korvelin
