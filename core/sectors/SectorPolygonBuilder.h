#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/CoverageResult.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// One coloured wedge of one band between two neighbouring bearings: the site, then
// 2 to 4 points on the outer edge (closed implicitly).
struct CoverageSector {
  std::string id;      // band id + "-" + index of the wedge's first bearing
  std::string bandId;
  ColorRGBA colorRGBA;
  std::int64_t strength = 0;
  std::vector<GeoCoordinate> coordinates;
};

namespace SectorPolygonBuilder {

// The wedges of every band of `result`, sorted by ascending strength (stably: band
// order, then wedge index), so stronger bands paint over weaker ones. Pure: the
// same result always gives the same list. Each wedge interpolates bearing and reach
// linearly between its two bearings at four points; edge points at a distance of 0
// or less are left out.
std::vector<CoverageSector> buildSectors(const CoverageResult& result);

}  // namespace SectorPolygonBuilder
}  // namespace vantorel
