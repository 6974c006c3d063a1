#pragma once

// A coverage result of three concentric rings, for tests that look for the wedge
// colours in a picture: 72 bearings, each reaching `reachMeters` in the marginal
// band, 0.6 of it in the good band and 0.3 in the excellent one (the diffraction
// model's bands).

#include "core/engine/CoverageResult.h"
#include "core/engine/PropagationModelType.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel::testing {

inline CoverageResult ringCoverage(GeoCoordinate site, double reachMeters) {
  CoverageResult result;
  result.siteParameters.location = site;
  result.siteParameters.maxAnalysisRangeKm = reachMeters / 1000.0;
  result.bands = bands(PropagationModelType::terrainDiffraction);  // marginal, good, excellent
  for (int i = 0; i < 72; ++i) {
    BearingSample sample;
    sample.bearingDegrees = i * 5.0;
    sample.bandBoundaries["diff.marginal"] = reachMeters;
    sample.bandBoundaries["diff.good"] = reachMeters * 0.6;
    sample.bandBoundaries["diff.excellent"] = reachMeters * 0.3;
    result.bearingSamples.push_back(sample);
  }
  return result;
}

}  // namespace vantorel::testing
