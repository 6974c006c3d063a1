#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/engine/ElevationProviding.h"
#include "core/engine/TerrainProfile.h"
#include "core/geodesy/GeoMath.h"

namespace vantorel {

// The distances from the site at which a run samples every bearing, in metres, with
// the great-circle terms that depend on the distance alone (GeoMath::GreatCircleStep)
// taken once for all the bearings. Sampling at these gives the points sampling at
// the bare distances gives, bit for bit.
class SampleDistances {
 public:
  explicit SampleDistances(std::vector<double> distancesMeters);
  // `sampleCount` distances i × spacing from 0 to `distanceMeters`, spacing =
  // distanceMeters / (sampleCount − 1). Precondition: sampleCount >= 2.
  static SampleDistances evenlySpaced(double distanceMeters, std::int64_t sampleCount);

  std::span<const double> meters() const { return meters_; }
  std::span<const GeoMath::GreatCircleStep> steps() const { return steps_; }

 private:
  std::vector<double> meters_;
  std::vector<GeoMath::GreatCircleStep> steps_;
};

// Samples the ground along one bearing from a site. Keeps no state besides the
// shared provider, so one sampler serves any number of concurrent samplings.
struct TerrainProfileSampler {
  std::shared_ptr<ElevationProviding> elevationProvider;

  explicit TerrainProfileSampler(std::shared_ptr<ElevationProviding> provider);

  // `sampleCount` equally spaced points from the origin (distance 0, the origin
  // itself) to `distanceMeters` along `bearingDegrees`: GeoMath::destination's
  // points, walked from the origin with longitude 180 written as -180; every height is asked of the provider in one batch
  // (ElevationProviding::elevationsMeters). Blocks until all are in; a lookup
  // failure is rethrown unchanged.
  // Precondition: sampleCount >= 2.
  TerrainProfile sampleProfile(const GeoCoordinate& origin, double bearingDegrees, double distanceMeters,
                               std::int64_t sampleCount, double transmitterAntennaHeightAGL,
                               double receiverAntennaHeightAGL, double frequencyMHz,
                               std::vector<GeoCoordinate>* coordinates = nullptr) const;

  // The same at the given distances from the origin along `bearingDegrees` (metres,
  // in the order given; a distance of 0 is the origin itself). The equally spaced
  // form above is this one with distances i × spacing, so a path sampled here at a
  // run's distances is the very path that run sampled. With `coordinates`, the
  // points' coordinates are left there, in the same order.
  // Precondition: at least 2 distances.
  TerrainProfile sampleProfile(const GeoCoordinate& origin, double bearingDegrees,
                               std::span<const double> distancesMeters, double transmitterAntennaHeightAGL,
                               double receiverAntennaHeightAGL, double frequencyMHz,
                               std::vector<GeoCoordinate>* coordinates = nullptr) const;

  // The same at a run's distances, shared by its bearings.
  TerrainProfile sampleProfile(const GeoCoordinate& origin, double bearingDegrees, const SampleDistances& distances,
                               double transmitterAntennaHeightAGL, double receiverAntennaHeightAGL,
                               double frequencyMHz, std::vector<GeoCoordinate>* coordinates = nullptr) const;

  // The points the forms above look the heights up at, without looking them up.
  static std::vector<GeoCoordinate> coordinatesAlong(const GeoCoordinate& origin, double bearingDegrees,
                                                     std::span<const double> distancesMeters);
  static std::vector<GeoCoordinate> coordinatesAlong(const GeoCoordinate& origin, double bearingDegrees,
                                                     const SampleDistances& distances);
};

}  // namespace vantorel
