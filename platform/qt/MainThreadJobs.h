#pragma once

// The two cross-thread facilities of the application state: posting a job to the
// main thread, and starting work on a background thread from it.

#include <functional>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QThreadPool;

#include "platform/sanitizers/ThreadSanitizerAnnotations.h"

namespace vantorel::qt {

namespace detail {

// The token for the hand-over through Qt's event queue, which ThreadSanitizer cannot
// see (Qt is not instrumented).
extern char postedJobToken;

// A job on its way through Qt's queue. The release is made when the job has been
// moved into the place Qt keeps it, so that every write of the job's captures comes
// before it; the acquire is made on the receiving thread before the job runs, or,
// when Qt drops it unrun, before it is destroyed there.
template <class Job>
class HandedOverJob {
 public:
  explicit HandedOverJob(Job job) : job_(std::move(job)) {}
  HandedOverJob(HandedOverJob&& other) noexcept(std::is_nothrow_move_constructible_v<Job>)
      : job_(std::move(other.job_)), holdsTheJob_(std::exchange(other.holdsTheJob_, false)) {
    sanitizers::happensBefore(&postedJobToken);
  }
  HandedOverJob(const HandedOverJob&) = delete;
  HandedOverJob& operator=(const HandedOverJob&) = delete;
  HandedOverJob& operator=(HandedOverJob&&) = delete;
  ~HandedOverJob() {
    if (holdsTheJob_) {
      sanitizers::happensAfter(&postedJobToken);
    }
  }

  void operator()() {
    sanitizers::happensAfter(&postedJobToken);
    job_();
  }

 private:
  Job job_;
  bool holdsTheJob_ = true;
};

}  // namespace detail

// Queues `job()` to run on the thread of `context` in a later turn of that thread's
// event loop, without waiting: QMetaObject::invokeMethod(context, job,
// Qt::QueuedConnection). Jobs for one thread run one at a time in the order they
// were posted, between the loop's other events. A job whose context is destroyed
// before its turn is dropped (Qt discards the queued call); without a context it is
// dropped at once.
//
// Thread safety: callable from any thread while `context` is certain to exist.
template <class Job>
void post(QObject* context, Job job) {
  if (context == nullptr) {
    return;
  }
  QMetaObject::invokeMethod(context, detail::HandedOverJob<Job>(std::move(job)), Qt::QueuedConnection);
}

// Queues `job()` to run on the main thread (the thread of the QCoreApplication), the
// application object being the context. Without an application object (none yet,
// or it is shutting down) the job is dropped.
//
// Thread safety: callable from any thread. The application object lives on the main
// thread for the whole program and lets go of itself only after the background runs
// have ended (its destructor waits for them first), so a run may always post to it
// while it exists.
template <class Job>
void postToMainThread(Job job) {
  post(QCoreApplication::instance(), std::move(job));
}

// Queues `job(target)` on the main thread; when the job's turn comes and `target` no
// longer exists, the job is dropped. The job holds `target` only weakly, so a window
// closed in the meantime is not kept alive and not touched. The target is not the
// queued call's context: a thread that holds only a weak pointer could not rule out
// that the target is being destroyed while it posts, so the pointer is checked on
// the main thread, where the target dies.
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

// Runs `work` on a thread of the program's own pool (backgroundRunPool()) and
// returns at once; the work reports back with postToMainThread. The application
// object waits for every such run before it is destroyed, so no run outlives the
// program's own objects.
//
// Not Qt's global pool: Qt's raster engine hands parts of a smooth image scaling to
// that pool and waits for them on the GUI thread, so a run holding its only thread
// (a machine with one core) would freeze every repaint until the run ended.
void startBackgroundRun(std::function<void()> work);

// The pool of startBackgroundRun, made at its first use and ended (its runs waited
// for) as the application object is destroyed. Its threads mostly wait: a run's
// number crunching goes to oneTBB's workers, so the pool has a few more threads
// than cores, and a path profile or an export need not wait for a long run.
QThreadPool& backgroundRunPool();

// Waits up to `timeoutMilliseconds` (-1: without limit) until no background run is
// left; true when none is. For tests and shutdown.
bool waitForBackgroundRuns(int timeoutMilliseconds = -1);

}  // namespace vantorel::qt
