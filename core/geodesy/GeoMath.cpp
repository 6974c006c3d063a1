#include "core/geodesy/GeoMath.h"

#include <cmath>

namespace vantorel::GeoMath {

double degreesToRadians(double degrees) { return (degrees * pi) / 180.0; }

double radiansToDegrees(double radians) { return (radians * 180.0) / pi; }

double depressionAngleDegrees(double fromHeightMeters, double toHeightMeters, double distanceMeters) {
  return radiansToDegrees(std::atan2(fromHeightMeters - toHeightMeters, distanceMeters) +
                          distanceMeters / earthBulgeDivisorMeters);
}

double distanceMeters(const GeoCoordinate& from, const GeoCoordinate& to) {
  const double phi1 = (from.latitude * pi) / 180.0;
  const double phi2 = (to.latitude * pi) / 180.0;
  const double s = std::sin(((to.longitude - from.longitude) * pi / 180.0) * 0.5);
  const double t = std::sin((phi2 - phi1) * 0.5);
  const double h = std::cos(phi1) * std::cos(phi2) * s * s + t * t;
  const double c = std::atan2(std::sqrt(h), std::sqrt(1.0 - h));
  return (c + c) * earthRadiusMeters;
}

double initialBearingDegrees(const GeoCoordinate& from, const GeoCoordinate& to) {
  const double deltaLambda = ((to.longitude - from.longitude) * pi) / 180.0;
  const double phi1 = (from.latitude * pi) / 180.0;
  const double phi2 = (to.latitude * pi) / 180.0;
  const double y = std::sin(deltaLambda) * std::cos(phi2);
  const double x = std::cos(phi1) * std::sin(phi2) - std::cos(deltaLambda) * (std::sin(phi1) * std::cos(phi2));
  // fmod keeps the sign of the dividend; atan2 lies in [-pi, pi], so adding 360
  // first makes the dividend positive and the result land in [0, 360).
  return std::fmod((std::atan2(y, x) * 180.0) / pi + 360.0, 360.0);
}

GeoCoordinate destination(const GeoCoordinate& origin, double bearingDegrees, double distanceMeters) {
  const double phi1 = degreesToRadians(origin.latitude);
  const double lambda1 = degreesToRadians(origin.longitude);
  const double theta = degreesToRadians(bearingDegrees);
  const double delta = distanceMeters / earthRadiusMeters;
  const double s = std::cos(theta) * (std::cos(phi1) * std::sin(delta)) + std::sin(phi1) * std::cos(delta);
  const double phi2 = std::asin(s);
  // The second argument reuses s instead of recomputing sin(phi2): the reference
  // values were produced this way.
  const double deltaLambda =
      std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1), std::cos(delta) - s * std::sin(phi1));
  const double latitude = radiansToDegrees(phi2);
  const double longitude = std::fmod(radiansToDegrees(deltaLambda + lambda1) + 540.0, 360.0) - 180.0;
  return GeoCoordinate(latitude, longitude);
}

GreatCircleWalk::GreatCircleWalk(const GeoCoordinate& origin, double bearingDegrees) {
  const double phi1 = degreesToRadians(origin.latitude);
  const double theta = degreesToRadians(bearingDegrees);
  lambda1_ = degreesToRadians(origin.longitude);
  cosPhi1_ = std::cos(phi1);
  sinPhi1_ = std::sin(phi1);
  cosTheta_ = std::cos(theta);
  sinTheta_ = std::sin(theta);
}

// destination() with its per-path terms read from the fields; the expressions are
// copied from it operand for operand, so that the roundings are the same.
GeoCoordinate GreatCircleWalk::at(double distanceMeters) const {
  const double delta = distanceMeters / earthRadiusMeters;
  const double sinDelta = std::sin(delta);
  const double cosDelta = std::cos(delta);
  const double s = cosTheta_ * (cosPhi1_ * sinDelta) + sinPhi1_ * cosDelta;
  const double phi2 = std::asin(s);
  const double deltaLambda = std::atan2(sinTheta_ * sinDelta * cosPhi1_, cosDelta - s * sinPhi1_);
  const double latitude = radiansToDegrees(phi2);
  const double longitude = std::fmod(radiansToDegrees(deltaLambda + lambda1_) + 540.0, 360.0) - 180.0;
  return GeoCoordinate(latitude, longitude);
}

GreatCircleStep::GreatCircleStep(double distanceMeters) {
  const double delta = distanceMeters / earthRadiusMeters;
  sinDelta = std::sin(delta);
  cosDelta = std::cos(delta);
}

// at(d) with the distance's terms read from the step.
GeoCoordinate GreatCircleWalk::at(const GreatCircleStep& step) const {
  const double s = cosTheta_ * (cosPhi1_ * step.sinDelta) + sinPhi1_ * step.cosDelta;
  const double phi2 = std::asin(s);
  const double deltaLambda = std::atan2(sinTheta_ * step.sinDelta * cosPhi1_, step.cosDelta - s * sinPhi1_);
  const double latitude = radiansToDegrees(phi2);
  const double longitude = std::fmod(radiansToDegrees(deltaLambda + lambda1_) + 540.0, 360.0) - 180.0;
  return GeoCoordinate(latitude, longitude);
}

}  // namespace vantorel::GeoMath
