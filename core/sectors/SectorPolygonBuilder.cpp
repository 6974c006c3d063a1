#include "core/sectors/SectorPolygonBuilder.h"

#include <algorithm>

#include "core/geodesy/GeoMath.h"

namespace vantorel::SectorPolygonBuilder {

namespace {
double boundaryOf(const BearingSample& sample, const std::string& bandId) {
  const auto found = sample.bandBoundaries.find(bandId);
  return found == sample.bandBoundaries.end() ? 0.0 : found->second;
}
}  // namespace

std::vector<CoverageSector> buildSectors(const CoverageResult& result) {
  const auto& samples = result.bearingSamples;
  if (samples.size() < 2 || result.bands.empty()) {
    return {};
  }
  const std::size_t n = samples.size();
  const GeoCoordinate site = result.siteParameters.location;
  constexpr double fractions[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};

  std::vector<CoverageSector> sectors;
  sectors.reserve(result.bands.size() * n);
  for (const CoverageBand& band : result.bands) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = i + 1 == n ? 0 : i + 1;
      const double nearMeters = boundaryOf(samples[i], band.id);
      const double farMeters = boundaryOf(samples[j], band.id);
      if (!(nearMeters > 0.0) && !(farMeters > 0.0)) {
        continue;
      }
      const double start = samples[i].bearingDegrees;
      double delta = samples[j].bearingDegrees - start;
      if (delta > 180.0) delta -= 360.0;
      if (delta < -180.0) delta += 360.0;

      std::vector<GeoCoordinate> vertices;
      vertices.reserve(5);
      vertices.push_back(site);
      for (const double t : fractions) {
        const double distance = nearMeters + (farMeters - nearMeters) * t;
        const double bearing = start + delta * t;  // not wrapped: may leave [0, 360)
        if (distance > 0.0) {
          vertices.push_back(GeoMath::destination(site, bearing, distance));
        }
      }
      if (vertices.size() > 2) {
        sectors.push_back(
            CoverageSector{band.id + "-" + std::to_string(i), band.id, band.colorRGBA, band.strength,
                           std::move(vertices)});
      }
    }
  }
  std::stable_sort(sectors.begin(), sectors.end(),
                   [](const CoverageSector& a, const CoverageSector& b) { return a.strength < b.strength; });
  return sectors;
}

}  // namespace vantorel::SectorPolygonBuilder
