#pragma once

#include <functional>

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>

#include "platform/qt/LocationManager.h"

namespace vantorel {

// The location manager on Qt Positioning: the system's default position source
// (GeoClue on Linux), or any source a factory makes (an NMEA log, for example).
//
// Linux asks for no permission up front: the status is always authorized, and a
// refusal by the location service arrives with the request's answer (AccessError),
// reported as a failure with accessDenied set. Every other error, a time-out
// included, is a failure with a readable text. Having no position source at all is
// a failure too, reported when a position is requested; the source is created at
// the first request and tried again at each request until one exists.
//
// Thread safety: main thread only; Qt delivers the source's signals there.
class QtPositioningLocationManager final : public QObject, public LocationManager {
  Q_OBJECT

 public:
  // Makes the source, parented to the given object, or returns null.
  using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;

  // The system's default source (QGeoPositionInfoSource::createDefaultSource).
  explicit QtPositioningLocationManager(QObject* parent = nullptr);
  explicit QtPositioningLocationManager(SourceFactory sourceFactory, QObject* parent = nullptr);
  ~QtPositioningLocationManager() override;

  LocationAuthorizationStatus authorizationStatus() const override;
  void requestWhenInUseAuthorization() override;
  void requestLocation() override;

  // The text of a failure with this error, as shown after "Couldn't get current
  // location: ".
  static QString descriptionOf(QGeoPositionInfoSource::Error error);
  static QString noSourceDescription();

 private:
  void deliverPosition(const QGeoPositionInfo& position);
  void deliverError(QGeoPositionInfoSource::Error error);

  SourceFactory sourceFactory_;
  QGeoPositionInfoSource* source_ = nullptr;  // child of this object
};

}  // namespace vantorel
