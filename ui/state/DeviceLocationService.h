#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/geodesy/GeoCoordinate.h"
#include "platform/qt/LocationManager.h"

namespace vantorel {

// Obtains the computer's position once per request, so that the user can put the
// site where they are. Wraps a location manager and is its delegate; publishes
// `state` (shown by the panel) and `lastCoordinate` (the latest position received,
// never cleared).
//
// A request that has had no answer after requestTimeout() ends as `failed` with
// timeoutMessage(); the user may also cancel it. Either way its late answers are
// dropped until the next request, so a position that comes after all does not move
// the site behind the user's back.
//
// The manager's answers may arrive on any thread and change nothing directly: each
// becomes a main-thread job, run in the order the answers came, which reads the
// status, asks the manager or sets the properties. So both properties change only on
// the main thread, in a later turn of the event loop than the answer itself.
//
// Thread safety: lives on the main thread; all operations are called there.
class DeviceLocationService final : public QObject, private LocationManagerDelegate {
  Q_OBJECT

 public:
  class State {
   public:
    enum class Kind {
      idle,        // nothing under way; also after a position arrived
      requesting,  // waiting for permission or for a position
      denied,      // the user or a policy refused location access
      failed,      // the location manager reported an error; see message()
    };

    static State idle() { return State(Kind::idle, {}); }
    static State requesting() { return State(Kind::requesting, {}); }
    static State denied() { return State(Kind::denied, {}); }
    static State failed(QString message) { return State(Kind::failed, std::move(message)); }

    Kind kind() const { return kind_; }
    // The platform's text for `failed`; empty otherwise.
    const QString& message() const { return message_; }

    // By case and, for `failed`, by message.
    friend bool operator==(const State& a, const State& b) { return a.kind_ == b.kind_ && a.message_ == b.message_; }
    friend bool operator!=(const State& a, const State& b) { return !(a == b); }

   private:
    State(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    QString message_;
  };

  // On a location manager (the program's is Qt Positioning, built by its composition
  // root); the service owns it and becomes its delegate.
  explicit DeviceLocationService(std::unique_ptr<LocationManager> manager, QObject* parent = nullptr);
  ~DeviceLocationService() override;

  const State& state() const { return state_; }
  const std::optional<GeoCoordinate>& lastCoordinate() const { return lastCoordinate_; }
  LocationManager& manager() const { return *manager_; }

  // Accepted in every state, also while a request is under way (the wait for an
  // answer starts again).
  Q_INVOKABLE void requestCurrentLocation();
  // Gives up the request under way: back to `idle`, its answers dropped. Nothing
  // while no request is under way.
  Q_INVOKABLE void cancelRequest();

  // How long a request waits for an answer (30 s unless set: GeoClue may take a
  // while for a first Wi-Fi fix, and never answers at all without a source).
  static constexpr std::chrono::milliseconds defaultRequestTimeout{30000};
  std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
  void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
  // The failure a request ends in when its time is up.
  static QString timeoutMessage(std::chrono::milliseconds timeout);

 signals:
  // Emitted after the value changed, never for an equal write.
  void stateChanged();
  void lastCoordinateChanged();

 private:
  void locationManagerDidChangeAuthorization(LocationManager& manager) override;
  void locationManagerDidUpdateLocations(LocationManager& manager, const std::vector<LocationFix>& locations) override;
  void locationManagerDidFail(LocationManager& manager, const LocationFailure& failure) override;

  void setState(State state);
  void setLastCoordinate(std::optional<GeoCoordinate> coordinate);
  // Ends the request under way (timed out or cancelled) in `state`.
  void abandonRequest(State state);

  std::unique_ptr<LocationManager> manager_;
  State state_ = State::idle();
  std::optional<GeoCoordinate> lastCoordinate_;
  std::chrono::milliseconds requestTimeout_ = defaultRequestTimeout;
  QTimer timeout_;
  // The last request was given up: its answers are dropped until the next one.
  bool abandoned_ = false;
};

}  // namespace vantorel
