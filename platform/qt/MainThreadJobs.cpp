#include "platform/qt/MainThreadJobs.h"

#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThreadPool>

#include "platform/sanitizers/ThreadSanitizerAnnotations.h"

namespace vantorel::qt {

namespace {

// Tokens for the hand-overs Qt performs between threads (its event queue and its
// thread pool's queue), for the thread sanitizer. They are taken before anything of
// the handed-over object is read, which is why they are fixed addresses.
char postedJobToken;
char backgroundRunToken;

// One posted job. The event is created on the posting thread and delivered and
// deleted on the main thread, so the job's captures are never touched by two
// threads at once.
class JobEvent final : public QEvent {
 public:
  static QEvent::Type jobType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  explicit JobEvent(std::function<void()> job) : QEvent(jobType()), job_(std::move(job)) {}
  void run() { job_(); }

 private:
  std::function<void()> job_;
};

// Receives the jobs on the main thread. Posted events to one receiver are delivered
// in the order they were posted, one at a time, between the loop's other events.
class JobReceiver final : public QObject {
 public:
  bool event(QEvent* event) override {
    sanitizers::happensAfter(&postedJobToken);
    if (event->type() != JobEvent::jobType()) {
      return QObject::event(event);
    }
    static_cast<JobEvent*>(event)->run();
    return true;
  }
};

// The receiver lives on the application's (main) thread for the rest of the
// process; it is made on first use by whichever thread posts first.
JobReceiver* receiverFor(QCoreApplication* application) {
  static JobReceiver* receiver = nullptr;
  static std::once_flag once;
  std::call_once(once, [application] {
    receiver = new JobReceiver;
    receiver->moveToThread(application->thread());
  });
  return receiver;
}

}  // namespace

void postToMainThread(std::function<void()> job) {
  // The application object lives on the main thread for the whole program and is
  // destroyed only after the global pool's runs have ended (QCoreApplication's
  // destructor waits for them), so a run may always post to it while it exists.
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || !job) {
    return;
  }
  auto* event = new JobEvent(std::move(job));
  sanitizers::happensBefore(&postedJobToken);
  QCoreApplication::postEvent(receiverFor(application), event);
}

void startBackgroundRun(std::function<void()> work) {
  sanitizers::happensBefore(&backgroundRunToken);
  QThreadPool::globalInstance()->start([work = std::move(work)] {
    sanitizers::happensAfter(&backgroundRunToken);
    work();
  });
}

}  // namespace vantorel::qt
