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
  tbb::this_task_arena::isolate([&] {
    tbb::task_group tasks;
    for (size_t i = 0; i < n; ++i) tasks.run([&fn, i] { fn(i); });
    tasks.wait();
  });
}

}  // namespace omnix::fields
