/*
 * Runs a function on a POSIX thread, with joinable_ marking the one object that still owes the
 * join; a move hands that duty over.
 */
#include "host/posix/worker_thread.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace korvelin {

WorkerThread::WorkerThread(void* (*start)(void*), void* context) {
  pthread_attr_t attributes;
  int error = ::pthread_attr_init(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  const long least = ::sysconf(_SC_THREAD_STACK_MIN);
  // A sysconf result of -1 counts as 0, since cast directly it would become a huge size: 65536
  // then stays, while a minimum of 131072 would win.
  const size_t stack = std::max(kStackBytes, least > 0 ? static_cast<size_t>(least) : size_t{0});
  error = ::pthread_attr_setstacksize(&attributes, stack);
  if (error == 0) error = ::pthread_create(&thread_, &attributes, start, context);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  joinable_ = true;
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    // Blocks until the thread held so far ends, as its handle is overwritten next.
    join();
    thread_ = other.thread_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

WorkerThread::~WorkerThread() {
  join();
}

void WorkerThread::join() {
  // Covers moved-from objects and repeated calls; joining a pthread twice is undefined.
  if (!joinable_) return;
  ::pthread_join(thread_, nullptr);
  joinable_ = false;
}

}  // namespace korvelin
