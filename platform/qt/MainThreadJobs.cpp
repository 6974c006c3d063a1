#include "platform/qt/MainThreadJobs.h"

#include <algorithm>

#include <QThread>
#include <QThreadPool>

namespace vantorel::qt {

namespace detail {

// Tokens for the hand-overs Qt performs between threads (its event queue and its
// thread pool's queue), for the thread sanitizer. Fixed addresses, because they are
// taken before anything of the handed-over object is read.
char postedJobToken;

}  // namespace detail

namespace {

char backgroundRunToken;

// Runs a window can have at once (a coverage run, the one it replaced while that
// winds down, a path profile, an export), beyond which more threads than cores
// would only wait.
constexpr int minimumBackgroundThreads = 4;

QThreadPool* pool = nullptr;  // main thread only

void endBackgroundRunPool() {
  // Called by QCoreApplication's destructor before it lets go of the application
  // object, so the runs' last posts still find it.
  if (pool) {
    pool->waitForDone();
    delete pool;
    pool = nullptr;
  }
}

}  // namespace

QThreadPool& backgroundRunPool() {
  if (!pool) {
    pool = new QThreadPool();
    pool->setObjectName(QStringLiteral("Vantorel background runs"));
    pool->setMaxThreadCount(std::max(QThread::idealThreadCount(), minimumBackgroundThreads));
    qAddPostRoutine(endBackgroundRunPool);
  }
  return *pool;
}

bool waitForBackgroundRuns(int timeoutMilliseconds) {
  return pool == nullptr || pool->waitForDone(timeoutMilliseconds);
}

void startBackgroundRun(std::function<void()> work) {
  sanitizers::happensBefore(&backgroundRunToken);
  backgroundRunPool().start([work = std::move(work)] {
    sanitizers::happensAfter(&backgroundRunToken);
    work();
  });
}

}  // namespace vantorel::qt
