#include "support/flushing_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "host/found_names.h"
#include "support/run_end.h"

namespace korvelin {
namespace {

constexpr std::string_view kHeld = "written before ";

struct HostCall {
  const char* what;
  std::function<void(Host&)> call;
  std::string_view shown;  // standard output after the call
};

// Standard output is a file here, so that only the host services send the held text.
struct HeldText {
  FakeHost h;
  HeldText() {
    h.console.out_terminal = false;
    h.fs.add_file("C:\\A.ARC", "0123456789");
    h.out.write(kHeld);
  }
};

std::unique_ptr<File> opened(Host& host, std::string_view path) {
  std::unique_ptr<File> file;
  EXPECT_EQ(host.fs.open(path, file), 0);
  return file;
}

// Every change to a file, and every wait and screen write, sends what the stream holds first;
// what only looks, reads, or writes into an open output leaves the text held.
TEST(FlushingHost, ChangesToFilesAndWaitsSendTheHeldTextFirst) {
  const std::vector<HostCall> calls = {
      {"create",
       [](Host& host) {
         std::unique_ptr<File> file;
         EXPECT_EQ(host.fs.create_new("C:\\NEW.ARC", file, NewFile::ordinary), 0);
       },
       kHeld},
      {"move over",
       [](Host& host) {
         std::unique_ptr<File> file;
         ASSERT_EQ(host.fs.create_temporary("C:\\", file, NewFile::ordinary), 0);
         EXPECT_EQ(host.fs.move_over(*file, "C:\\B.ARC"), 0);
       },
       kHeld},
      {"take a free name",
       [](Host& host) {
         std::unique_ptr<File> file;
         ASSERT_EQ(host.fs.create_unnamed("C:\\", file, NewFile::ordinary), 0);
         EXPECT_EQ(host.fs.take_free_name(*file, "C:\\B.ARC"), 0);
       },
       kHeld},
      {"lock directory",
       [](Host& host) {
         std::unique_ptr<DirectoryLock> lock;
         EXPECT_EQ(host.fs.lock_directory("C:\\", lock), 0);
       },
       kHeld},
      {"try to lock directory",
       [](Host& host) {
         std::unique_ptr<DirectoryLock> lock;
         EXPECT_EQ(host.fs.try_lock_directory("C:\\", lock), 0);
       },
       kHeld},
      {"set mode",
       [](Host& host) {
         const std::unique_ptr<File> file = opened(host, "C:\\A.ARC");
         FileMode mode;
         ASSERT_EQ(file->mode(mode), 0);
         EXPECT_EQ(file->set_mode(mode), 0);
       },
       kHeld},
      {"erase", [](Host& host) { EXPECT_EQ(host.fs.erase("C:\\A.ARC"), 0); }, kHeld},
      {"replace",
       [](Host& host) {
         std::unique_ptr<File> file;
         ASSERT_EQ(host.fs.create_new("C:\\N.ARC", file, NewFile::ordinary), 0);
         EXPECT_EQ(host.fs.replace(*file, "C:\\B.ARC"), 0);
       },
       kHeld},
      {"truncate", [](Host& host) { EXPECT_EQ(opened(host, "C:\\A.ARC")->truncate(4), 0); }, kHeld},
      {"read key", [](Host& host) { (void)host.console.read_key(); }, kHeld},
      {"pause", [](Host& host) { host.console.pause(250); }, kHeld},
      {"tone", [](Host& host) { host.console.tone(560, 50); }, kHeld},
      {"clear screen", [](Host& host) { host.console.clear_screen(); }, kHeld},
      {"cursor up", [](Host& host) { host.console.cursor_up(); }, kHeld},
      {"screen write", [](Host& host) { host.console.screen_write("prompt"); }, kHeld},
      {"search",
       [](Host& host) {
         std::vector<DirEntry> found;
         EXPECT_EQ(host.fs.search("C:\\*.ARC", 0, found), 0);
         FoundNames names;
         EXPECT_EQ(host.fs.find_names("C:\\*.ARC", 0, names), 0);
         (void)host.fs.attributes("C:\\A.ARC");
         (void)host.fs.free_space(3);
         (void)host.fs.look_at_name("C:\\A.ARC");
         FileId id;
         (void)host.fs.file_id("C:\\A.ARC", id);
         std::unique_ptr<File> read;
         EXPECT_EQ(host.fs.open_read_only("C:\\A.ARC", read), 0);
         EXPECT_EQ(read->lock(LockKind::shared), 0);
       },
       ""},
      {"read, write and copy",
       [](Host& host) {
         const std::unique_ptr<File> in = opened(host, "C:\\A.ARC");
         std::unique_ptr<File> out;
         ASSERT_EQ(host.fs.create_new("C:\\NEW.ARC", out, NewFile::ordinary), 0);
         host.out.write("more");  // after the create: held again
         std::vector<uint8_t> bytes(4);
         size_t got = 0;
         EXPECT_EQ(in->read_at(0, bytes, got), 0);
         EXPECT_EQ(out->write(bytes), 0);
         int64_t copied = 0;
         EXPECT_EQ(out->copy_from(*in, 4, 6, copied), 0);
         EXPECT_EQ(out->sync(), 0);
         EXPECT_EQ(out->close(), 0);
         (void)host.console.error_is_out();
         host.console.write_error("to standard error");
       },
       kHeld},  // sent by the create only
  };
  for (const HostCall& c : calls) {
    SCOPED_TRACE(c.what);
    HeldText t;
    c.call(t.h.host);
    EXPECT_EQ(t.h.console.out, c.shown);
    // The text was out before the change itself.
    for (const size_t shown : t.h.fs.out_at_effect) EXPECT_EQ(shown, kHeld.size());
  }
}

// An unfinished output erased while a failure ends the run must not end it a second time when
// standard output fails too: the failure's report sends the text, or says why it cannot.
TEST(FlushingHost, AnEraseWhileTheRunEndsLeavesTheTextForTheReport) {
  HeldText t;
  t.h.console.fail_writes_with = 28;
  struct EraseOnTheWayOut {
    Host& host;
    ~EraseOnTheWayOut() { (void)host.fs.erase("C:\\A.ARC"); }
  };
  try {
    const EraseOnTheWayOut erase{t.h.host};
    io_failure(kShortRead, "copying an archive member");
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code, kShortRead);
  }
  EXPECT_FALSE(t.h.fs.exists("C:\\A.ARC"));
  EXPECT_EQ(t.h.console.writes, 0);
  EXPECT_TRUE(t.h.out.line_open());
}

}  // namespace
}  // namespace korvelin
