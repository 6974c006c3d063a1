// Model evaluations run about 72 × 119 times per default run, on every worker
// thread at once; they must not touch the allocator. This binary counts
// allocations (tests/support/CountingAllocator) to check that.

#include <vector>

#include <gtest/gtest.h>

#include "core/engine/LongleyRiceModel.h"
#include "core/engine/SimpleLOSModel.h"
#include "core/engine/TerrainDiffractionModel.h"
#include "tests/support/CountingAllocator.h"

namespace vantorel {
namespace {

TEST(PropagationModels, EvaluationAllocatesNothing) {
  std::vector<TerrainProfilePoint> points;
  for (int i = 0; i < 1200; ++i) {
    points.push_back({i * 40.0, 100.0 + 80.0 * ((i * 37) % 11) - 3.0 * (i % 7)});
  }
  const TerrainProfile profile(points, 30, 1.5, 146.52);
  const SiteParameters parameters({0, 0}, 30, 6, 50, 146.52, 48, PropagationModelType::terrainDiffraction, 1.5, 0);
  const SimpleLOSModel los;
  const TerrainDiffractionModel diffraction;
  // Settings off the defaults on every choice that picks a branch of the model.
  LongleyRiceSettings settings;
  settings.polarization = Polarization::horizontal;
  settings.variabilityMode = VariabilityMode::mobile;
  settings.percentages = ReliabilityConfidence{90.0, 95.0};
  const LongleyRiceModel longleyRice(settings);
  const LongleyRiceModel longleyRiceDefaults;

  const long before = testing::allocationsOnThisThread();
  double sink = 0;
  const TerrainProfileView whole = profile.view();
  for (std::int64_t k = 1; k < 1200; k += 7) {
    const TerrainProfileView prefix = whole.truncated(k);
    sink += los.evaluate(prefix, parameters) + diffraction.evaluate(prefix, parameters) +
            longleyRice.evaluate(prefix, parameters) + longleyRiceDefaults.evaluate(prefix, parameters);
  }
  EXPECT_EQ(testing::allocationsOnThisThread() - before, 0);
  EXPECT_TRUE(sink == sink);  // keeps the evaluations from being optimised away
}

}  // namespace
}  // namespace vantorel
