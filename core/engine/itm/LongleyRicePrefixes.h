#pragma once

// The Longley-Rice predictions of every prefix of one profile, as a coverage run
// asks for them: the receiver at point k of the profile, for rising k. Each is, to
// the last bit, LongleyRice::pointToPoint(settings, profile.truncated(k)); what
// changes is the work, since consecutive prefixes share most of it (the reasons
// each shortcut gives the same bits are given beside it, in LongleyRicePrefixes.cpp).
// A profile outside what those reasons cover (a height that is not finite, say) is
// predicted prefix by prefix, plainly.
//
// Thread safety: one sweep belongs to one thread; sweeps of different profiles may
// run at once. It allocates when made, never per prefix.

#include <array>
#include <cstdint>
#include <vector>

#include "core/engine/TerrainProfile.h"
#include "core/engine/itm/LongleyRiceResult.h"
#include "core/engine/itm/LongleyRiceSettings.h"
#include "core/engine/itm/detail/Prediction.h"
#include "core/engine/itm/detail/TerrainAnalysis.h"

namespace vantorel::LongleyRice {

class PrefixSweep {
 public:
  // The viewed points must outlive the sweep. The settings, the frequency and the
  // two antenna heights must be ones LongleyRice::check accepts (precondition, as
  // for pointToPoint).
  PrefixSweep(const LongleyRiceSettings& settings, const TerrainProfileView& profile);

  // pointToPoint(settings, profile.truncated(k)). Preconditions: 1 <= k <
  // profile.points.size(), point k's distance above 0, and k greater than at the
  // call before.
  LongleyRiceResult prefix(std::int64_t k);

  // Whether the shortcuts apply to this profile (otherwise every prefix is the
  // plain prediction); for tests.
  bool usesShortcuts() const { return usesShortcuts_; }

 private:
  struct FitMemo {
    int begin = -1;
    int end = -1;
    double sum = 0.0;
    double moment = 0.0;
  };
  class Searches;

  LongleyRiceSettings settings_;
  TerrainProfileView profile_;
  itm::PredictionConstants constants_;
  std::vector<double> heights_;
  // The largest height of each block of points and of each superblock of blocks.
  std::vector<double> blockMaxima_;
  std::vector<double> superblockMaxima_;
  bool usesShortcuts_ = false;
  std::int64_t previous_ = 0;

  // The general elevation's running sum: heights skipped … last, summed in order.
  int elevationSkipped_ = -1;
  int elevationLast_ = -1;
  double elevationSum_ = 0.0;

  // Where the previous prefix found each terminal's horizon (−1: at the other terminal).
  std::array<int, 2> horizonHints_{-1, -1};
  std::array<FitMemo, 4> fits_{};
  // The deciles of Δh's deviations of the last prefix that measured them (0: none).
  double previousUpperDecile_ = 0.0;
  double previousLowerDecile_ = 0.0;
  int nextFit_ = 0;
  std::array<double, itm::maximumIrregularitySamples> samples_{};
  std::array<double, itm::maximumIrregularitySamples> upper_{};
  std::array<double, itm::maximumIrregularitySamples> lower_{};
  std::array<double, itm::maximumIrregularitySamples> subsample_{};
};

}  // namespace vantorel::LongleyRice
