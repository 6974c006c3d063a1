#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geodesy/GeoMath.h"
#include "core/sectors/SectorPolygonBuilder.h"

namespace vantorel {
namespace {

const GeoCoordinate site{40.0, -105.0};

CoverageBand band(std::string id, std::int64_t strength) {
  return CoverageBand{id, id + " label", strength, 0.0, {0.1, 0.2, 0.3, 0.35}};
}

// A result whose bearings and per-bearing reaches of one band "b" are given.
CoverageResult resultWith(const std::vector<std::pair<double, double>>& bearingAndReach,
                          std::vector<CoverageBand> bands = {band("b", 1)}) {
  CoverageResult result;
  result.siteParameters.location = site;
  result.bands = std::move(bands);
  for (const auto& [bearing, reach] : bearingAndReach) {
    BearingSample sample;
    sample.bearingDegrees = bearing;
    for (const auto& b : result.bands) sample.bandBoundaries[b.id] = reach;
    result.bearingSamples.push_back(sample);
  }
  return result;
}

TEST(SectorPolygonBuilder, NothingWithoutTwoBearingsOrBands) {
  EXPECT_TRUE(SectorPolygonBuilder::buildSectors(resultWith({{0, 1000}})).empty());
  EXPECT_TRUE(SectorPolygonBuilder::buildSectors(resultWith({{0, 1000}, {180, 1000}}, {})).empty());
}

TEST(SectorPolygonBuilder, TwoBearingsGiveTwoWedgesClosingTheCircle) {
  const auto sectors = SectorPolygonBuilder::buildSectors(resultWith({{0, 1000}, {90, 2000}}));
  ASSERT_EQ(sectors.size(), 2u);
  EXPECT_EQ(sectors[0].id, "b-0");
  EXPECT_EQ(sectors[1].id, "b-1");
  EXPECT_EQ(sectors[0].bandId, "b");
  EXPECT_EQ(sectors[0].colorRGBA.a, 0.35);
  ASSERT_EQ(sectors[0].coordinates.size(), 5u);
  EXPECT_EQ(sectors[0].coordinates[0], site);
  EXPECT_EQ(sectors[0].coordinates[1], GeoMath::destination(site, 0, 1000));
  EXPECT_EQ(sectors[0].coordinates[2], GeoMath::destination(site, 0 + 90 * (1.0 / 3.0), 1000 + 1000 * (1.0 / 3.0)));
  EXPECT_EQ(sectors[0].coordinates[4], GeoMath::destination(site, 90, 2000));
  // 90 → 0 is the shorter turn back, delta -90.
  EXPECT_EQ(sectors[1].coordinates[4], GeoMath::destination(site, 0, 1000));
}

TEST(SectorPolygonBuilder, EdgePointsAtZeroOrLessAreLeftOut) {
  const struct {
    double near, far;
    std::vector<double> expectedDistances;
  } cases[] = {
      {0, 3000, {1000, 2000, 3000}},
      {3000, 0, {3000, 2000, 1000}},
      {0, 0, {}},
      {-50, 0, {}},
      {-3000, 3000, {1000, 3000}},
  };
  for (const auto& c : cases) {
    CoverageResult result = resultWith({{10, c.near}, {20, c.far}, {30, 0}});
    result.bearingSamples[2].bandBoundaries.clear();  // absent counts as 0
    const auto sectors = SectorPolygonBuilder::buildSectors(result);
    std::vector<double> distances;
    for (const auto& sector : sectors) {
      if (sector.id != "b-0") continue;
      for (std::size_t k = 1; k < sector.coordinates.size(); ++k) {
        distances.push_back(std::round(GeoMath::distanceMeters(site, sector.coordinates[k])));
      }
    }
    EXPECT_EQ(distances, c.expectedDistances) << c.near << " → " << c.far;
  }
}

TEST(SectorPolygonBuilder, WedgesAcrossNorthTakeTheShortWay) {
  const struct {
    double from, to;
    std::vector<double> bearings;
  } cases[] = {
      {350, 10, {350, 350 + 20 * (1.0 / 3.0), 350 + 20 * (2.0 / 3.0), 370}},
      {10, 350, {10, 10 - 20 * (1.0 / 3.0), 10 - 20 * (2.0 / 3.0), -10}},
  };
  for (const auto& c : cases) {
    const auto sectors = SectorPolygonBuilder::buildSectors(resultWith({{c.from, 5000}, {c.to, 5000}}));
    ASSERT_FALSE(sectors.empty());
    ASSERT_EQ(sectors[0].coordinates.size(), 5u);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(sectors[0].coordinates[k + 1], GeoMath::destination(site, c.bearings[k], 5000))
          << c.from << "→" << c.to << " point " << k;
    }
  }
}

TEST(SectorPolygonBuilder, LastOfThirtySixWedgesRunsFrom350To360) {
  std::vector<std::pair<double, double>> bearings;
  for (int i = 0; i < 36; ++i) bearings.emplace_back(i * 10.0, 4000);
  const auto sectors = SectorPolygonBuilder::buildSectors(resultWith(bearings));
  ASSERT_EQ(sectors.size(), 36u);
  EXPECT_EQ(sectors.back().id, "b-35");
  EXPECT_EQ(sectors.back().coordinates.back(), GeoMath::destination(site, 360, 4000));
}

TEST(SectorPolygonBuilder, SortedByStrengthStably) {
  const auto sectors = SectorPolygonBuilder::buildSectors(
      resultWith({{0, 1000}, {120, 1000}, {240, 1000}}, {band("s3", 3), band("s1", 1), band("s2", 2)}));
  std::vector<std::string> ids;
  for (const auto& s : sectors) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"s1-0", "s1-1", "s1-2", "s2-0", "s2-1", "s2-2", "s3-0", "s3-1",
                                           "s3-2"}));
}

}  // namespace
}  // namespace vantorel
