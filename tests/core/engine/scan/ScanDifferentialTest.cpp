// The fast scans against the plain ones, bit for bit: the AVX2 kernel against the
// plain loop on every range, and the pruned, memoised scans of every prefix against
// the models' straightforward search on each prefix, over random and real-shaped
// profiles (flat, ridged, SRTM-like whole metres, mirror-symmetric, with voids read
// as NaN and ±∞, with odd distances), with ties among the points.
//
// The reference below is the models' search as it was before any of this: kept
// here, beside the code it checks, so that a change to the fast scans can never
// change the oracle too.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/elevation/ElevationTile.h"
#include "core/engine/RadioFormulas.h"
#include "core/engine/SimpleLOSModel.h"
#include "core/engine/TerrainDiffractionModel.h"
#include "core/engine/TerrainProfileSampler.h"
#include "core/engine/scan/PathScans.h"
#include "core/engine/scan/PrefixScans.h"
#include "core/link/LinkBudget.h"
#include "core/geodesy/GeoMath.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/support/ProfileShapes.h"

namespace vantorel {
namespace {

constexpr double largestDouble = std::numeric_limits<double>::max();
constexpr double bulgeDivisor = GeoMath::earthBulgeDivisorMeters;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// The reference: the plain scans, one point after the other.

namespace reference {

// Times a later point equalled the best so far, which only the lower index may win.
long tiesSeen = 0;

struct Clearance {
  double worst = largestDouble;
  std::int64_t index = -1;
};

Clearance worstClearance(const TerrainProfileView& profile) {
  const auto& points = profile.points;
  const std::size_t n = points.size();
  if (n < 3) return {};
  const double totalDistance = points[n - 1].distanceMeters;
  if (!(totalDistance > 0.0)) return {};
  const double hTx = profile.transmitterAntennaHeightAGL + points[0].groundElevationMeters;
  const double hRx = profile.receiverAntennaHeightAGL + points[n - 1].groundElevationMeters;
  const double lambda = speedOfLightMetersPerSecond / (profile.frequencyMHz * 1000000.0);
  Clearance result;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d1 = points[i].distanceMeters;
    if (!(d1 > 0.0)) continue;
    const double d2 = totalDistance - d1;
    if (!(d2 > 0.0) || !(d1 + d2 > 0.0)) continue;
    const double obstruction = d1 * d2 / bulgeDivisor + points[i].groundElevationMeters;
    const double r = std::sqrt(((lambda * d1) * d2) / (d1 + d2));
    if (!(r > 0.0)) continue;
    const double line = (d1 / totalDistance) * (hRx - hTx) + hTx;
    const double clearance = ((line - obstruction) / r) * 100.0;
    if (clearance == result.worst) ++tiesSeen;
    if (clearance < result.worst) {
      result = {clearance, static_cast<std::int64_t>(i)};
    }
  }
  return result;
}

struct Edge {
  double height = -largestDouble;
  std::int64_t index = -1;
};

double endpointHeightASL(const TerrainProfileView& profile, std::int64_t k) {
  const auto count = static_cast<std::int64_t>(profile.points.size());
  const double ground = profile.points[static_cast<std::size_t>(k)].groundElevationMeters;
  if (k == 0) return ground + profile.transmitterAntennaHeightAGL;
  if (k == count - 1) return ground + profile.receiverAntennaHeightAGL;
  return ground;
}

Edge highestEdge(const TerrainProfileView& profile, std::int64_t lo, std::int64_t hi) {
  const auto& points = profile.points;
  const double dLo = points[static_cast<std::size_t>(lo)].distanceMeters;
  const double dHi = points[static_cast<std::size_t>(hi)].distanceMeters;
  const double span = dHi - dLo;
  const double hLo = endpointHeightASL(profile, lo);
  const double hHi = endpointHeightASL(profile, hi);
  Edge best;
  for (std::int64_t i = lo + 1; i <= hi - 1; ++i) {
    const auto& point = points[static_cast<std::size_t>(i)];
    const double d1 = point.distanceMeters - dLo;
    if (!(d1 > 0.0)) continue;
    const double d2 = dHi - point.distanceMeters;
    if (!(d2 > 0.0)) continue;
    const double h = (d1 * d2 / bulgeDivisor + point.groundElevationMeters) - ((d1 / span) * (hHi - hLo) + hLo);
    if (h == best.height) ++tiesSeen;
    if (h > best.height) {
      best = {h, i};
    }
  }
  return best;
}

double searchLossDb(const TerrainProfileView& profile, std::int64_t lo, std::int64_t hi, std::int64_t depth,
                    std::int64_t level = 0, std::vector<DiffractionEdge>* edges = nullptr) {
  if (hi - lo < 2) return 0.0;
  const auto& points = profile.points;
  const double span = points[static_cast<std::size_t>(hi)].distanceMeters -
                      points[static_cast<std::size_t>(lo)].distanceMeters;
  if (!(span > 0.0)) return 0.0;
  const Edge best = highestEdge(profile, lo, hi);
  if (best.index < 0 || !(best.height > 0.0)) return 0.0;
  const double x = points[static_cast<std::size_t>(best.index)].distanceMeters;
  const double d1 = x - points[static_cast<std::size_t>(lo)].distanceMeters;
  const double d2 = points[static_cast<std::size_t>(hi)].distanceMeters - x;
  const double lambda = speedOfLightMetersPerSecond / (1000000.0 * profile.frequencyMHz);
  const double v = KnifeEdgeDiffraction::diffractionParameter(best.height, d1, d2, lambda);
  const double loss = KnifeEdgeDiffraction::diffractionLossDb(v);
  if (edges != nullptr) edges->push_back(DiffractionEdge{best.index, lo, hi, level, best.height, v, loss});
  if (depth <= 0) return loss;
  return loss + searchLossDb(profile, lo, best.index, depth - 1, level + 1, edges) +
         searchLossDb(profile, best.index, hi, depth - 1, level + 1, edges);
}

double lineOfSightScore(const TerrainProfileView& profile) {
  const Clearance clearance = worstClearance(profile);
  return clearance.index < 0 ? 100.0 : clearance.worst;
}

double diffractionScore(const TerrainProfileView& profile, const SiteParameters& p,
                        std::vector<DiffractionEdge>* edges = nullptr) {
  const std::size_t n = profile.points.size();
  const double totalDistance = profile.totalDistanceMeters();
  if (n < 2 || !(totalDistance > 1.0)) {
    return 10.0 * std::log10(p.transmitPowerWatts * 1000.0) + p.antennaGainDbi + p.receiverAntennaGainDbi;
  }
  const double f = profile.frequencyMHz;
  const double freeSpace = (20.0 * std::log10(f) + 20.0 * std::log10(std::max(1.0, totalDistance) / 1000.0)) + 32.44;
  const double diffraction = searchLossDb(profile, 0, static_cast<std::int64_t>(n) - 1, 2, 0, edges);
  return ((10.0 * std::log10(1000.0 * p.transmitPowerWatts) + p.antennaGainDbi) - (diffraction + freeSpace)) +
         p.receiverAntennaGainDbi;
}

}  // namespace reference

// ---------------------------------------------------------------------------
// The profiles

using testing::evenlySpaced;
using testing::NamedProfile;
using testing::ridges;

// The rolling hills of this test: relief from 20 m up.
std::vector<double> hills(std::mt19937_64& random, std::size_t n, bool wholeMetres) {
  return testing::hills(random, n, wholeMetres, 20.0);
}

void addVoids(std::mt19937_64& random, std::vector<TerrainProfilePoint>& points, bool alsoDistances) {
  std::uniform_int_distribution<std::size_t> where(0, points.size() - 1);
  const double voids[] = {nan, inf, -inf};
  const int count = 1 + static_cast<int>(where(random) % 4);
  for (int v = 0; v < count; ++v) {
    const std::size_t start = where(random);
    const std::size_t length = 1 + where(random) % 6;
    const double value = voids[where(random) % 3];
    for (std::size_t i = start; i < std::min(points.size(), start + length); ++i) {
      (alsoDistances && v == 0 ? points[i].distanceMeters : points[i].groundElevationMeters) = value;
    }
  }
}

std::vector<NamedProfile> corpus() {
  std::vector<NamedProfile> profiles;
  const auto add = [&](std::string name, std::vector<TerrainProfilePoint> points, double tx = 30.48, double rx = 1.5,
                       double f = 146.52) {
    profiles.push_back({std::move(name), TerrainProfile(std::move(points), tx, rx, f)});
  };
  std::mt19937_64 random(20240611);
  const std::size_t sizes[] = {2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 65, 120, 257};

  for (const std::size_t n : sizes) {
    add("flat" + std::to_string(n), evenlySpaced(std::vector<double>(n, 100.0), 420.0));
    add("flatSeaLevelNoAntennas" + std::to_string(n), evenlySpaced(std::vector<double>(n, 0.0), 64.0), 0.0, 0.0);
    add("hills" + std::to_string(n), evenlySpaced(hills(random, n, false), 33.5));
    add("wholeMetres" + std::to_string(n), evenlySpaced(hills(random, n, true), 90.0));
    add("ridges" + std::to_string(n), evenlySpaced(ridges(random, n), 41.7));
  }
  // Mirror-symmetric ground with equal antennas: mirrored points stand at exactly the
  // same height above the line, and the nearer one must stay.
  for (const std::size_t n : {5u, 9u, 33u, 121u, 400u}) {
    std::vector<double> half = ridges(random, n / 2 + 1);
    std::vector<double> grounds(n);
    for (std::size_t i = 0; i < n; ++i) grounds[i] = half[std::min(i, n - 1 - i)];
    add("symmetricRidges" + std::to_string(n), evenlySpaced(grounds, 50.0), 10.0, 10.0);
  }
  // Plateaus and stairs: runs of equal heights, points repeated at one distance.
  for (const std::size_t n : {20u, 77u, 300u}) {
    std::vector<double> grounds(n);
    for (std::size_t i = 0; i < n; ++i) grounds[i] = 200.0 + 25.0 * static_cast<double>((i / 9) % 4);
    add("plateaus" + std::to_string(n), evenlySpaced(grounds, 100.0));
    std::vector<TerrainProfilePoint> repeated = evenlySpaced(hills(random, n, true), 60.0);
    for (std::size_t i = 3; i + 1 < n; i += 7) repeated[i + 1] = repeated[i];
    add("repeatedPoints" + std::to_string(n), repeated);
  }
  // Full-length runs as the calculator samples them: 40.2336 km in 1200 and 450
  // samples, and the bench's terrain along several bearings.
  add("wholeMetres1200", evenlySpaced(hills(random, 1200, true), 40233.6 / 1199.0));
  add("hills450", evenlySpaced(hills(random, 450, false), 40233.6 / 449.0), 30.48, 1.5, 446.0);
  add("ridges1200", evenlySpaced(ridges(random, 1200), 40233.6 / 1199.0));
  const GeoCoordinate site{36.578581, -118.291995};
  const TerrainProfileSampler ridge(std::make_shared<testing::RidgeTerrain>(site.longitude + 0.12, 900.0, 0.03));
  const TerrainProfileSampler hill(std::make_shared<testing::HillTerrain>(
      GeoMath::destination(site, 60.0, 9000.0), 1200.0, 600.0, 4000.0));
  for (const double bearing : {0.0, 45.0, 60.0, 90.0, 135.0, 270.0}) {
    profiles.push_back({"ridgeTerrain" + std::to_string(static_cast<int>(bearing)),
                        ridge.sampleProfile(site, bearing, 40233.6, 600, 30.48, 1.5, 146.52)});
    profiles.push_back({"hillTerrain" + std::to_string(static_cast<int>(bearing)),
                        hill.sampleProfile(site, bearing, 20000.0, 300, 30.48, 1.5, 146.52)});
  }
  // SRTM-like: a 3″ tile of whole metres, with a patch of void samples (read as 0 m),
  // sampled by bilinear interpolation as the tile provider answers.
  {
    std::uniform_int_distribution<int> noise(0, 7);
    const std::vector<std::uint8_t> bytes = testing::makeHgtBytes(1201, [&](int row, int column) {
      if (row > 500 && row < 520 && column > 700 && column < 760) return std::int16_t{-32768};
      const double hills = 300.0 * std::sin(row / 211.0) * std::cos(column / 173.0) +
                           120.0 * std::sin((row + column) / 57.0) + 60.0 * std::sin(column / 7.0);
      return static_cast<std::int16_t>(900.0 + hills + noise(random));
    });
    const ElevationTile tile = *ElevationTile::fromRawBigEndianData(35, -118, bytes);
    const GeoCoordinate corner{35.3, -117.7};
    for (const double bearing : {0.0, 33.0, 72.5, 135.0, 200.0, 251.0, 300.0}) {
      for (const std::int64_t samples : {1200, 450}) {
        add("srtmTile" + std::to_string(samples) + "at" + std::to_string(static_cast<int>(bearing)),
            testing::sampledAlong(tile, corner, bearing, samples, 40233.6));
      }
    }
  }
  // Random mixes of all of the above.
  for (int r = 0; r < 160; ++r) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(3, 700)(random);
    const int shape = r % 3;
    std::vector<double> grounds = shape == 0 ? hills(random, n, false) : shape == 1 ? hills(random, n, true)
                                                                                     : ridges(random, n);
    const double spacings[] = {30.0, 33.5, 90.0, 420.0, 1.0};
    const double transmitters[] = {0.0, 10.0, 30.48, 100.0};
    const double receivers[] = {1.5, 10.0, 0.0};
    const double frequencies[] = {146.52, 446.0, 1296.0, 27.0};
    std::vector<TerrainProfilePoint> points = evenlySpaced(grounds, spacings[r % 5]);
    if (r % 7 == 3) addVoids(random, points, false);
    add("random" + std::to_string(r), points, transmitters[r % 4], receivers[r % 3], frequencies[(r / 3) % 4]);
  }
  // Voids: tiles read as NaN or ±∞ on some points, first and last included.
  for (int v = 0; v < 24; ++v) {
    const std::size_t n = sizes[static_cast<std::size_t>(v) % std::size(sizes)] + 3;
    std::vector<TerrainProfilePoint> points = evenlySpaced(hills(random, n, v % 2 == 0), 40.0);
    addVoids(random, points, v % 6 == 5);
    if (v % 8 == 1) points.front().groundElevationMeters = nan;
    if (v % 8 == 2) points.back().groundElevationMeters = -inf;
    add("voids" + std::to_string(v), points);
  }
  // Odd distances and radio fields, each outside what the pruning argument covers
  // or at its edge.
  add("allAtTheSite", evenlySpaced(hills(random, 40, true), 0.0));
  {
    std::vector<TerrainProfilePoint> points = evenlySpaced(hills(random, 50, true), 30.0);
    for (auto& p : points) p.distanceMeters += 500.0;
    add("startsAwayFromTheSite", points);
    std::swap(points[10], points[30]);
    add("notInOrder", points);
    for (auto& p : points) p.distanceMeters -= 2000.0;
    add("negativeDistances", points);
  }
  add("tinySpacing", evenlySpaced(hills(random, 40, false), 0x1p-30));
  add("hugeDistances", evenlySpaced(hills(random, 40, false), 1e12));
  add("hugeGround", evenlySpaced(std::vector<double>(30, 1e300), 10.0));
  add("subnormalGround", evenlySpaced(std::vector<double>(30, 1e-310), 10.0));
  add("infiniteAntenna", evenlySpaced(hills(random, 40, true), 40.0), inf, 1.5);
  add("nanAntenna", evenlySpaced(hills(random, 40, true), 40.0), 30.0, nan);
  add("zeroFrequency", evenlySpaced(hills(random, 40, true), 40.0), 30.0, 1.5, 0.0);
  add("nanFrequency", evenlySpaced(hills(random, 40, true), 40.0), 30.0, 1.5, nan);
  add("tinyFrequency", evenlySpaced(hills(random, 40, true), 40.0), 30.0, 1.5, 1e-300);
  add("negativeAntennas", evenlySpaced(hills(random, 100, true), 40.0), -500.0, -20.0);
  return profiles;
}

