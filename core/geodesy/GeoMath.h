#pragma once

#include "core/geodesy/GeoCoordinate.h"

// Great-circle formulas on a spherical earth, and the earth-bulge term for 4/3
// refraction. Distances are metres, angles degrees unless a name says radians,
// bearings degrees clockwise from true north. Every function is pure and follows
// its formula for any input: NaN in, NaN out; negative distances or bearings
// outside [0, 360) are not rejected.
//
// The arithmetic is written in a fixed order (and built without FMA contraction)
// so that results agree to the last bit with the reference values in the tests.
namespace vantorel::GeoMath {

inline constexpr double pi = 3.141592653589793;

// Mean earth radius used by every great-circle formula.
inline constexpr double earthRadiusMeters = 6371000.0;

// earthRadiusMeters × 4 / 3: the radio horizon radius for the standard refraction
// factor k = 4/3.
inline constexpr double effectiveEarthRadiusMeters = 8494666.666666666;

// 2 × effectiveEarthRadiusMeters, the divisor of the bulge term. Written out rather
// than computed so the models use exactly the same double.
inline constexpr double earthBulgeDivisorMeters = 16989333.333333332;

double degreesToRadians(double degrees);
double radiansToDegrees(double radians);

// Haversine great-circle distance in metres.
double distanceMeters(const GeoCoordinate& from, const GeoCoordinate& to);

// Initial bearing from `from` towards `to`, in [0, 360).
double initialBearingDegrees(const GeoCoordinate& from, const GeoCoordinate& to);

// The point reached by following the great circle from `origin` on `bearingDegrees`
// for `distanceMeters`; its longitude is brought into [-180, 180).
GeoCoordinate destination(const GeoCoordinate& origin, double bearingDegrees, double distanceMeters);

// The terms of destination() that depend on the distance alone: the sine and cosine
// of the angle travelled, d / earthRadiusMeters. A run walks every bearing out to
// the same distances, so it takes them once per distance for all its bearings.
struct GreatCircleStep {
  explicit GreatCircleStep(double distanceMeters);
  double sinDelta;
  double cosDelta;
};

// The points of one great circle from an origin on a bearing: destination() with
// the terms that depend on the origin and the bearing alone (their radians, sines
// and cosines) taken once, for a terrain profile that walks out hundreds of points.
// at(d) equals destination(origin, bearingDegrees, d) bit for bit for every d: the
// same functions of the same values, combined in the same order; and so does
// at(GreatCircleStep(d)), which only takes the distance's sine and cosine from the
// step (the very doubles at(d) computes).
class GreatCircleWalk {
 public:
  GreatCircleWalk(const GeoCoordinate& origin, double bearingDegrees);
  GeoCoordinate at(double distanceMeters) const;
  GeoCoordinate at(const GreatCircleStep& step) const;

 private:
  double lambda1_;
  double cosPhi1_;
  double sinPhi1_;
  double cosTheta_;
  double sinTheta_;
};

// Longitude 180 written as -180, any other value as given. Both name one meridian;
// the tile grid has no cell east of 180, and a walk from -180 gives the same points
// whichever way the site was typed.
inline double canonicalLongitude(double longitudeDegrees) {
  return longitudeDegrees == 180.0 ? -180.0 : longitudeDegrees;
}

// Height in metres by which the 4/3-refracted earth rises above the straight chord
// of a path, at a point `d1` and `d2` metres from its two ends. Inline: the models
// evaluate it at every point of every path.
inline double earthBulgeMeters(double d1, double d2) { return (d1 * d2) / earthBulgeDivisorMeters; }

// Degrees by which a point `distanceMeters` along the ground and `toHeightMeters`
// above sea level lies below the horizontal of an antenna at `fromHeightMeters`
// (negative above it), over the 4/3-refracted earth the models use:
// atan((from − to) / d) + d / (2 k a), k a = effectiveEarthRadiusMeters. The second
// term is the horizontal's tilt against the ground's curve below it: a point level
// with the antenna 10 km away lies 0.034° below the horizontal. atan2 for the first
// term, so a distance of 0 gives ±90° (0 for equal heights).
double depressionAngleDegrees(double fromHeightMeters, double toHeightMeters, double distanceMeters);

}  // namespace vantorel::GeoMath
