// One task per column on the process's task pool.
//
// Column evaluation and the sort keys of queries work on several columns at
// once. They run as tasks of the one oneTBB pool instead of threads of their
// own: a column costs a task, not a thread, however many columns or callers
// there are. The calling thread waits inside an isolated arena, so while it
// waits it runs only these tasks and those they spawn; a column whose field
// fans out again (formula parameters, a query inside an aggregate function)
// therefore neither blocks a pool thread nor can deadlock the pool.
#pragma once

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <cstddef>

// ThreadSanitizer cannot see into the pool's library, which is not
// instrumented: it takes the hand-over of a task to a pool thread, and of its
// results back, for races. Under it the columns run on threads of their own,
// which it follows completely; everything else stays the same.
#if defined(__SANITIZE_THREAD__)
#define OMNIX_TASKS_ON_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMNIX_TASKS_ON_THREADS 1
#endif
#endif
#ifdef OMNIX_TASKS_ON_THREADS
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace omnix::fields {

// Runs fn(0) ... fn(n - 1) as tasks and returns when all have finished. One
// column runs on the calling thread. fn must not let an exception escape
// except to end the whole call (the first one is rethrown here).
template <class Fn>
void RunColumnTasks(size_t n, Fn&& fn) {
  if (n == 0) return;
  if (n == 1) {
    fn(size_t{0});
    return;
  }
#ifdef OMNIX_TASKS_ON_THREADS
  std::exception_ptr first;
  std::mutex mu;
  auto run = [&](size_t i) {
    try {
      fn(i);
    } catch (...) {
      std::lock_guard lock(mu);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  for (size_t i = 1; i < n; ++i) threads.emplace_back(run, i);
  run(0);
  for (std::thread& t : threads) t.join();
  if (first) std::rethrow_exception(first);
#else
  tbb::this_task_arena::isolate([&] {
    tbb::task_group tasks;
    for (size_t i = 0; i < n; ++i) tasks.run([&fn, i] { fn(i); });
    tasks.wait();
  });
#endif
}

}  // namespace omnix::fields