const std::vector<NamedProfile>& profiles() {
  static const std::vector<NamedProfile> all = corpus();
  return all;
}

// ---------------------------------------------------------------------------
// Comparison

std::string bits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

const char* kernelName(scan::ScanKernel kernel) { return kernel == scan::ScanKernel::avx2 ? "avx2" : "plain"; }

std::vector<scan::ScanKernel> kernels() {
  std::vector<scan::ScanKernel> all{scan::ScanKernel::plain};
  if (scan::avx2Available()) {
    all.push_back(scan::ScanKernel::avx2);
  } else {
    std::printf("this processor has no AVX2: only the plain kernel is compared\n");
  }
  return all;
}

::testing::AssertionResult sameClearance(const reference::Clearance& expected, const scan::ClearanceScan& actual) {
  if (same(expected.worst, actual.worstPercent) && expected.index == actual.index) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected " << bits(expected.worst) << " at " << expected.index << ", got "
                                       << bits(actual.worstPercent) << " at " << actual.index;
}

scan::ClearanceLine clearanceLineOf(const TerrainProfileView& profile) {
  return {profile.totalDistanceMeters(), profile.transmitterAntennaHeightAGL + profile.points[0].groundElevationMeters,
          profile.receiverAntennaHeightAGL + profile.points.back().groundElevationMeters,
          speedOfLightMetersPerSecond / (profile.frequencyMHz * 1000000.0)};
}

