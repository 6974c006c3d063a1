#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// An sRGB colour with opacity, each component in 0…1.
struct ColorRGBA {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
};

// One signal band of a propagation model: a point whose score is at least
// `minimumScore` belongs to the band. `strength` ranks the bands of a model,
// 1 = weakest; thresholds rise with strength. Identified by `id` (for example
// "diff.good"), which keys BearingSample::bandBoundaries.
struct CoverageBand {
  std::string id;
  std::string label;
  std::int64_t strength = 0;
  double minimumScore = 0.0;
  ColorRGBA colorRGBA;
};

}  // namespace vantorel
