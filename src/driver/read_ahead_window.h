#pragma once
// Asking the host to read the coming archives of a pass ahead of the one being handled, in runs
// where no job writes, so that a cold cache serves many reads at once.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/match_list.h"
#include "driver/option_set.h"
#include "support/fixed_text.h"
#include "support/host_services.h"

namespace korvelin {

/// A window over the archives of one pass: before archive `index` is handled, the archives up to
/// at least the span less half of `kSpan` beyond it (and at most the span) have been asked for,
/// each once, in order. The span is `kSpan`, or what the host tells it serves instead (at most
/// `kMostSpan`).
class ReadAheadWindow {
 public:
  /// How many archives ahead of the current one are read ahead.
  static constexpr size_t kSpan = 32;
  /// The most archives ahead that a host may ask for instead.
  static constexpr size_t kMostSpan = 254;

  ReadAheadWindow(Host& host, const MatchList& archives, bool enabled)
      : host_(host),
        archives_(archives),
        enabled_(enabled),
        paths_(enabled ? std::min(archives.size(), kKept) : 0) {}

  /// Called before archive `index` is handled.
  void advance(size_t index);
  /// The path of archive `index` (cut to the limit of a path), once advance(index) was called:
  /// the one asked for ahead, when it was.
  /// Writes it into `path`, whose room is kept: a run of archives costs no allocation for it.
  void take_path(size_t index, std::string& path);

 private:
  // Paths asked for and not yet taken: at most the span beyond the archive handled, and it.
  static constexpr size_t kKept = 256;
  static_assert(kKept > kMostSpan + 1);

  Host& host_;
  const MatchList& archives_;
  bool enabled_;
  size_t next_ = 1;      // the archive handled first is opened at once: nothing to win ahead of it
  size_t span_ = kSpan;  // as the host told it at the last batch
  // Held in place, as many as the pass can ask for: a pass over a folder of ten archives (one
  // of a tree's thousands) makes no string of its own for each.
  std::vector<FixedText<kPathLimit>> paths_;
};

/// The same over the directories of a tree walk: before directory `index` is searched, the
/// archives matching `pattern` in it and the next `kSpan` directories have been asked for, each
/// directory once.
class DirectoryReadAhead {
 public:
  /// Directories ahead of the current one whose archives are read ahead: with the current one,
  /// as many folders of ten archives as the host holds open ahead at once (forty).
  static constexpr size_t kSpan = 3;

  DirectoryReadAhead(Host& host, const MatchList& directories, std::string_view pattern,
                     bool enabled)
      : host_(host), directories_(directories), pattern_(pattern), enabled_(enabled) {}

  /// Called before directory `index` is searched.
  void advance(size_t index);

 private:
  Host& host_;
  const MatchList& directories_;
  std::string_view pattern_;
  bool enabled_;
  size_t next_ = 0;
  std::string folder_pattern_;  // a folder's path and the pattern, as asked for last
};

}  // namespace korvelin
