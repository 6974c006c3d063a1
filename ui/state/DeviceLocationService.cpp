#include "ui/state/DeviceLocationService.h"

#include <utility>

#include <QPointer>

#include "platform/qt/MainThreadJobs.h"
#include "ui/state/StoredValue.h"

namespace vantorel {

namespace {

enum class Permission { notDetermined, refused, granted };

Permission permissionOf(LocationAuthorizationStatus status) {
  switch (static_cast<int>(status)) {
    case 0:
      return Permission::notDetermined;
    case 1:  // restricted
    case 2:  // denied
      return Permission::refused;
    default:
      return Permission::granted;
  }
}

}  // namespace

DeviceLocationService::DeviceLocationService(std::unique_ptr<LocationManager> manager, QObject* parent)
    : QObject(parent), manager_(std::move(manager)) {
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    if (state_.kind() == State::Kind::requesting) {
      abandonRequest(State::failed(timeoutMessage(requestTimeout_)));
    }
  });
  // Last, once everything else is in place: the manager may answer at once.
  manager_->setDelegate(this);
}

DeviceLocationService::~DeviceLocationService() {
  manager_->setDelegate(nullptr);
  manager_.reset();
}

QString DeviceLocationService::timeoutMessage(std::chrono::milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return QStringLiteral("no position arrived within %1 seconds. Check that location services are turned on, or "
                        "enter coordinates below.")
      .arg(seconds);
}

void DeviceLocationService::requestCurrentLocation() {
  abandoned_ = false;
  timeout_.start(requestTimeout_);
  setState(State::requesting());
  switch (permissionOf(manager_->authorizationStatus())) {
    case Permission::notDetermined:
      manager_->requestWhenInUseAuthorization();  // the authorization answer continues
      break;
    case Permission::refused:
      timeout_.stop();
      setState(State::denied());
      break;
    case Permission::granted:
      manager_->requestLocation();
      break;
  }
}

void DeviceLocationService::cancelRequest() {
  if (state_.kind() == State::Kind::requesting) {
    abandonRequest(State::idle());
  }
}

void DeviceLocationService::abandonRequest(State state) {
  timeout_.stop();
  abandoned_ = true;
  setState(std::move(state));
}

void DeviceLocationService::locationManagerDidChangeAuthorization(LocationManager& /*manager*/) {
  qt::postToMainThread(QPointer<DeviceLocationService>(this), [](DeviceLocationService& service) {
    if (service.abandoned_) {
      return;
    }
    switch (permissionOf(service.manager_->authorizationStatus())) {
      case Permission::notDetermined:
        break;
      case Permission::refused:
        service.timeout_.stop();
        service.setState(State::denied());
        break;
      case Permission::granted:
        // Also when nothing is under way: its answer still updates lastCoordinate.
        service.manager_->requestLocation();
        break;
    }
  });
}

void DeviceLocationService::locationManagerDidUpdateLocations(LocationManager& /*manager*/,
                                                              const std::vector<LocationFix>& locations) {
  if (locations.empty()) {
    return;
  }
  const LocationFix latest = locations.back();
  qt::postToMainThread(QPointer<DeviceLocationService>(this), [latest](DeviceLocationService& service) {
    if (service.abandoned_) {
      return;
    }
    service.timeout_.stop();
    service.setLastCoordinate(GeoCoordinate(latest.latitude, latest.longitude));
    service.setState(State::idle());
  });
}

void DeviceLocationService::locationManagerDidFail(LocationManager& /*manager*/, const LocationFailure& failure) {
  qt::postToMainThread(QPointer<DeviceLocationService>(this), [failure](DeviceLocationService& service) {
    if (service.abandoned_) {
      return;
    }
    service.timeout_.stop();
    // On Linux a refusal of access comes as the request's error, not as a status.
    service.setState(failure.accessDenied ? State::denied() : State::failed(failure.localizedDescription));
  });
}

void DeviceLocationService::setState(State state) {
  if (storeIfChanged(state_, std::move(state))) {
    emit stateChanged();
  }
}

void DeviceLocationService::setLastCoordinate(std::optional<GeoCoordinate> coordinate) {
  if (storeIfChanged(lastCoordinate_, coordinate)) {
    emit lastCoordinateChanged();
  }
}

}  // namespace vantorel
