#pragma once

// The two cross-thread facilities of the application state: posting a job to the
// main thread, and starting work on a background thread from it.

#include <functional>
#include <utility>

#include <QPointer>

namespace vantorel::qt {

// Queues `job` to run on the main thread (the thread of the QCoreApplication) in a
// later turn of its event loop, without waiting. Jobs run one at a time in the
// order they were posted, between the loop's other events. Without an application
// object (none yet, or it is shutting down) the job is dropped.
//
// Thread safety: callable from any thread.
void postToMainThread(std::function<void()> job);

// Queues `job(target)`; when the job's turn comes and `target` no longer exists,
// the job is dropped. The job holds `target` only weakly, so a window closed in the
// meantime is not kept alive and not touched.
//
// Thread safety: callable from any thread while `target` can still be referenced
// (a QPointer copied on the target's own thread beforehand may be passed from any).
template <class T, class Job>
void postToMainThread(QPointer<T> target, Job job) {
  postToMainThread([target = std::move(target), job = std::move(job)]() mutable {
    if (T* object = target.data()) {
      job(*object);
    }
  });
}

// Runs `work` on a background thread of Qt's global pool and returns at once; the
// work reports back with postToMainThread. The application object waits for every
// such run before it is destroyed, so no run outlives the program's own objects.
void startBackgroundRun(std::function<void()> work);

}  // namespace vantorel::qt
