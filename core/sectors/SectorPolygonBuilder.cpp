#include "core/sectors/SectorPolygonBuilder.h"

#include <algorithm>
#include <cmath>

#include "core/geodesy/GeoMath.h"

namespace vantorel::SectorPolygonBuilder {

namespace {
double boundaryOf(const BearingSample& sample, const std::string& bandId) {
  const auto found = sample.bandBoundaries.find(bandId);
  return found == sample.bandBoundaries.end() ? 0.0 : found->second;
}

bool samePoint(const GeoCoordinate& a, const GeoCoordinate& b) {
  constexpr double toleranceDegrees = 1e-9;
  return std::fabs(a.latitude - b.latitude) < toleranceDegrees &&
         std::fabs(std::remainder(a.longitude - b.longitude, 360.0)) < toleranceDegrees;
}

// Closes one band's runs: the last run may go on into the first across bearing 0,
// and a single run around the whole circle is a ring without the site.
void finishOutline(ReachOutline& outline) {
  auto& runs = outline.rings;
  if (runs.size() > 1 && samePoint(runs.back().back(), runs.front()[1])) {
    std::vector<GeoCoordinate> merged = std::move(runs.back());
    merged.insert(merged.end(), runs.front().begin() + 2, runs.front().end());
    runs.front() = std::move(merged);
    runs.pop_back();
  }
  if (runs.size() == 1 && runs.front().size() > 3 && samePoint(runs.front().back(), runs.front()[1])) {
    runs.front() = std::vector<GeoCoordinate>(runs.front().begin() + 1, runs.front().end() - 1);
  }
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

std::vector<ReachOutline> buildReachOutlines(const std::vector<CoverageSector>& sectors) {
  std::vector<ReachOutline> outlines;
  for (const CoverageSector& sector : sectors) {
    if (sector.coordinates.size() < 2) {
      continue;
    }
    if (outlines.empty() || outlines.back().bandId != sector.bandId) {
      if (!outlines.empty()) {
        finishOutline(outlines.back());
      }
      outlines.push_back(ReachOutline{sector.bandId, sector.colorRGBA, sector.strength, {}});
    }
    auto& runs = outlines.back().rings;
    const auto edge = sector.coordinates.begin() + 1;
    if (!runs.empty() && samePoint(runs.back().back(), *edge)) {
      runs.back().insert(runs.back().end(), edge + 1, sector.coordinates.end());
    } else {
      runs.push_back(sector.coordinates);  // the site, then the edge
    }
  }
  if (!outlines.empty()) {
    finishOutline(outlines.back());
  }
  return outlines;
}

}  // namespace vantorel::SectorPolygonBuilder