TEST(PathScans, EveryKernelGivesThePlainScanOnEveryRange) {
  std::mt19937_64 random(7);
  for (const scan::ScanKernel kernel : kernels()) {
    for (const NamedProfile& named : profiles()) {
      const TerrainProfileView whole = named.profile.view();
      const auto n = static_cast<std::int64_t>(whole.points.size());
      for (std::int64_t k = 2; k < n; ++k) {
        const TerrainProfileView prefix = whole.truncated(k);
        if (!(prefix.totalDistanceMeters() > 0.0)) continue;
        const scan::ClearanceLine line = clearanceLineOf(prefix);
        const reference::Clearance expected = reference::worstClearance(prefix);
        ASSERT_TRUE(sameClearance(expected, scan::scanClearance(prefix.points, 1, k, line, {}, kernel)))
            << named.name << " k=" << k << " " << kernelName(kernel);
        // Walked in two pieces, the second continuing the first.
        const std::int64_t cut = std::uniform_int_distribution<std::int64_t>(1, k)(random);
        const scan::ClearanceScan first = scan::scanClearance(prefix.points, 1, cut, line, {}, kernel);
        ASSERT_TRUE(sameClearance(expected, scan::scanClearance(prefix.points, cut, k, line, first, kernel)))
            << named.name << " k=" << k << " cut=" << cut << " " << kernelName(kernel);

        // A sub-path between two random ends, as the diffraction search takes them.
        const std::int64_t lo = std::uniform_int_distribution<std::int64_t>(0, k - 2)(random);
        const reference::Edge edge = reference::highestEdge(prefix, lo, k);
        const scan::EdgeLine edgeLine{prefix.points[static_cast<std::size_t>(lo)].distanceMeters,
                                      prefix.totalDistanceMeters(), reference::endpointHeightASL(prefix, lo),
                                      reference::endpointHeightASL(prefix, k)};
        const scan::EdgeScan actual = scan::scanEdge(prefix.points, lo + 1, k, edgeLine, {}, kernel);
        ASSERT_TRUE(same(edge.height, actual.heightAboveLineMeters) && edge.index == actual.index)
            << named.name << " [" << lo << ", " << k << "] " << kernelName(kernel) << ": expected "
            << bits(edge.height) << " at " << edge.index << ", got " << bits(actual.heightAboveLineMeters) << " at "
            << actual.index;
      }
    }
  }
}

