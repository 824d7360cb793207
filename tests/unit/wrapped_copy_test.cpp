// The files that the jobs open go through the run's own wrappers; a copy between two of them
// must still reach the host's copy of real files, not fall back or fail.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "fakes/fake_console.h"
#include "host/posix/posix_file_system.h"
#include "support/run_host.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// A fresh directory mapped as drive C:, removed afterwards.
struct DriveC {
  fs::path root;
  DriveC() {
    std::random_device random;
    root = fs::temp_directory_path() / ("korvelin-copy-" + std::to_string(random()));
    fs::create_directories(root);
    setenv("KORVELIN_DRIVE_C", root.c_str(), 1);
  }
  ~DriveC() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  DriveC(const DriveC&) = delete;
  DriveC& operator=(const DriveC&) = delete;
};

TEST(WrappedCopy, CopiesBetweenTheRunsFilesReachTheHostsCopy) {
  const DriveC drive;
  std::string data(1'500'017, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(drive.root / "big.arc", std::ios::binary) << data;
  PosixFileSystem posix;
  FakeConsole console;
  RunHost run(posix, console);
  FileSystem& wrapped = run.host().fs;
  std::unique_ptr<File> in;
  std::unique_ptr<File> out;
  ASSERT_EQ(wrapped.open("C:\\BIG.ARC", in), 0);
  ASSERT_EQ(wrapped.create_new("C:\\OUT.ARC", out, NewFile::ordinary), 0);
  int64_t copied = 0;
  ASSERT_EQ(out->copy_from(*in, 3, 1'500'000, copied), 0);
  EXPECT_EQ(copied, 1'500'000);
  ASSERT_EQ(out->close(), 0);
  std::ifstream result(drive.root / "OUT.ARC", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), data.substr(3, 1'500'000));
}

}  // namespace
}  // namespace korvelin
