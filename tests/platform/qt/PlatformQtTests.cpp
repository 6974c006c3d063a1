#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "platform/qt/MainThreadJobs.h"
#include "platform/qt/QtPositioningLocationManager.h"

using namespace vantorel;

namespace {

// Records what a manager reports.
class RecordingDelegate final : public LocationManagerDelegate {
 public:
  int authorizationChanges = 0;
  std::vector<std::vector<LocationFix>> locationReports;
  std::vector<LocationFailure> failures;

  void locationManagerDidChangeAuthorization(LocationManager&) override { ++authorizationChanges; }
  void locationManagerDidUpdateLocations(LocationManager&, const std::vector<LocationFix>& locations) override {
    locationReports.push_back(locations);
  }
  void locationManagerDidFail(LocationManager&, const LocationFailure& failure) override {
    failures.push_back(failure);
  }
  int answers() const { return static_cast<int>(locationReports.size() + failures.size()); }
};

// A position source that answers each request, in a later turn of the event loop,
// with the next scripted error or, when none is scripted, a fixed position.
class ScriptedSource final : public QGeoPositionInfoSource {
 public:
  explicit ScriptedSource(QObject* parent) : QGeoPositionInfoSource(parent) {}

  std::vector<Error> errors;
  int requests = 0;

  QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
  PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
  int minimumUpdateInterval() const override { return 0; }
  Error error() const override { return UnknownSourceError; }  // as a fresh GeoClue source reads
  void startUpdates() override {}
  void stopUpdates() override {}
  void requestUpdate(int) override {
    ++requests;
    QTimer::singleShot(0, this, [this] {
      if (!errors.empty()) {
        const Error next = errors.front();
        errors.erase(errors.begin());
        emit errorOccurred(next);
      } else {
        emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(36.578581, -118.291995), QDateTime::currentDateTimeUtc()));
      }
    });
  }
};

