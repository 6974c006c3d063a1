#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/engine/ElevationProviding.h"
#include "core/engine/TerrainProfile.h"

namespace vantorel {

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

  // The points the form above looks the heights up at, without looking them up.
  static std::vector<GeoCoordinate> coordinatesAlong(const GeoCoordinate& origin, double bearingDegrees,
                                                     std::span<const double> distancesMeters);
};

}  // namespace vantorel
