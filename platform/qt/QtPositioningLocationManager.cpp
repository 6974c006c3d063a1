#include "platform/qt/QtPositioningLocationManager.h"

#include <utility>

#include <QGeoCoordinate>

namespace vantorel {

QtPositioningLocationManager::QtPositioningLocationManager(QObject* parent)
    : QtPositioningLocationManager([](QObject* owner) { return QGeoPositionInfoSource::createDefaultSource(owner); },
                                   parent) {}

QtPositioningLocationManager::QtPositioningLocationManager(SourceFactory sourceFactory, QObject* parent)
    : QObject(parent), sourceFactory_(std::move(sourceFactory)) {}

QtPositioningLocationManager::~QtPositioningLocationManager() {
  // No answer may reach a delegate once the manager is going away.
  if (source_ != nullptr) {
    source_->disconnect(this);
  }
}

LocationAuthorizationStatus QtPositioningLocationManager::authorizationStatus() const {
  return LocationAuthorizationStatus::authorizedWhenInUse;
}

void QtPositioningLocationManager::requestWhenInUseAuthorization() {
  // Nothing to ask on this platform: report the (unchanged) authorized status.
  if (LocationManagerDelegate* receiver = delegate()) {
    receiver->locationManagerDidChangeAuthorization(*this);
  }
}

void QtPositioningLocationManager::requestLocation() {
  if (source_ == nullptr && sourceFactory_) {
    source_ = sourceFactory_(this);
    if (source_ != nullptr) {
      connect(source_, &QGeoPositionInfoSource::positionUpdated, this, &QtPositioningLocationManager::deliverPosition);
      connect(source_, &QGeoPositionInfoSource::errorOccurred, this, &QtPositioningLocationManager::deliverError);
    }
  }
  if (source_ == nullptr) {
    if (LocationManagerDelegate* receiver = delegate()) {
      receiver->locationManagerDidFail(*this, LocationFailure{false, noSourceDescription()});
    }
    return;
  }
  // Only what the request reports counts: a fresh source's error() can already read
  // UnknownSourceError before anything was asked of it.
  source_->requestUpdate();
}

void QtPositioningLocationManager::deliverPosition(const QGeoPositionInfo& position) {
  LocationManagerDelegate* receiver = delegate();
  if (receiver == nullptr) {
    return;
  }
  const QGeoCoordinate coordinate = position.coordinate();
  if (!coordinate.isValid()) {
    receiver->locationManagerDidFail(
        *this, LocationFailure{false, QStringLiteral("The location service reported a position without coordinates.")});
    return;
  }
  receiver->locationManagerDidUpdateLocations(*this, {LocationFix{coordinate.latitude(), coordinate.longitude()}});
}

void QtPositioningLocationManager::deliverError(QGeoPositionInfoSource::Error error) {
  LocationManagerDelegate* receiver = delegate();
  if (receiver == nullptr || error == QGeoPositionInfoSource::NoError) {
    return;
  }
  receiver->locationManagerDidFail(*this,
                                   LocationFailure{error == QGeoPositionInfoSource::AccessError, descriptionOf(error)});
}

QString QtPositioningLocationManager::descriptionOf(QGeoPositionInfoSource::Error error) {
  switch (error) {
    case QGeoPositionInfoSource::AccessError:
      return QStringLiteral("The system's location service refused access to the current position.");
    case QGeoPositionInfoSource::ClosedError:
      return QStringLiteral("The connection to the system's location service was closed.");
    case QGeoPositionInfoSource::UpdateTimeoutError:
      return QStringLiteral("No position arrived in time. Check that location services are turned on.");
    case QGeoPositionInfoSource::UnknownSourceError:
      return QStringLiteral("The system's location service reported an unknown error.");
    case QGeoPositionInfoSource::NoError:
      break;
  }
  return QStringLiteral("The system's location service reported an error.");
}

QString QtPositioningLocationManager::noSourceDescription() {
  return QStringLiteral("No location service is available on this computer.");
}

}  // namespace vantorel
