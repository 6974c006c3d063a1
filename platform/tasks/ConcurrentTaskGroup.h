#pragma once

// The engine's concurrency facility: a group of child tasks on the oneTBB worker
// pool. A group opened inside a task of another group is bound to it, so cancelling
// the outer group cancels the inner ones too (bearings → their sample lookups).

#include <cstddef>
#include <exception>
#include <mutex>
#include <utility>

#include <tbb/task_group.h>

namespace vantorel::tasks {

// Runs `task(i)` for every i in [0, count) as concurrent child tasks, all added
// before any result is taken and none limited in number. Each result is handed to
// `collect(i, result)` in the order the tasks finish, one call at a time, so
// `collect` may update state without a lock of its own.
//
// The first task to throw fails the group: tasks not yet started are cancelled, the
// call waits until every started task has ended, `collect` is not called again, and
// that first exception is rethrown unchanged. Nothing here checks for cancellation
// inside a running task; work already under way runs to its end.
//
// Thread safety: `task` is called from several worker threads at once; `collect` is
// called from one at a time.
template <class Task, class Collect>
void runConcurrently(std::size_t count, Task&& task, Collect&& collect) {
  tbb::task_group group;
  std::mutex collectMutex;
  bool failed = false;
  std::exception_ptr firstError;

  for (std::size_t index = 0; index < count; ++index) {
    group.run([&, index] {
      try {
        auto result = task(index);
        std::lock_guard lock(collectMutex);
        if (!failed) {
          collect(index, std::move(result));
        }
      } catch (...) {
        {
          std::lock_guard lock(collectMutex);
          if (!failed) {
            failed = true;
            firstError = std::current_exception();
          }
        }
        group.cancel();
      }
    });
  }
  group.wait();
  if (firstError) {
    std::rethrow_exception(firstError);
  }
}

}  // namespace vantorel::tasks