// The bounds' scan against the plain definition on random ranges of every profile,
// with the slopes and intercepts the pruning gives it and with ties among the values
// (whole-metre intercepts on a slope of 0, and repeated points).
TEST(PathScans, TwoHighestBoundsAreThoseOfThePlainLoop) {
  std::mt19937_64 random(11);
  for (const scan::ScanKernel kernel : kernels()) {
    for (const NamedProfile& named : profiles()) {
      const auto& points = named.profile.points;
      const auto n = static_cast<std::int64_t>(points.size());
      std::vector<double> distances;
      std::vector<double> intercepts;
      std::vector<double> wholeMetres;
      for (const TerrainProfilePoint& p : points) {
        distances.push_back(p.distanceMeters);
        intercepts.push_back(p.groundElevationMeters - p.distanceMeters * p.distanceMeters / bulgeDivisor);
        wholeMetres.push_back(std::round(p.groundElevationMeters));
      }
      for (int trial = 0; trial < 40; ++trial) {
        const std::int64_t from = std::uniform_int_distribution<std::int64_t>(0, n - 1)(random);
        const std::int64_t to = std::uniform_int_distribution<std::int64_t>(from, n)(random);
        const double x0 = distances[static_cast<std::size_t>(from)];
        const double slope = trial % 4 == 0 ? 0.0 : std::uniform_real_distribution<double>(-0.05, 0.05)(random);
        const std::vector<double>& a = trial % 4 == 0 ? wholeMetres : intercepts;
        scan::TwoHighest expected;
        for (std::int64_t i = from; i < to; ++i) {
          const auto at = static_cast<std::size_t>(i);
          const double t = a[at] + (distances[at] - x0) * slope;
          if (t > expected.highest) {
            expected.second = expected.highest;
            expected.highest = t;
            expected.index = i;
          } else if (t > expected.second) {
            expected.second = t;
          }
        }
        const scan::TwoHighest actual = scan::twoHighestOnLine(distances, a, from, to, x0, slope, kernel);
        ASSERT_TRUE(same(expected.highest, actual.highest) && expected.index == actual.index &&
                    expected.second == actual.second)
            << named.name << " [" << from << ", " << to << ") " << kernelName(kernel) << ": expected "
            << bits(expected.highest) << " at " << expected.index << " then " << bits(expected.second) << ", got "
            << bits(actual.highest) << " at " << actual.index << " then " << bits(actual.second);
      }
    }
  }
}

