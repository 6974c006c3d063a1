#include "core/engine/TerrainProfileSampler.h"

#include <utility>
#include <vector>

#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"

namespace vantorel {

SampleDistances::SampleDistances(std::vector<double> distancesMeters) : meters_(std::move(distancesMeters)) {
  steps_.reserve(meters_.size());
  for (const double d : meters_) {
    steps_.emplace_back(d);
  }
}

SampleDistances SampleDistances::evenlySpaced(double distanceMeters, std::int64_t sampleCount) {
  VANTOREL_PRECONDITION(sampleCount >= 2, "a terrain profile needs at least 2 samples");
  const auto count = static_cast<std::size_t>(sampleCount);
  const double spacing = distanceMeters / static_cast<double>(sampleCount - 1);
  std::vector<double> distances(count);
  for (std::size_t i = 0; i < count; ++i) {
    distances[i] = static_cast<double>(i) * spacing;
  }
  return SampleDistances(std::move(distances));
}

TerrainProfileSampler::TerrainProfileSampler(std::shared_ptr<ElevationProviding> provider)
    : elevationProvider(std::move(provider)) {
  VANTOREL_PRECONDITION(elevationProvider != nullptr, "the terrain sampler needs an elevation provider");
}

TerrainProfile TerrainProfileSampler::sampleProfile(const GeoCoordinate& origin, double bearingDegrees,
                                                    double distanceMeters, std::int64_t sampleCount,
                                                    double transmitterAntennaHeightAGL,
                                                    double receiverAntennaHeightAGL, double frequencyMHz,
                                                    std::vector<GeoCoordinate>* coordinates) const {
  VANTOREL_PRECONDITION(sampleCount >= 2, "a terrain profile needs at least 2 samples");
  return sampleProfile(origin, bearingDegrees, SampleDistances::evenlySpaced(distanceMeters, sampleCount),
                       transmitterAntennaHeightAGL, receiverAntennaHeightAGL, frequencyMHz, coordinates);
}

TerrainProfile TerrainProfileSampler::sampleProfile(const GeoCoordinate& origin, double bearingDegrees,
                                                    std::span<const double> distances,
                                                    double transmitterAntennaHeightAGL,
                                                    double receiverAntennaHeightAGL, double frequencyMHz,
                                                    std::vector<GeoCoordinate>* coordinates) const {
  VANTOREL_PRECONDITION(distances.size() >= 2, "a terrain profile needs at least 2 samples");
  return sampleProfile(origin, bearingDegrees, SampleDistances(std::vector<double>(distances.begin(), distances.end())),
                       transmitterAntennaHeightAGL, receiverAntennaHeightAGL, frequencyMHz, coordinates);
}

TerrainProfile TerrainProfileSampler::sampleProfile(const GeoCoordinate& origin, double bearingDegrees,
                                                    const SampleDistances& sampleDistances,
                                                    double transmitterAntennaHeightAGL,
                                                    double receiverAntennaHeightAGL, double frequencyMHz,
                                                    std::vector<GeoCoordinate>* coordinatesOut) const {
  const std::span<const double> distances = sampleDistances.meters();
  VANTOREL_PRECONDITION(distances.size() >= 2, "a terrain profile needs at least 2 samples");
  const std::size_t count = distances.size();
  std::vector<GeoCoordinate> coordinates = coordinatesAlong(origin, bearingDegrees, sampleDistances);

  std::vector<double> elevations(count, 0.0);
  elevationProvider->elevationsMeters(coordinates, elevations);

  std::vector<TerrainProfilePoint> points(count);
  for (std::size_t i = 0; i < count; ++i) {
    points[i] = TerrainProfilePoint{distances[i], elevations[i]};
  }
  if (coordinatesOut != nullptr) {
    *coordinatesOut = std::move(coordinates);
  }
  return TerrainProfile(std::move(points), transmitterAntennaHeightAGL, receiverAntennaHeightAGL, frequencyMHz);
}

std::vector<GeoCoordinate> TerrainProfileSampler::coordinatesAlong(const GeoCoordinate& origin, double bearingDegrees,
                                                                   std::span<const double> distances) {
  return coordinatesAlong(origin, bearingDegrees,
                          SampleDistances(std::vector<double>(distances.begin(), distances.end())));
}

std::vector<GeoCoordinate> TerrainProfileSampler::coordinatesAlong(const GeoCoordinate& origin, double bearingDegrees,
                                                                   const SampleDistances& sampleDistances) {
  const std::span<const double> distances = sampleDistances.meters();
  const std::span<const GeoMath::GreatCircleStep> steps = sampleDistances.steps();
  std::vector<GeoCoordinate> coordinates(distances.size());
  // Walked from the site with longitude 180 written as -180 (the same meridian), so a
  // site typed either way samples the very same points. Each step holds the sine and
  // cosine walk.at(d) would take of its distance: the same doubles.
  const GeoMath::GreatCircleWalk walk(GeoCoordinate(origin.latitude, GeoMath::canonicalLongitude(origin.longitude)),
                                      bearingDegrees);
  for (std::size_t i = 0; i < distances.size(); ++i) {
    // The site itself is taken unchanged (its longitude is not normalised).
    coordinates[i] = distances[i] == 0.0 ? origin : walk.at(steps[i]);
  }
  return coordinates;
}

}  // namespace vantorel
