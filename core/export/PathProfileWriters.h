#pragma once

// Writers of a PathProfile for other tools: a JSON document of the whole profile and
// a CSV table of its points. Engine only (no Qt).
//
// Thread safety: every function is pure apart from writing to the given stream.

#include <array>
#include <ostream>
#include <string_view>

#include "core/engine/PathProfile.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {

// The output formats of `profile`; the raw value is the name on the command line.
enum class PathProfileFormat {
  json,
  csv,
};

std::string_view rawValue(PathProfileFormat format);

// {"siteParameters": {...}, "destination": {"latitude", "longitude"},
// "bearingDegrees", "distanceMeters", "sampleSpacingMeters", "beyondAnalysisRange",
// "transmitterHeightASL", "receiverHeightASL", "score" (in "direction": "out",
// "in" or "both"), "scoreUnit" ("%" or "dBm"), "station" (as the coverage JSON
// names it), "talkOutLevelDbm" and "talkInLevelDbm" (the levels at the receiving
// end each way; null under simpleLineOfSight, which scores clearance),
// "band" (the band object or null), "bands": [...as in the coverage JSON...],
// "points": [{"distanceMeters", "latitude", "longitude", "groundElevationMeters",
// "earthBulgeMeters", "lineHeightMeters", "firstFresnelRadiusMeters"}],
// "diffractionEdges": [{"pointIndex", "distanceMeters", "lowIndex", "highIndex",
// "level", "heightAboveLineMeters", "diffractionParameter", "lossDb"}],
// "limitingPointIndex" (number or null)} and, under the longleyRice model only,
// "longleyRice" (its settings, as a profile stores them) and "longleyRicePrediction"
// (as `path-loss` writes it, PathLossWriters.h; null for a path of 1 m or less),
// "calibrationOffsetDb" when the score carries one (appliedCalibrationOffsetDb),
// and with a vertical pattern, "verticalPattern": {"depressionDegrees", "lossDb"},
// pretty-printed, keys sorted, every number reading back to the same double.
void writePathProfileJSON(std::ostream& out, const PathProfile& profile);

// "distanceMeters,latitude,longitude,groundElevationMeters,earthBulgeMeters,
// lineHeightMeters,firstFresnelRadiusMeters,edgeLevel,edgeLossDb,limitingPoint,
// score,bandId,talkOutLevelDbm,talkInLevelDbm" (one line), then one row per point,
// site first. edgeLevel and edgeLossDb are filled on the diffraction edges,
// limitingPoint ("1") on the point of least clearance, score, bandId and the two
// levels on the destination's row only (bandId empty when no band is met, the levels
// under simpleLineOfSight). Numbers in shortest round-trip form.
void writePathProfileCSV(std::ostream& out, const PathProfile& profile);

// Dispatches on `format`.
void writePathProfile(std::ostream& out, PathProfileFormat format, const PathProfile& profile);


template <>
struct EnumCases<PathProfileFormat> {
  static constexpr std::array all{PathProfileFormat::json, PathProfileFormat::csv};
};
}  // namespace vantorel
