/*
 * Turns a coverage result's signal grid into polygons grouped by band: the grid is resampled to a
 * raster, its cells are classified into bands, the GDAL module traces the areas, and the traced
 * rings are simplified, closed and oriented. Absent scores and a resampling error are reported in
 * `problem` with no areas, whereas a tracing failure is thrown as std::runtime_error. A result
 * without bands gives an empty answer and no problem.
 */
#include "core/export/BandAreas.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/gdal/GdalModule.h"
#include "core/raster/BandRaster.h"
#include "core/raster/SignalResampler.h"

namespace vantorel {

namespace {

// Shoelace sum over a closed ring, positive when it turns counter-clockwise with longitude as x
// and latitude as y. The ring (0,0), (1,0), (1,1), (0,1), (0,0) gives 2.
double twiceSignedArea(const std::vector<GeoCoordinate>& ring) {
  double area = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    area += ring[i].longitude * ring[i + 1].latitude - ring[i + 1].longitude * ring[i].latitude;
  }
  return area;
}

// The traced ring `points` (its first point not repeated) as closed coordinates in
// the wanted turn, without the points in the middle of a straight run of cell
// edges. Every x of one column (and y of one row) is the same double, computed from
// the same geotransform, so a straight run is recognised by equality.
std::vector<GeoCoordinate> ringOf(const std::vector<GeoCoordinate>& points, bool counterClockwise) {
  std::vector<GeoCoordinate> ring;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n first keeps the unsigned index from wrapping at i = 0, where the neighbour is the
    // last point.
    const GeoCoordinate& before = points[(i + n - 1) % n];
    const GeoCoordinate& here = points[i];
    const GeoCoordinate& after = points[(i + 1) % n];
    const bool straight = (before.longitude == here.longitude && here.longitude == after.longitude) ||
                          (before.latitude == here.latitude && here.latitude == after.latitude);
    if (!straight) {
      ring.push_back(here);
    }
  }
  if (ring.empty()) {
    return ring;
  }
  // The ring must be closed before the area test, which sums only edges between listed points.
  ring.push_back(ring.front());
  if ((twiceSignedArea(ring) > 0.0) != counterClockwise) {
    std::reverse(ring.begin(), ring.end());
  }
  return ring;
}

}  // namespace

BandAreas buildBandAreas(const CoverageResult& result, std::optional<double> cellSizeMeters) {
  BandAreas areas;
  if (result.bands.empty()) {
    return areas;
  }
  if (!result.signalGrid) {
    areas.problem = "This result kept no scores to trace the band areas from.";
    return areas;
  }
  std::optional<SignalRaster> raster;
  try {
    raster = SignalResampler::resample(*result.signalGrid, cellSizeMeters);
  } catch (const SignalRasterError& error) {
    areas.problem = error.what();
    return areas;
  }
  const BandRaster bandRaster = BandRaster::classify(*raster, result.bands);
  const SignalRasterLayout& layout = bandRaster.layout;

  std::vector<TracedArea> traced;
  try {
    traced = gdalModule().traceAreas(layout, bandRaster.cells, BandRaster::noBand);
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Could not trace the band areas: " + std::string(failure.what()));
  }
  std::vector<BandArea> byBand(bandRaster.bands.size());
  for (std::size_t b = 0; b < byBand.size(); ++b) {
    byBand[b].band = bandRaster.bands[b];
  }
  for (const TracedArea& area : traced) {
    // Area values count bands from 1, so value 1 goes to byBand[0].
    if (area.value < 1 || static_cast<std::size_t>(area.value) > byBand.size() || area.rings.empty()) {
      continue;
    }
    BandAreaPolygon polygon;
    // The first ring is the outline and the rest are holes, turned the opposite way.
    polygon.exterior = ringOf(area.rings.front(), true);
    for (std::size_t h = 1; h < area.rings.size(); ++h) {
      polygon.holes.push_back(ringOf(area.rings[h], false));
    }
    byBand[static_cast<std::size_t>(area.value - 1)].polygons.push_back(std::move(polygon));
  }
  // Areas keep the order of bandRaster.bands, and bands without polygons are dropped.
  for (BandArea& area : byBand) {
    if (!area.polygons.empty()) {
      areas.areas.push_back(std::move(area));
    }
  }
  return areas;
}

}  // namespace vantorel
