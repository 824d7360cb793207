#include "driver/read_ahead_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/dos.h"
#include "support/fixed_text.h"

namespace korvelin {

void ReadAheadWindow::advance(size_t index) {
  if (!enabled_) return;
  // Asked for half the usual span at a time: the host hands many files to its threads at once.
  // A host may serve more at once (it can tell only once reads wait): its longer span is kept as
  // full, asked for the same number at a time.
  // The host is asked at each batch, not for each archive.
  if (next_ > index + span_ - kSpan / 2) return;
  span_ = std::clamp<size_t>(host_.fs.read_ahead_span(kSpan), kSpan, kMostSpan);
  const size_t end = std::min(archives_.size(), index + span_ + 1);
  // The entries of a batch are read together, their paths kept for the archives' own turns.
  std::array<uint8_t, kKept> attributes{};
  archives_.prefetch(next_, end);
  for (size_t i = next_; i < end; ++i) {
    const MatchEntry archive = archives_[i];
    FixedText<kPathLimit>& path = paths_[i % kKept];  // as much of it as fits the limit
    path.assign(archive.path);
    path.append(archive.name);
    attributes[i % kKept] = archive.attributes;
  }
  for (; next_ < end; ++next_) {
    host_.fs.read_ahead(paths_[next_ % kKept], attributes[next_ % kKept]);
  }
}

void ReadAheadWindow::take_path(size_t index, std::string& path) {
  if (!enabled_ || index == 0 || index >= next_) {
    path = cut(full_name(archives_[index]), kPathLimit);
    return;
  }
  path.assign(paths_[index % kKept].view());
}

void DirectoryReadAhead::advance(size_t index) {
  if (!enabled_) return;
  const size_t end = std::min(directories_.size(), index + kSpan + 1);
  for (; next_ < end; ++next_) {
    const MatchEntry directory = directories_[next_];
    // Made in the room of the last one: a walk of many folders allocates no path for each.
    folder_pattern_.assign(directory.path)
        .append(directory.name.view())
        .append(1, '\\')
        .append(pattern_);
    host_.fs.read_ahead(folder_pattern_, 0);
  }
}

}  // namespace korvelin
