#pragma once
// A thread of the read-ahead, with a small stack: a few of its pages are all its work touches,
// and sixteen threads of the host's default stack add to the peak memory of a cold run. Its
// stack is the bound on the work's frames (see kStackBytes). Implemented over POSIX in
// worker_thread.cpp.

#include <pthread.h>

#include <cstddef>

namespace korvelin {

/// A started thread that runs `start(context)` until it returns; joined at destruction.
class WorkerThread {
 public:
  /// The stack: room for a folder read's 32 KB buffer and the calls around it. The sanitizers'
  /// frames are several times larger, and get more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr size_t kStackBytes = size_t{1} << 20;
#else
  static constexpr size_t kStackBytes = size_t{64} << 10;
#endif

  /// Starts the thread; throws std::system_error when the host refuses it.
  WorkerThread(void* (*start)(void*), void* context);
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  /// Waits for the thread to end.
  void join();

 private:
  pthread_t thread_{};
  bool joinable_ = false;
};

}  // namespace korvelin
