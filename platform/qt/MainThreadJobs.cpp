#include "platform/qt/MainThreadJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace vantorel::qt {

void postToMainThread(std::function<void()> job) {
  // The application object lives on the main thread for the whole program and is
  // destroyed only after the global pool's runs have ended (QCoreApplication's
  // destructor waits for them), so a run may always post to it while it exists.
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || !job) {
    return;
  }
  QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
}

void startBackgroundRun(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

}  // namespace vantorel::qt
