#include "support/progress.h"

#include "support/host_services.h"

namespace korvelin {

void progress_archive(Host& host, int64_t done, int64_t total, std::string_view path) {
  Progress& progress = host.progress;
  if (!progress.on) return;
  progress.archive.assign(path);
  progress.figures.archives_done = done;
  progress.figures.archives_total = total;
  progress.figures.archive = progress.archive;
  host.console.show_progress(progress.figures);
}

void progress_bytes(Host& host, int64_t bytes) {
  Progress& progress = host.progress;
  if (!progress.on) return;
  progress.figures.bytes += bytes;
  host.console.show_progress(progress.figures);
}

}  // namespace korvelin
