#pragma once

// The band areas of a result: the cells of its signal map grouped by the band each
// lies in (BandRaster), as polygons with holes, for the GeoJSON and KML files. Where
// the wedges say how far a band reaches, these say where it is: a dead zone inside a
// band's reach is a hole in that band's area.
//
// Thread safety: buildBandAreas() may run on several threads at once; each call works
// on datasets of its own.

#include <optional>
#include <string>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/CoverageResult.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// One polygon of an area. Rings are closed (the last point repeats the first) and
// run along the cells' edges; the exterior runs counter-clockwise with east to the
// right and north up, the holes clockwise (the right-hand rule of GeoJSON).
struct BandAreaPolygon {
  std::vector<GeoCoordinate> exterior;
  std::vector<std::vector<GeoCoordinate>> holes;
};

struct BandArea {
  CoverageBand band;
  std::vector<BandAreaPolygon> polygons;
};

struct BandAreas {
  // One per band that some cell lies in, weakest band first.
  std::vector<BandArea> areas;
  // Why there are none although the result has bands: it kept no scores, or no
  // signal map can be made of them (SignalRasterError's text). Empty otherwise.
  std::string problem;
};

// The areas of `result`'s signal map at `cellSizeMeters` (SignalResampler's default
// when none), traced with GDAL's polygonize (4-connected cells), with the points
// that only continue a straight cell edge left out. Throws std::runtime_error when
// GDAL fails or its module cannot be loaded (GdalModule.h).
BandAreas buildBandAreas(const CoverageResult& result, std::optional<double> cellSizeMeters = std::nullopt);

}  // namespace vantorel
