#include <chrono>
#include <memory>
#include <thread>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/DeviceLocationService.h"

using namespace vantorel;
using State = DeviceLocationService::State;
using vantorel::testing::FakeLocationManager;

class DeviceLocationServiceTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DeviceLocationService> service_;
  FakeLocationManager* manager_ = nullptr;  // owned by the service
  QStringList events_;                      // property changes in the order observers saw them

  DeviceLocationService& service() { return *service_; }
  FakeLocationManager& manager() { return *manager_; }

  static QString describe(const State& state) {
    switch (state.kind()) {
      case State::Kind::idle:
        return "idle";
      case State::Kind::requesting:
        return "requesting";
      case State::Kind::denied:
        return "denied";
      case State::Kind::failed:
        return "failed(" + state.message() + ")";
    }
    return {};
  }

 private slots:
  void init() {
    auto manager = std::make_unique<FakeLocationManager>();
    manager_ = manager.get();
    service_ = std::make_unique<DeviceLocationService>(std::move(manager));
    events_.clear();
    connect(service_.get(), &DeviceLocationService::stateChanged, this,
            [this] { events_ << "state " + describe(service_->state()); });
    connect(service_.get(), &DeviceLocationService::lastCoordinateChanged, this, [this] {
      const auto& c = service_->lastCoordinate();
      events_ << (c ? QString("coordinate %1 %2").arg(c->latitude).arg(c->longitude) : QString("coordinate none"));
    });
  }
  void cleanup() { service_.reset(); }

  void startsIdleWithoutAPosition() {
    QCOMPARE(service().state(), State::idle());
    QVERIFY(!service().lastCoordinate().has_value());
    QVERIFY(manager().delegate() != nullptr);
  }

  void withPermissionAPositionArrivesInALaterTurn() {
    service().requestCurrentLocation();
    QCOMPARE(service().state(), State::requesting());
    QCOMPARE(manager().locationRequests, 1);
    QCOMPARE(manager().authorizationRequests, 0);

    manager().sendLocations({{36.5, -118.25}});
    QCOMPARE(service().state(), State::requesting());  // nothing changes during the notification
    QVERIFY(!service().lastCoordinate().has_value());
    QCoreApplication::processEvents();
    QCOMPARE(events_, (QStringList{"state requesting", "coordinate 36.5 -118.25", "state idle"}));
    QCOMPARE(service().lastCoordinate(), std::optional(GeoCoordinate(36.5, -118.25)));
  }

  void everyAuthorizedStatusAsksForAPosition_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("always") << 3;
    QTest::newRow("when in use") << 4;
    QTest::newRow("a value the platform may add") << 7;
  }
  void everyAuthorizedStatusAsksForAPosition() {
    QFETCH(int, status);
    manager().status = static_cast<LocationAuthorizationStatus>(status);
    service().requestCurrentLocation();
    QCOMPARE(manager().locationRequests, 1);
    QCOMPARE(service().state(), State::requesting());
  }

  void refusedEarlierEndsInDeniedAtOnce_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("denied") << 2;
    QTest::newRow("restricted") << 1;
  }
  void refusedEarlierEndsInDeniedAtOnce() {
    QFETCH(int, status);
    manager().status = static_cast<LocationAuthorizationStatus>(status);
    service().requestCurrentLocation();
    QCOMPARE(events_, (QStringList{"state requesting", "state denied"}));
    QCOMPARE(manager().locationRequests, 0);
  }

  void notYetAskedAsksForPermissionThenFollowsTheAnswer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("granted") << 4 << QStringList{"state requesting", "coordinate 1 2", "state idle"};
    QTest::newRow("refused") << 2 << QStringList{"state requesting", "state denied"};
  }
  void notYetAskedAsksForPermissionThenFollowsTheAnswer() {
    QFETCH(int, answer);
    QFETCH(QStringList, expected);
    manager().status = LocationAuthorizationStatus::notDetermined;
    manager().onLocationRequest = [](FakeLocationManager& m) { m.sendLocations({{1, 2}}); };
    service().requestCurrentLocation();
    QCOMPARE(manager().authorizationRequests, 1);
    QCOMPARE(manager().locationRequests, 0);
    QCoreApplication::processEvents();
    QCOMPARE(service().state(), State::requesting());  // waiting for the user

    manager().status = static_cast<LocationAuthorizationStatus>(answer);
    manager().sendAuthorizationChange();
    QCOMPARE(manager().locationRequests, 0);  // the status is read in a later turn
    QTRY_COMPARE(events_, expected);
  }

  void anUndecidedAuthorizationReportDoesNothing() {
    manager().status = LocationAuthorizationStatus::notDetermined;
    manager().sendAuthorizationChange();
    QCoreApplication::processEvents();
    QVERIFY(events_.isEmpty());
    QCOMPARE(manager().locationRequests, 0);
  }

  void anAuthorizedReportWhileIdleStillAsksAndUpdates() {
    manager().onLocationRequest = [](FakeLocationManager& m) { m.sendLocations({{5, 6}}); };
    manager().sendAuthorizationChange();
    // The state was idle and stays idle: only the position is news.
    QTRY_COMPARE(events_, QStringList{"coordinate 5 6"});
    QCOMPARE(service().state(), State::idle());
    QCOMPARE(manager().locationRequests, 1);
  }

  void theMostRecentOfSeveralPositionsIsKept() {
    service().requestCurrentLocation();
    manager().sendLocations({{1, 1}, {2, 2}, {3, 3}});
    QCoreApplication::processEvents();
    QCOMPARE(service().lastCoordinate(), std::optional(GeoCoordinate(3, 3)));
    QCOMPARE(service().state(), State::idle());
  }

  // Observers hear of a position only when it moved: the panel moves the site on
  // every notification.
  void theSamePositionAgainIsNoChange() {
    service().requestCurrentLocation();
    manager().sendLocations({{47.6, -122.3}});
    QCoreApplication::processEvents();
    events_.clear();
    service().requestCurrentLocation();
    manager().sendLocations({{47.6, -122.3}});
    QCoreApplication::processEvents();
    QCOMPARE(events_, (QStringList{"state requesting", "state idle"}));
  }

  void anEmptyReportChangesNothing() {
    service().requestCurrentLocation();
    events_.clear();
    manager().sendLocations({});
    QCoreApplication::processEvents();
    QVERIFY(events_.isEmpty());
    QCOMPARE(service().state(), State::requesting());
  }

  void aFailureKeepsTheLastPosition() {
    service().requestCurrentLocation();
    manager().sendLocations({{47.6, -122.3}});
    QCoreApplication::processEvents();
    service().requestCurrentLocation();
    manager().sendFailure("No position arrived in time.");
    QCoreApplication::processEvents();
    QCOMPARE(service().state(), State::failed("No position arrived in time."));
    QCOMPARE(service().lastCoordinate(), std::optional(GeoCoordinate(47.6, -122.3)));
  }

  // No answer at all (GeoClue without a source): the request ends after its time
  // with a message, and what comes later is dropped; a new request is heard again.
  void aRequestWithoutAnAnswerTimesOut() {
    service().setRequestTimeout(std::chrono::milliseconds(200));
    service().requestCurrentLocation();
    QCOMPARE(service().state(), State::requesting());
    const State timedOut = State::failed(DeviceLocationService::timeoutMessage(std::chrono::milliseconds(200)));
    QTRY_COMPARE(service().state(), timedOut);
    QCOMPARE(DeviceLocationService::timeoutMessage(DeviceLocationService::defaultRequestTimeout),
             "no position arrived within 30 seconds. Check that location services are turned on, or enter "
             "coordinates below.");
    manager().sendLocations({{36.5, -118.25}});
    manager().sendFailure("late");
    QCoreApplication::processEvents();
    QCOMPARE(service().state(), timedOut);
    QVERIFY(!service().lastCoordinate().has_value());

    service().requestCurrentLocation();
    manager().sendLocations({{36.5, -118.25}});
    QCoreApplication::processEvents();
    QCOMPARE(service().state(), State::idle());
    QCOMPARE(service().lastCoordinate(), std::optional(GeoCoordinate(36.5, -118.25)));
  }

  void aCancelledRequestIgnoresItsLateAnswer() {
    service().cancelRequest();  // nothing under way: nothing happens
    QVERIFY(events_.isEmpty());
    service().requestCurrentLocation();
    service().cancelRequest();
    QCOMPARE(service().state(), State::idle());
    manager().sendLocations({{36.5, -118.25}});
    manager().sendAuthorizationChange();
    QCoreApplication::processEvents();
    QCOMPARE(events_, (QStringList{"state requesting", "state idle"}));
    QCOMPARE(manager().locationRequests, 1);
  }

  void aRefusalReportedWithTheAnswerIsDenied() {
    service().requestCurrentLocation();
    manager().sendFailure("refused", /*accessDenied=*/true);
    QCoreApplication::processEvents();
    QCOMPARE(service().state(), State::denied());
    // A new request asks again: the location service may allow it now.
    service().requestCurrentLocation();
    QCOMPARE(manager().locationRequests, 2);
  }

  void answersTakeEffectInTheOrderTheyCame_data() {
    QTest::addColumn<bool>("failureFirst");
    QTest::addColumn<QString>("finalState");
    QTest::newRow("failure, then position") << true << "idle";
    QTest::newRow("position, then failure") << false << "failed(lost)";
  }
  void answersTakeEffectInTheOrderTheyCame() {
    QFETCH(bool, failureFirst);
    QFETCH(QString, finalState);
    service().requestCurrentLocation();
    if (failureFirst) {
      manager().sendFailure("lost");
      manager().sendLocations({{1, 2}});
    } else {
      manager().sendLocations({{1, 2}});
      manager().sendFailure("lost");
    }
    QCoreApplication::processEvents();
    QCOMPARE(describe(service().state()), finalState);
    QCOMPARE(service().lastCoordinate(), std::optional(GeoCoordinate(1, 2)));
  }

  void answersFromAnotherThreadAreAppliedOnTheMainThread() {
    QThread* const mainThread = QThread::currentThread();
    bool allOnMainThread = true;
    // Direct connections run the slots on the thread that wrote the property.
    const auto check = [&] { allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread; };
    connect(&service(), &DeviceLocationService::stateChanged, this, check, Qt::DirectConnection);
    connect(&service(), &DeviceLocationService::lastCoordinateChanged, this, check, Qt::DirectConnection);
    service().requestCurrentLocation();
    std::thread platformThread([this] {
      manager().sendLocations({{10, 20}});
      manager().sendFailure("gone");
    });
    platformThread.join();
    QTRY_COMPARE(service().state(), State::failed("gone"));
    QVERIFY(allOnMainThread);
    QCOMPARE(events_, (QStringList{"state requesting", "coordinate 10 20", "state idle", "state failed(gone)"}));
  }

  void anAnswerForAServiceThatIsGoneIsDropped() {
    service().requestCurrentLocation();
    manager().sendLocations({{1, 2}});
    service_.reset();
    QCoreApplication::processEvents();  // must not touch the destroyed service
    QVERIFY(!service_);
  }

  void statesCompareByCaseAndMessage() {
    QCOMPARE(State::failed("x"), State::failed("x"));
    QVERIFY(State::failed("x") != State::failed("y"));
    const State others[] = {State::idle(), State::requesting(), State::denied()};
    for (const State& other : others) {
      QVERIFY(State::failed("") != other);
      QVERIFY(State::failed("x") != other);
    }
    QCOMPARE(State::idle(), State::idle());
    QVERIFY(State::idle() != State::requesting());
    QVERIFY(State::requesting() != State::denied());
  }
};

QTEST_GUILESS_MAIN(DeviceLocationServiceTests)
#include "DeviceLocationServiceTests.moc"
