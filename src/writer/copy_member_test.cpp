/*
 * Checks that copying a member gives the same bytes, running total and short-read failure whether
 * the output file moves the data itself or the 16384-byte buffer does. A wrapper around the input
 * logs the read sizes, which tell the two paths apart, since the copied bytes alone could not.
 * Each case builds an archive in a fake file system, copies one member and compares what arrived.
 */
#include "writer/copy_member.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/fake_file_system.h"
#include "support/run_end.h"
#include "unit/writer_fixture.h"

namespace korvelin {
namespace {

using testing::build_archive;
using testing::filler;

// Passes every call on to a real file, and records the size of each read.
class CountingFile : public File {
 public:
  explicit CountingFile(File& file) : file_(file) {}
  std::vector<size_t> reads;
  int read_at(int64_t position, std::span<uint8_t> buffer, size_t& got) override {
    // Logs the size asked for, before the call, so a read that comes back short still counts as a
    // full block.
    reads.push_back(buffer.size());
    return file_.read_at(position, buffer, got);
  }
  int write(std::span<const uint8_t> bytes) override { return file_.write(bytes); }
  int copy_from(File& source, int64_t position, int64_t length, int64_t& copied) override {
    return file_.copy_from(source, position, length, copied);
  }
  void reserve(int64_t bytes) override { file_.reserve(bytes); }
  void will_read_through() override { file_.will_read_through(); }
  int size(int64_t& bytes) override { return file_.size(bytes); }
  int truncate(int64_t bytes) override { return file_.truncate(bytes); }
  int sync() override { return file_.sync(); }
  int lock(LockKind kind) override { return file_.lock(kind); }
  int id(FileId& file_id) override { return file_.id(file_id); }
  int mode(FileMode& file_mode) override { return file_.mode(file_mode); }
  int set_mode(const FileMode& file_mode) override { return file_.set_mode(file_mode); }
  int close() override { return file_.close(); }

 private:
  // Not owned: the wrapped file must outlive this object.
  File& file_;
};

struct CopyCase {
  size_t stored_length;
  bool in_kernel;
  // Wins over in_kernel: with no output there is no file to copy into, so the buffer path runs.
  bool test_mode;
  std::vector<size_t> reads;  // the blocks read through the buffer, or the one in-kernel move
};

TEST(CopyMember, SameBytesThroughTheKernelOrTheBuffer) {
  const std::vector<CopyCase> cases = {
      {16384, false, false, {16384}},
      {16385, false, false, {16384, 1}},
      {16384, true, false, {16384}},  // the fake moves the member in one step
      {16385, true, false, {16385}},
      {16385, true, true, {16384, 1}},  // /T reads the member in full, writes nothing
  };
  for (const CopyCase& c : cases) {
    // The small member puts the big one at a nonzero offset, so a copy from the wrong position
    // would show. Taking 29 off leaves room for the header, which stored_length includes.
    const auto archive =
        build_archive({{"SMALL.TXT", "abc"}, {"BIG.BIN", filler(c.stored_length - 29, 'b')}});
    FakeFileSystem fs;
    fs.copy_supported = c.in_kernel;
    fs.add_file("C:\\IN.ARC", archive.bytes);
    std::unique_ptr<File> in;
    std::unique_ptr<File> out;
    ASSERT_EQ(fs.open("C:\\IN.ARC", in), 0);
    ASSERT_EQ(fs.create_new("C:\\OUT.ARC", out, NewFile::ordinary), 0);
    CountingFile counted(*in);
    // Starts above zero to prove that the length is added, not assigned: 16385 gives 16390.
    int32_t total = 5;
    copy_member(counted, c.test_mode ? nullptr : out.get(), archive.catalogue[2], total);
    EXPECT_EQ(counted.reads, c.reads) << c.stored_length << " " << c.in_kernel;
    EXPECT_EQ(total, static_cast<int32_t>(5 + c.stored_length));
    EXPECT_EQ(fs.contents("C:\\OUT.ARC"), c.test_mode ? "" : archive.member(2));
  }
}

TEST(CopyMember, AnArchiveThatEndsInsideTheMemberIsAShortRead) {
  for (const bool in_kernel : {true, false}) {
    const auto archive = build_archive({{"BIG.BIN", filler(40000, 'x')}});
    FakeFileSystem fs;
    fs.copy_supported = in_kernel;
    // Through the buffer, the first block of 16384 is whole and the second gets only 3616 bytes,
    // which ends the copy.
    fs.add_file("C:\\IN.ARC", archive.bytes.substr(0, 20000));
    std::unique_ptr<File> in;
    std::unique_ptr<File> out;
    ASSERT_EQ(fs.open("C:\\IN.ARC", in), 0);
    ASSERT_EQ(fs.create_new("C:\\OUT.ARC", out, NewFile::ordinary), 0);
    int32_t total = 0;
    try {
      copy_member(*in, out.get(), archive.catalogue[1], total);
      // Unlike FAIL, this does not return, so the buffer path is still tried after the kernel one.
      ADD_FAILURE() << "no failure";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.code, kShortRead);
    }
  }
}

}  // namespace
}  // namespace korvelin
