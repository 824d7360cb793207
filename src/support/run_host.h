#pragma once
// The host of one run, put together over the raw host services: the text stream on standard
// output, and the file system and console that empty it wherever the order of the run's text
// against its effects can be seen. main and the unit tests' fake host both build theirs here.

#include "host/console.h"
#include "host/file_system.h"
#include "support/flushing_console.h"
#include "support/flushing_file_system.h"
#include "support/host_services.h"
#include "support/text_stream.h"

namespace korvelin {

class RunHost {
 public:
  RunHost(FileSystem& fs, Console& console)
      : out_(console), fs_(fs, out_), console_(console, out_) {}
  RunHost(const RunHost&) = delete;
  RunHost& operator=(const RunHost&) = delete;

  [[nodiscard]] Host& host() { return host_; }

 private:
  TextStream out_;
  FlushingFileSystem fs_;
  FlushingConsole console_;
  RunTally tally_;
  Progress progress_;
  Host host_{fs_, console_, out_, tally_, progress_};
};

}  // namespace korvelin
