#pragma once
// The fakes wired together as the host of one run, for unit tests.

#include "host/fake_console.h"
#include "host/fake_file_system.h"
#include "support/host_services.h"
#include "support/text_stream.h"

namespace korvelin {

struct FakeHost {
  FakeFileSystem fs;
  FakeConsole console;
  TextStream out{console};
  Host host{fs, console, out};
};

}  // namespace korvelin