// The engine's tuning, one that prunes every range it can by blocks, however short,
// and one that bounds every range of the diffraction search point by point.
const scan::PrefixScanTuning tunings[] = {scan::PrefixScanTuning{}, scan::PrefixScanTuning{0, 0},
                                          scan::PrefixScanTuning{0, std::numeric_limits<std::int64_t>::max()}};

std::string tuningName(const scan::PrefixScanTuning& tuning) {
  return "direct " + std::to_string(tuning.directScanPoints) + " point bounds " +
         std::to_string(tuning.pointBoundPoints);
}

TEST(PrefixScans, LineOfSightGivesThePlainScanOfEveryPrefix) {
  for (const scan::ScanKernel kernel : kernels()) {
    for (const scan::PrefixScanTuning& tuning : tunings) {
      for (const NamedProfile& named : profiles()) {
        const TerrainProfileView whole = named.profile.view();
        std::vector<scan::ClearanceScan> clearances(whole.points.size());
        scan::scanClearanceOfEveryPrefix(whole, clearances, kernel, tuning);
        for (std::size_t k = 1; k < whole.points.size(); ++k) {
          ASSERT_TRUE(sameClearance(reference::worstClearance(whole.truncated(static_cast<std::int64_t>(k))),
                                    clearances[k]))
              << named.name << " k=" << k << " " << kernelName(kernel) << " " << tuningName(tuning);
        }
      }
    }
  }
}

