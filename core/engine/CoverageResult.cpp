#include "core/engine/CoverageResult.h"

#include <algorithm>

#include "core/support/Precondition.h"

namespace vantorel {

bool CoverageResult::hasDirection(LinkDirection d) const {
  return d == direction || std::any_of(directions.begin(), directions.end(),
                                       [d](const DirectionCoverage& kept) { return kept.direction == d; });
}

CoverageResult CoverageResult::inDirection(LinkDirection d) const {
  VANTOREL_PRECONDITION(hasDirection(d), "a result shows only the directions its run computed");
  CoverageResult shown = *this;
  for (const DirectionCoverage& kept : directions) {
    if (kept.direction == d) {
      shown.direction = d;
      shown.bearingSamples = kept.bearingSamples;
      shown.signalGrid = kept.signalGrid;
    }
  }
  return shown;
}

}  // namespace vantorel
