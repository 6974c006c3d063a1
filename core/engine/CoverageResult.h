#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/SignalGrid.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/link/LinkDirection.h"
#include "core/engine/StationSurroundings.h"

namespace vantorel {

// The reach of every band along one bearing.
struct BearingSample {
  double bearingDegrees = 0.0;  // clockwise from true north
  // Band id → distance in metres of the farthest sample point on this bearing that
  // reaches the band; 0 when no point does. Holds every band of the run.
  std::map<std::string, double> bandBoundaries;
};

// The reaches and the scores of one direction of the link.
struct DirectionCoverage {
  LinkDirection direction = LinkDirection::talkOut;
  std::vector<BearingSample> bearingSamples;
  std::shared_ptr<const SignalGrid> signalGrid;
};

// What a run made of the vertical plane of its directional antenna.
struct AntennaTilt {
  double downtiltDegrees = 0.0;  // mechanical, positive down
  // The pattern's vertical cut entered the levels: the pattern has one, the run was
  // not told to leave it out, and the model scores a level (a clearance takes none).
  bool verticalPatternUsed = false;

  friend bool operator==(const AntennaTilt&, const AntennaTilt&) = default;
};

// The output of one coverage calculation. Its bearingSamples and signalGrid are
// those of one direction of the link, `direction`; a run asked for both ways keeps
// the other two as well (directions), and inDirection() shows any it kept.
struct CoverageResult {
  SiteParameters siteParameters;  // exactly as passed in
  std::vector<CoverageBand> bands;  // ascending strength
  std::vector<BearingSample> bearingSamples;  // element i holds bearing i × 360 / count
  // Every sample's score, the same fan as bearingSamples; none when the calculator was
  // told not to keep them (CoverageCalculator::keepsSignalGrid). Shared and immutable,
  // so copies of a result (the map's, the export's) do not copy it.
  std::shared_ptr<const SignalGrid> signalGrid = {};
  // The settings the run's model was made with (only longleyRice reads any); the
  // defaults for a run given a model directly.
  ModelSettings modelSettings = {};
  // Where the receiving station's surroundings changed the scores from (the
  // calculator's stationSurroundings, under a model in dBm); none without.
  std::optional<StationSurroundingsNote> clutter = {};
  // What the terrain under the run lacked, in sentences (tiles read as sea level,
  // samples in data gaps), for the files made of the result; set by the run that
  // fetched the tiles (CoverageRunner), empty when nothing was lacking.
  std::vector<std::string> terrainNotes = {};
  // Set by the front ends for a directional antenna with a vertical cut or a tilt
  // (antennaTiltOf); none for every other run, which thus reads as before either
  // existed. The calculator sees only the offsets and leaves it alone.
  std::optional<AntennaTilt> antennaTilt = {};
  // The direction bearingSamples and signalGrid are of.
  LinkDirection direction = LinkDirection::talkOut;
  // Every direction the run computed, in the order talk-out, talk-in, both ways: the
  // one asked for alone, or all three for both ways. Empty for a result made by hand,
  // which has its `direction` alone.
  std::vector<DirectionCoverage> directions = {};

  // Whether the run computed `d` (always true of `direction`).
  bool hasDirection(LinkDirection d) const;
  // This result shown in direction `d`: a copy whose direction, bearingSamples and
  // signalGrid are those of `d`. Precondition: hasDirection(d).
  CoverageResult inDirection(LinkDirection d) const;
};

}  // namespace vantorel