TEST(PrefixScans, DiffractionGivesThePlainSearchOfEveryPrefix) {
  for (const scan::ScanKernel kernel : kernels()) {
    for (const scan::PrefixScanTuning& tuning : tunings) {
      for (const NamedProfile& named : profiles()) {
        const TerrainProfileView whole = named.profile.view();
        // The model's depth on every profile, the others on the shorter ones.
        for (const std::int64_t depth : {2, 0, 1, 3, -1}) {
          if (depth != 2 && whole.points.size() > 300) continue;
          std::vector<double> losses(whole.points.size());
          scan::diffractionLossOfEveryPrefix(whole, depth, losses, kernel, tuning);
          for (std::size_t k = 1; k < whole.points.size(); ++k) {
            const auto last = static_cast<std::int64_t>(k);
            const double expected = reference::searchLossDb(whole.truncated(last), 0, last, depth);
            ASSERT_TRUE(same(expected, losses[k]))
                << named.name << " k=" << k << " depth " << depth << " " << kernelName(kernel) << " "
                << tuningName(tuning) << ": expected " << bits(expected) << ", got " << bits(losses[k]);
          }
        }
      }
    }
  }
}

// The models as a run and a path profile use them: all prefixes at once, each
// prefix alone, and the point or edges behind a score.
TEST(Models, LossOfEveryPrefixScoresAsThePlainScansDo) {
  const SiteParameters sites[] = {
      SiteParameters({0, 0}, 30.48, 6, 50, 146.52, 40, PropagationModelType::terrainDiffraction, 1.5, 0),
      SiteParameters({0, 0}, 10, -3, 0.5, 446, 10, PropagationModelType::terrainDiffraction, 10, 2.15),
  };
  const SimpleLOSModel lineOfSight;
  const TerrainDiffractionModel diffraction;
  for (const NamedProfile& named : profiles()) {
    const TerrainProfileView whole = named.profile.view();
    const std::size_t n = whole.points.size();
    const SiteParameters& p = sites[n % 2];
    // The clearance is the line-of-sight model's loss and score alike; the
    // diffraction model's losses become levels through the link budget, as in a run.
    std::vector<double> losScores(n - 1);
    std::vector<double> diffractionScores(n - 1);
    lineOfSight.pathLossOfEveryPrefix(whole, losScores, tasks::CancellationToken{});
    diffraction.pathLossOfEveryPrefix(whole, diffractionScores, tasks::CancellationToken{});
    const LinkBudget budget(p, SignalUnit::dBm);
    for (double& score : diffractionScores) score = budget.talkOut(score, p.antennaGainDbi);
    for (std::size_t k = 1; k < n; ++k) {
      const TerrainProfileView prefix = whole.truncated(static_cast<std::int64_t>(k));
      const double los = reference::lineOfSightScore(prefix);
      const double dbm = reference::diffractionScore(prefix, p);
      ASSERT_TRUE(same(los, losScores[k - 1]) && same(los, lineOfSight.evaluate(prefix, p)))
          << named.name << " k=" << k << ": line of sight " << bits(los) << ", all prefixes "
          << bits(losScores[k - 1]) << ", one prefix " << bits(lineOfSight.evaluate(prefix, p));
      ASSERT_TRUE(same(dbm, diffractionScores[k - 1]) && same(dbm, diffraction.evaluate(prefix, p)))
          << named.name << " k=" << k << ": diffraction " << bits(dbm) << ", all prefixes "
          << bits(diffractionScores[k - 1]) << ", one prefix " << bits(diffraction.evaluate(prefix, p));
    }

    // The whole path and a shorter one, as the path profile asks for them.
    for (const std::size_t k : {n - 1, n / 2}) {
      const TerrainProfileView path = whole.truncated(static_cast<std::int64_t>(k));
      const reference::Clearance clearance = reference::worstClearance(path);
      const ModelEvaluation los = lineOfSight.evaluateWithDiagnostics(path, p);
      const auto& limiting = std::get<LineOfSightDiagnostics>(los.diagnostics).limitingPointIndex;
      EXPECT_EQ(limiting.value_or(-1), clearance.index) << named.name << " k=" << k;

      std::vector<DiffractionEdge> expected;
      const double dbm = reference::diffractionScore(path, p, &expected);
      const ModelEvaluation evaluation = diffraction.evaluateWithDiagnostics(path, p);
      const auto& edges = std::get<DiffractionDiagnostics>(evaluation.diagnostics).edges;
      EXPECT_TRUE(same(dbm, evaluation.score)) << named.name << " k=" << k;
      ASSERT_EQ(edges.size(), expected.size()) << named.name << " k=" << k;
      for (std::size_t e = 0; e < edges.size(); ++e) {
        EXPECT_TRUE(edges[e].pointIndex == expected[e].pointIndex && edges[e].lowIndex == expected[e].lowIndex &&
                    edges[e].highIndex == expected[e].highIndex && edges[e].level == expected[e].level &&
                    same(edges[e].heightAboveLineMeters, expected[e].heightAboveLineMeters) &&
                    same(edges[e].diffractionParameter, expected[e].diffractionParameter) &&
                    same(edges[e].lossDb, expected[e].lossDb))
            << named.name << " k=" << k << " edge " << e;
      }
    }
  }
}

// The corpus has teeth: points that equal the best so far, where only the lower
// index may win, are common in it (whole metres, mirrored ridges, repeated points).
TEST(PrefixScans, TheProfilesHoldTies) {
  reference::tiesSeen = 0;
  for (const NamedProfile& named : profiles()) {
    const TerrainProfileView whole = named.profile.view();
    for (std::size_t k = 2; k < whole.points.size(); ++k) {
      const auto last = static_cast<std::int64_t>(k);
      reference::worstClearance(whole.truncated(last));
      reference::searchLossDb(whole.truncated(last), 0, last, 2);
    }
  }
  EXPECT_GT(reference::tiesSeen, 1000);
}

}  // namespace
}  // namespace vantorel