// "$" + body + "*" + the XOR of the body's bytes in two hex digits.
QByteArray nmeaSentence(const QByteArray& body) {
  unsigned char checksum = 0;
  for (const char c : body) {
    checksum ^= static_cast<unsigned char>(c);
  }
  return "$" + body + "*" + QByteArray::number(checksum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

}  // namespace

class PlatformQtTests : public QObject {
  Q_OBJECT

 private slots:
  // --- Main-thread jobs ---

  void jobsPostedFromAnyThreadRunOnTheMainThreadInOrder() {
    QThread* const mainThread = QThread::currentThread();
    std::vector<int> order;
    bool allOnMainThread = true;
    std::thread worker([&] {
      for (int i = 0; i < 100; ++i) {
        qt::postToMainThread([&, i] {
          allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
          order.push_back(i);
        });
      }
    });
    worker.join();
    QVERIFY(order.empty());  // posting never runs the job in place
    QTRY_COMPARE(order.size(), std::size_t{100});
    QVERIFY(allOnMainThread);
    QVERIFY(std::is_sorted(order.begin(), order.end()));
  }

  // The main thread runs the jobs while the worker is still posting, so nothing but
  // the hand-over orders the worker's writes of a job's data before the job's reads
  // of them: under the thread sanitizer this fails if that hand-over is not stated.
  void jobsRunWhileOthersAreBeingPostedGetTheirData() {
    constexpr int count = 2000;
    std::vector<int> received;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
      for (int i = 0; i < count; ++i) {
        qt::postToMainThread([&received, data = std::make_shared<std::vector<int>>(4, i)] {
          received.push_back(data->back());
        });
      }
      posted = true;
    });
    while (!posted.load()) {
      QCoreApplication::processEvents();
    }
    worker.join();
    QTRY_COMPARE(received.size(), std::size_t{count});
    for (int i = 0; i < count; ++i) {
      QCOMPARE(received[static_cast<std::size_t>(i)], i);
    }
  }

  void aJobForAnObjectThatIsGoneIsDropped() {
    auto target = std::make_unique<QObject>();
    int ran = 0;
    const QPointer<QObject> weak(target.get());
    qt::postToMainThread(weak, [&](QObject&) { ++ran; });
    qt::postToMainThread(weak, [&](QObject&) { ++ran; });
    QCoreApplication::processEvents();
    QCOMPARE(ran, 2);
    qt::postToMainThread(weak, [&](QObject&) { ++ran; });
    target.reset();
    QCoreApplication::processEvents();
    QCOMPARE(ran, 2);
  }

  // Qt drops the queued call of a context destroyed before the call's turn; the
  // jobs carry data made on the posting thread, which is freed unrun on this one.
  void aJobWhoseContextIsGoneIsDropped() {
    auto context = std::make_unique<QObject>();
    int ran = 0;
    std::thread worker([&] {
      for (int i = 0; i < 10; ++i) {
        qt::post(context.get(), [&ran, data = std::vector<int>(1000, i)] { ran += data.front() >= 0 ? 1 : 0; });
      }
    });
    worker.join();
    qt::post(context.get(), [&ran] { ++ran; });
    QCoreApplication::processEvents();
    QCOMPARE(ran, 11);

    std::thread secondWorker([&] {
      qt::post(context.get(), [&ran, data = std::vector<int>(1000, 1)] { ran += data.front(); });
    });
    secondWorker.join();
    context.reset();
    QCoreApplication::processEvents();
    QCOMPARE(ran, 11);
    qt::post(nullptr, [&ran] { ++ran; });
    QCoreApplication::processEvents();
    QCOMPARE(ran, 11);
  }

  void aBackgroundRunWorksOffTheMainThreadAndReportsBack() {
    QThread* const mainThread = QThread::currentThread();
    std::atomic<bool> ranOffMain{false};
    bool reported = false;
    qt::startBackgroundRun([&] {
      ranOffMain = QThread::currentThread() != mainThread;
      qt::postToMainThread([&] { reported = QThread::currentThread() == mainThread; });
    });
    QTRY_VERIFY(reported);
    QVERIFY(ranOffMain.load());
  }

  // Qt's raster engine waits on the GUI thread for work it gave its global pool: a
  // background run must never take a thread of that pool, even when it has one.
  void aBackgroundRunLeavesQtsGlobalPoolAlone() {
    QThreadPool& global = *QThreadPool::globalInstance();
    const int threads = global.maxThreadCount();
    global.setMaxThreadCount(1);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> started{false};
    qt::startBackgroundRun([opened, &started] {
      started = true;
      opened.wait();
    });
    QTRY_VERIFY(started.load());
    std::atomic<bool> globalJobRan{false};
    global.start([&globalJobRan] { globalJobRan = true; });
    const bool ran = QTest::qWaitFor([&] { return globalJobRan.load(); }, 5000);
    gate.set_value();
    QVERIFY(qt::waitForBackgroundRuns(10000));
    global.waitForDone();
    global.setMaxThreadCount(threads);
    QVERIFY(ran);
  }

  // --- Qt Positioning location manager ---

  void linuxAsksNoPermissionUpFront() {
    QtPositioningLocationManager manager([](QObject* parent) { return new ScriptedSource(parent); });
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    QCOMPARE(manager.authorizationStatus(), LocationAuthorizationStatus::authorizedWhenInUse);
    manager.requestWhenInUseAuthorization();
    QCOMPARE(delegate.authorizationChanges, 1);
  }

  void aPositionIsReported() {
    ScriptedSource* source = nullptr;
    QtPositioningLocationManager manager([&](QObject* parent) { return source = new ScriptedSource(parent); });
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    QVERIFY(source == nullptr);  // made at the first request, not before
    manager.requestLocation();
    QVERIFY(source != nullptr);
    QTRY_COMPARE(delegate.answers(), 1);
    QCOMPARE(delegate.locationReports.size(), std::size_t{1});
    QCOMPARE(delegate.locationReports[0].size(), std::size_t{1});
    QCOMPARE(delegate.locationReports[0][0].latitude, 36.578581);
    QCOMPARE(delegate.locationReports[0][0].longitude, -118.291995);
  }

  void errorsAreMappedOntoFailures_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("accessDenied");
    QTest::newRow("access refused") << static_cast<int>(QGeoPositionInfoSource::AccessError) << true;
    QTest::newRow("time-out") << static_cast<int>(QGeoPositionInfoSource::UpdateTimeoutError) << false;
    QTest::newRow("closed") << static_cast<int>(QGeoPositionInfoSource::ClosedError) << false;
    QTest::newRow("unknown") << static_cast<int>(QGeoPositionInfoSource::UnknownSourceError) << false;
  }
  void errorsAreMappedOntoFailures() {
    QFETCH(int, error);
    QFETCH(bool, accessDenied);
    const auto sourceError = static_cast<QGeoPositionInfoSource::Error>(error);
    QtPositioningLocationManager manager([&](QObject* parent) {
      auto* source = new ScriptedSource(parent);
      source->errors = {sourceError};
      return source;
    });
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    manager.requestLocation();
    QTRY_COMPARE(delegate.answers(), 1);
    QCOMPARE(delegate.failures.size(), std::size_t{1});
    QCOMPARE(delegate.failures[0].accessDenied, accessDenied);
    QCOMPARE(delegate.failures[0].localizedDescription, QtPositioningLocationManager::descriptionOf(sourceError));
    QVERIFY(!delegate.failures[0].localizedDescription.isEmpty());

    // The same source answers the next request.
    manager.requestLocation();
    QTRY_COMPARE(delegate.answers(), 2);
    QCOMPARE(delegate.locationReports.size(), std::size_t{1});
  }

  void noPositionSourceIsAFailureAtEachRequestUntilOneExists() {
    int attempts = 0;
    QtPositioningLocationManager manager([&](QObject* parent) -> QGeoPositionInfoSource* {
      return ++attempts < 3 ? nullptr : new ScriptedSource(parent);
    });
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    manager.requestLocation();
    manager.requestLocation();
    QCOMPARE(delegate.failures.size(), std::size_t{2});
    QCOMPARE(delegate.failures[0].localizedDescription, QtPositioningLocationManager::noSourceDescription());
    QVERIFY(!delegate.failures[0].accessDenied);
    manager.requestLocation();
    QTRY_COMPARE(delegate.locationReports.size(), std::size_t{1});
    QCOMPARE(attempts, 3);
  }

  void noAnswerReachesADelegateAfterTheManagerIsGone() {
    RecordingDelegate delegate;
    {
      QtPositioningLocationManager manager([](QObject* parent) { return new ScriptedSource(parent); });
      manager.setDelegate(&delegate);
      manager.requestLocation();
    }
    QCoreApplication::processEvents();
    QCOMPARE(delegate.answers(), 0);
  }

  void aReplayedNmeaLogGivesItsPosition() {
    // Three fixes a second apart, the last near Lone Pine, California; a real Qt
    // Positioning source reads them as a GPS receiver's output.
    QByteArray log;
    const char* times[] = {"180000.00", "180001.00", "180002.00"};
    const char* latitudes[] = {"3634.0000", "3634.5000", "3634.7149"};
    for (int i = 0; i < 3; ++i) {
      log +=
          nmeaSentence(QByteArray("GPGGA,") + times[i] + "," + latitudes[i] + ",N,11817.5197,W,1,08,0.9,1150.0,M,,M,,");
      log +=
          nmeaSentence(QByteArray("GPRMC,") + times[i] + ",A," + latitudes[i] + ",N,11817.5197,W,0.0,0.0,011225,,,A");
    }
    auto* buffer = new QBuffer();
    buffer->setData(log);
    QtPositioningLocationManager manager([buffer](QObject* parent) {
      auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
      buffer->setParent(source);
      source->setDevice(buffer);
      return source;
    });
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    manager.requestLocation();
    QTRY_VERIFY_WITH_TIMEOUT(delegate.answers() >= 1, 20000);
    QVERIFY2(delegate.failures.empty(),
             delegate.failures.empty() ? "" : qPrintable(delegate.failures[0].localizedDescription));
    QCOMPARE(delegate.locationReports[0].size(), std::size_t{1});
    const LocationFix fix = delegate.locationReports[0][0];
    QVERIFY(fix.latitude > 36.56 && fix.latitude < 36.58);
    QVERIFY(qAbs(fix.longitude - (-(118.0 + 17.5197 / 60.0))) < 1e-6);
  }
};

QTEST_GUILESS_MAIN(PlatformQtTests)
#include "PlatformQtTests.moc"
