#include "support/archive_lock.h"

#include <string>

#include "host/dos.h"
#include "support/messages.h"
#include "support/notes.h"
#include "support/open_file.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

// How often the archive may be replaced between its open and its lock before the run gives up:
// each time another run finished a rewrite in that moment.
constexpr int kAttempts = 8;

// A directory is held only while a run writes or erases in it, mostly for a moment: it is asked
// for again this often until the wait has lasted long enough to be worth a word, then awaited.
constexpr int kRetryPauseMs = 20;
constexpr int kQuietWaitMs = 1000;

[[noreturn]] void in_use(Host& host, std::string_view name) {
  refuse_archive(host, "Error -- ARC file " + std::string(name) + " is in use by another run");
}

}  // namespace

std::unique_ptr<File> lock_archive(Host& host, std::string_view name, LockKind kind,
                                   ArchiveUse use) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::unique_ptr<File> file = open_input_file(host, name, use);
    const int locked = file->lock(kind);
    if (locked == kBusy) in_use(host, name);
    check_io(locked, "locking " + std::string(name));
    // A run that replaced the archive held the old file's lock until it was done: once this run
    // holds the lock, the name must still lead to the file it locked, or the lock guards nothing.
    FileId opened;
    FileId named;
    check_io(file->id(opened), "identifying " + std::string(name));
    if (host.fs.file_id(name, named) == 0 && named == opened) return file;
  }
  in_use(host, name);
}

int wait_for_directory(Host& host, std::string_view directory,
                       std::unique_ptr<DirectoryLock>& lock) {
  int result = host.fs.try_lock_directory(directory, lock);
  for (int waited = 0; result == kBusy && waited < kQuietWaitMs; waited += kRetryPauseMs) {
    host.console.pause(kRetryPauseMs);
    result = host.fs.try_lock_directory(directory, lock);
  }
  if (result != kBusy) return result;
  // A run may wait behind one that was stopped, or that waits for a key: the user sees why.
  write_note(host, "waiting for another run that is writing in " + note_text(directory));
  return host.fs.lock_directory(directory, lock);
}

std::unique_ptr<DirectoryLock> lock_output_directory(Host& host, std::string_view directory) {
  std::unique_ptr<DirectoryLock> lock;
  check_io(wait_for_directory(host, directory, lock), "locking " + std::string(directory));
  return lock;
}

}  // namespace korvelin
