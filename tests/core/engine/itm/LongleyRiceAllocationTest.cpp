// The coverage run evaluates Longley-Rice for every sample of every bearing, on every
// worker thread at once; an evaluation must not touch the allocator. This binary
// counts allocations (tests/support/CountingAllocator) to check that.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/itm/LongleyRice.h"
#include "tests/support/CountingAllocator.h"

namespace vantorel {
namespace {

TEST(LongleyRice, EvaluationAllocatesNothing) {
  // Rough ground on a 48 km path: prefixes in sight and behind hills, up to the
  // longest resampling of the terrain irregularity.
  std::vector<TerrainProfilePoint> points;
  for (int i = 0; i < 1200; ++i) {
    points.push_back({i * 40.0, 100.0 + 80.0 * ((i * 37) % 11) - 3.0 * (i % 7) + 200.0 * std::sin(i / 90.0)});
  }
  const TerrainProfile profile(points, 30, 1.5, 146.52);
  LongleyRiceSettings settings;
  settings.variabilityMode = VariabilityMode::mobile;
  settings.percentages = ReliabilityConfidence{90, 50};

  const long before = testing::allocationsOnThisThread();
  double sink = 0;
  const TerrainProfileView whole = profile.view();
  for (std::int64_t k = 1; k < 1200; k += 7) {
    sink += LongleyRice::pointToPoint(settings, whole.truncated(k)).basicTransmissionLossDb;
  }
  EXPECT_EQ(testing::allocationsOnThisThread() - before, 0);
  EXPECT_TRUE(sink == sink);  // keeps the evaluations from being optimised away
}

}  // namespace
}  // namespace vantorel
