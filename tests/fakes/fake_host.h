#pragma once
// The fakes wired together as the host of one run, for unit tests, as main wires the real
// services: the jobs see the file system and console that empty the stream first.

#include "fakes/fake_console.h"
#include "fakes/fake_file_system.h"
#include "support/host_services.h"
#include "support/run_host.h"
#include "support/text_stream.h"

namespace korvelin {

struct FakeHost {
  FakeHost() { fs.shown_out = &console.out; }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  FakeFileSystem fs;
  FakeConsole console;
  RunHost run{fs, console};
  Host& host = run.host();
  TextStream& out = host.out;
};

}  // namespace korvelin
