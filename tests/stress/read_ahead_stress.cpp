// Random runs of asks, takes, drops and shutdowns against the read-ahead alone, on real files.
// Every file taken must be the one asked for under its key, the threads must never begin more
// requests than were made, and a read-ahead with nothing to do must use no CPU. Run under
// `taskset` on one and two CPUs (read_ahead.sh), where threads that spin starve the caller; with
// every thread a cold cache may start.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/host_calls.h"
#include "host/posix/read_ahead.h"

namespace {

namespace fs = std::filesystem;
using korvelin::AskedFor;
using korvelin::DirectoryHandle;
using korvelin::OpenedAhead;
using korvelin::ReadAhead;
using korvelin::SharedFolder;

int failures = 0;

void fail(const std::string& what) {
  if (++failures <= 3) std::fprintf(stderr, "read_ahead_stress: %s\n", what.c_str());
}

// CPU time of the whole process so far, in microseconds.
long cpu_micros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

// The first bytes of file `i`: its number, so that a file handed over under another key shows.
std::string contents(int i) {
  return "file " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 300, 'x');
}

void check_counts(const ReadAhead& ahead, const char* when) {
  const ReadAhead::Counts counts = ahead.counts();
  if (counts.begun > counts.asked) {
    fail(std::string(when) + ": " + std::to_string(counts.begun) + " requests begun of " +
         std::to_string(counts.asked) + " made");
  }
}

// No thread of an idle read-ahead may run. Every thread falls asleep once the requests it began
// are done (waited for, with a bound of a minute for a fault that keeps one awake); then the
// process's CPU time stays put while the caller waits, however busy the machine is.
void check_idle(const ReadAhead& ahead, const char* when) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    const ReadAhead::Counts counts = ahead.counts();
    if (counts.begun == counts.asked && counts.asleep == static_cast<int>(ahead.threads())) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      fail(std::string(when) + ": idle, " + std::to_string(ahead.threads() - counts.asleep) +
           " threads still awake after a minute");
      return;
    }
    std::this_thread::yield();
  }
  const long before = cpu_micros();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long used = cpu_micros() - before;
  if (used > 20000) fail(std::string(when) + ": idle, it used " + std::to_string(used) + " us");
  check_counts(ahead, when);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::string pattern = (fs::temp_directory_path() / "korvelin-ra-stress-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path root(pattern);
  constexpr int kFiles = 100;
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(root / ("F" + std::to_string(i)), std::ios::binary) << contents(i);
  }
  const auto key = [](int i) { return "C:\\F" + std::to_string(i); };
  std::mt19937 random(20270102);
  const DirectoryHandle directory = korvelin::open_host_directory(root.string());
  const std::shared_ptr<const SharedFolder> folder = directory.share();
  auto ahead = std::make_unique<ReadAhead>(ReadAhead::kMostThreads);
  for (int round = 0; round < rounds; ++round) {
    // A window of requests, some for files that are not there, taken mostly in order: asked
    // all at once, or a few ahead and one more with each take, as a listing asks.
    const int first = static_cast<int>(random() % kFiles);
    const int count = 1 + static_cast<int>(random() % 60);
    const int lead = random() % 2 == 0 ? count : 1 + static_cast<int>(random() % 16);
    const auto ask = [&](int i) {
      const int file = i % (kFiles + 10);
      ahead->open(key(file), "F" + std::to_string(file), folder, true);
    };
    for (int i = first; i < first + lead; ++i) ask(i);
    for (int i = first; i < first + count; ++i) {
      if (i + lead < first + count) ask(i + lead);
      const int file = i % (kFiles + 10);
      const unsigned what = random() % 16;
      if (what == 0) continue;  // never taken
      if (what == 1) std::this_thread::yield();
      AskedFor asked;
      const std::optional<OpenedAhead> taken = ahead->take(key(file), asked);
      if (asked.folder && (asked.folder != folder || asked.name != "F" + std::to_string(file))) {
        fail("the host name given for " + key(file));
      }
      if (!taken) continue;
      const std::string seen(taken->first_block.begin(), taken->first_block.end());
      if (file >= kFiles || seen != contents(file)) fail("the file taken for " + key(file));
    }
    check_counts(*ahead, "after a round");
    const unsigned end = random() % 32;
    if (end == 0) ahead->forget();
    if (end == 1)
      ahead = std::make_unique<ReadAhead>(
          ReadAhead::kMostThreads);  // shut down with requests under way
    if (round % 500 == 499) check_idle(*ahead, "between rounds");
  }
  check_idle(*ahead, "at the end");
  ahead.reset();
  fs::remove_all(root);
  if (failures == 0) std::printf("read_ahead_stress: %d rounds, no fault\n", rounds);
  if (failures > 0) std::printf("read_ahead_stress: %d faults in %d rounds\n", failures, rounds);
  return failures == 0 ? 0 : 1;
}
