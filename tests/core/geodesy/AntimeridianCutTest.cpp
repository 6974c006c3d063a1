// Rings cut at the antimeridian: unchanged when they do not cross it, else two parts
// that meet on it, keep the ring's orientation and its area, and never span it.

#include "core/geodesy/AntimeridianCut.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using Ring = std::vector<GeoCoordinate>;

// Twice the signed area in the lon/lat plane, each edge taken the shorter way.
double twiceSignedArea(const Ring& ring) {
  double sum = 0.0;
  double x = ring.front().longitude;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const double nextX = x + std::remainder(ring[i + 1].longitude - ring[i].longitude, 360.0);
    sum += x * ring[i + 1].latitude - nextX * ring[i].latitude;
    x = nextX;
  }
  return sum;
}

void expectWithinTheRangeAndClosed(const Ring& part) {
  ASSERT_GE(part.size(), 4u);
  EXPECT_EQ(part.front(), part.back());
  for (std::size_t i = 0; i < part.size(); ++i) {
    EXPECT_GE(part[i].longitude, -180.0);
    EXPECT_LE(part[i].longitude, 180.0);
    if (i > 0) {
      EXPECT_LT(std::abs(part[i].longitude - part[i - 1].longitude), 180.0) << "edge " << i << " spans the globe";
    }
  }
}

TEST(AntimeridianCut, ARingThatDoesNotCrossStaysAsItIs) {
  const Ring rings[] = {
      {{10, 20}, {11, 20}, {11, 21}, {10, 20}},
      {{0, 179}, {1, 179.5}, {1, 180}, {0, 179}},         // touches 180 from the west
      {{0, -180}, {1, -180}, {1, -179.5}, {0, -180}},     // touches it from the east
  };
  for (const Ring& ring : rings) {
    const auto parts = AntimeridianCut::cutRing(ring);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], ring);
  }
}

TEST(AntimeridianCut, ACrossingRingIsCutIntoTwoPartsThatMeetOnTheLine) {
  const struct {
    const char* what;
    Ring ring;
  } cases[] = {
      // A wedge from a site west of the line, its far edge east of it.
      {"eastward", {{0, 179.8}, {0.5, -179.6}, {0.2, -179.5}, {-0.3, -179.7}, {0, 179.8}}},
      // The same seen from a site east of the line, clockwise.
      {"westward, clockwise", {{0, -179.8}, {-0.4, 179.7}, {0.2, 179.5}, {0.6, 179.9}, {0, -179.8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parts = AntimeridianCut::cutRing(c.ring);
    ASSERT_EQ(parts.size(), 2u);
    double area = 0.0;
    std::vector<double> cutLatitudes[2];
    for (std::size_t k = 0; k < 2; ++k) {
      expectWithinTheRangeAndClosed(parts[k]);
      EXPECT_EQ(std::signbit(twiceSignedArea(parts[k])), std::signbit(twiceSignedArea(c.ring)));
      area += twiceSignedArea(parts[k]);
      for (const GeoCoordinate& p : parts[k]) {
        if (std::abs(p.longitude) == 180.0) cutLatitudes[k].push_back(p.latitude);
      }
    }
    // The first part is the first point's side; the cut holds the same points on both.
    EXPECT_EQ(parts[0].front(), c.ring.front());
    EXPECT_NEAR(area, twiceSignedArea(c.ring), 1e-9);
    std::sort(cutLatitudes[0].begin(), cutLatitudes[0].end());
    std::sort(cutLatitudes[1].begin(), cutLatitudes[1].end());
    cutLatitudes[0].erase(std::unique(cutLatitudes[0].begin(), cutLatitudes[0].end()), cutLatitudes[0].end());
    cutLatitudes[1].erase(std::unique(cutLatitudes[1].begin(), cutLatitudes[1].end()), cutLatitudes[1].end());
    EXPECT_EQ(cutLatitudes[0].size(), 2u);
    EXPECT_EQ(cutLatitudes[0], cutLatitudes[1]);
  }
}

// A site on the line itself with the whole wedge beyond it: one part, moved round.
TEST(AntimeridianCut, ARingWhollyBeyondFromAPointOnTheLineIsMovedRound) {
  const Ring ring = {{0, 180}, {0.5, -179.5}, {-0.5, -179.5}, {0, 180}};
  const auto parts = AntimeridianCut::cutRing(ring);
  ASSERT_EQ(parts.size(), 1u);
  expectWithinTheRangeAndClosed(parts[0]);
  EXPECT_EQ(parts[0].front(), GeoCoordinate(0, -180));
}

}  // namespace
}  // namespace vantorel
