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

// The farthest reach of one band as outlines: its wedges chained into polygons, each
// wedge going on into the next where they share their edge point.
struct ReachOutline {
  std::string bandId;
  ColorRGBA colorRGBA;
  std::int64_t strength = 0;
  // Each ring is closed implicitly. A run of neighbouring wedges starts at the site
  // and follows their outer edges; a band reaching out on every bearing is one ring
  // of edge points around the site, without the site.
  std::vector<std::vector<GeoCoordinate>> rings;
};

// The outlines of `sectors` (as buildSectors gives them: a band's wedges together,
// in bearing order), one per band in the same order. Two edge points are one where
// they differ by under 1e-9 degrees (the end of one wedge and the start of the next
// are computed from bearings that may differ in the last bits, 355 + 5 against 0).
std::vector<ReachOutline> buildReachOutlines(const std::vector<CoverageSector>& sectors);

}  // namespace SectorPolygonBuilder
}  // namespace vantorel
