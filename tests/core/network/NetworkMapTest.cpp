// Composing a network's map on small hand-made grids: best level, best server
// (ties to the lower row), overlap, margin, no-data, the sites' areas, and that the
// order the sites come in changes nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "core/geodesy/GeoMath.h"
#include "core/network/NetworkMap.h"

namespace vantorel::testing {
namespace {

constexpr float x = SignalRaster::noDataValue;

// Four columns by two rows of 1 km cells at the equator; bands at -100 (the
// reach), -80 and -60 dBm.
SignalRasterLayout smallLayout() {
  SignalRasterLayout layout;
  layout.site = GeoCoordinate(0.0, 10.0);
  layout.cellSizeMeters = 1000.0;
  layout.cellHeightDegrees = GeoMath::radiansToDegrees(1000.0 / GeoMath::earthRadiusMeters);
  layout.cellWidthDegrees = layout.cellHeightDegrees;
  layout.columnCount = 4;
  layout.rowCount = 2;
  return layout;
}

std::vector<CoverageBand> threeBands() {
  return {{"weak", "Weak", 1, -100.0, {}}, {"good", "Good", 2, -80.0, {}}, {"strong", "Strong", 3, -60.0, {}}};
}

SiteRaster whole(std::vector<float> values) { return SiteRaster{SignalRasterWindow{0, 0, 4, 2}, std::move(values)}; }

NetworkMap compose(const std::vector<SiteRaster>& rasters, const std::vector<std::size_t>& order) {
  NetworkComposer composer(smallLayout(), SignalUnit::dBm, threeBands(), rasters.size());
  for (std::size_t index : order) composer.add(index, rasters[index]);
  return std::move(composer).finish();
}

NetworkMap compose(const std::vector<SiteRaster>& rasters) {
  std::vector<std::size_t> order(rasters.size());
  std::iota(order.begin(), order.end(), 0);
  return compose(rasters, order);
}

std::vector<float> margins(const NetworkMap& map) {
  std::vector<float> values;
  for (std::size_t cell = 0; cell < map.bestLevel.size(); ++cell) values.push_back(map.margin(cell));
  return values;
}

TEST(NetworkComposer, TakesTheBestServerItsMarginAndTheOverlapPerCell) {
  // Cells, row 0: both reach, 1 stronger | tie | only 1 reaches, 2 below | nobody has a value
  //       row 1: 2 alone, below every band | 3 sites, 3 best | 2 alone | 1 alone
  const std::vector<SiteRaster> sites{
      whole({-70.0f, -90.0f, -95.0f, x, x, -85.0f, x, -99.5f}),
      whole({-75.5f, -90.0f, -120.0f, x, -130.0f, -75.0f, -60.0f, x}),
      whole({x, x, x, x, x, -65.0f, x, x}),
  };
  const NetworkMap map = compose(sites);
  EXPECT_EQ(map.bestLevel, (std::vector<float>{-70.0f, -90.0f, -95.0f, x, -130.0f, -65.0f, -60.0f, -99.5f}));
  EXPECT_EQ(map.bestServer, (std::vector<std::int32_t>{1, 1, 1, 0, 0, 3, 2, 1}));
  EXPECT_EQ(map.overlap, (std::vector<std::uint16_t>{2, 2, 1, 0, 0, 3, 1, 1}));
  EXPECT_EQ(margins(map), (std::vector<float>{5.5f, 0.0f, x, x, x, 10.0f, x, x}));
}

TEST(NetworkComposer, AnyOrderOfTheSitesGivesTheSameMap) {
  const std::vector<SiteRaster> sites{
      whole({-70.0f, -90.0f, -90.0f, x, -101.0f, -85.0f, x, -99.5f}),
      whole({-75.0f, -90.0f, -91.0f, -50.0f, -130.0f, -75.0f, -60.0f, x}),
      whole({-70.0f, x, -90.0f, -50.0f, -100.0f, -65.0f, x, -100.5f}),
  };
  const NetworkMap reference = compose(sites);
  std::vector<std::size_t> order{0, 1, 2};
  while (std::next_permutation(order.begin(), order.end())) {
    const NetworkMap map = compose(sites, order);
    EXPECT_EQ(map.bestLevel, reference.bestLevel);
    EXPECT_EQ(map.bestServer, reference.bestServer);
    EXPECT_EQ(map.overlap, reference.overlap);
    EXPECT_EQ(margins(map), margins(reference));
    for (std::size_t site = 0; site < sites.size(); ++site) {
      EXPECT_EQ(map.sites[site].bandAreasKm2, reference.sites[site].bandAreasKm2);
      EXPECT_EQ(map.sites[site].bestServerAreaKm2, reference.sites[site].bestServerAreaKm2);
    }
  }
  // A tie goes to the lower row, with a margin of 0.
  EXPECT_EQ(reference.bestServer[0], 1);
  EXPECT_EQ(reference.margin(0), 0.0f);
  EXPECT_EQ(reference.bestServer[3], 2);
  EXPECT_EQ(reference.margin(3), 0.0f);
  // Exactly the reach counts as reaching: -100 in cell (0, 1) for site 3.
  EXPECT_EQ(reference.bestServer[4], 3);
  EXPECT_EQ(reference.overlap[4], 1);
}

TEST(NetworkComposer, PlacesASitesWindowWhereItLies) {
  // Site 2 covers only the two middle cells of row 1.
  const std::vector<SiteRaster> sites{
      whole({-90.0f, -90.0f, -90.0f, -90.0f, -90.0f, -90.0f, -90.0f, -90.0f}),
      SiteRaster{SignalRasterWindow{1, 1, 2, 1}, {-70.0f, -95.0f}},
  };
  const NetworkMap map = compose(sites);
  EXPECT_EQ(map.bestServer, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 2, 1, 1}));
  EXPECT_EQ(map.overlap, (std::vector<std::uint16_t>{1, 1, 1, 1, 1, 2, 2, 1}));
  EXPECT_EQ(margins(map), (std::vector<float>{x, x, x, x, x, 20.0f, 5.0f, x}));
}

TEST(NetworkComposer, CountsEachSitesAreaPerBandAndWhereItServesBest) {
  const std::vector<SiteRaster> sites{
      whole({-50.0f, -70.0f, -90.0f, -110.0f, x, x, x, x}),
      whole({-60.0f, -60.0f, x, -99.0f, -85.0f, x, x, x}),
  };
  const NetworkMap map = compose(sites);
  const double north = cellAreaKm2(map.layout, 0);
  const double south = cellAreaKm2(map.layout, 1);
  EXPECT_NEAR(north, 1.0, 1e-6);  // a 1 km cell at the equator
  EXPECT_EQ(map.sites[0].bandAreasKm2, (std::vector<double>{3 * north, 2 * north, 1 * north}));
  EXPECT_EQ(map.sites[1].bandAreasKm2, (std::vector<double>{3 * north + south, 2 * north, 2 * north}));
  // Site 1 serves best in cells 0 and 2 of the north row, site 2 in cells 1 and 3
  // and in the south row.
  EXPECT_EQ(map.sites[0].bestServerAreaKm2, north + north);
  EXPECT_EQ(map.sites[1].bestServerAreaKm2, north + north + south);
}

TEST(NetworkComposer, AnEmptyNetworkMapHasNoValueAnywhere) {
  const NetworkMap map = compose({});
  EXPECT_TRUE(std::all_of(map.bestLevel.begin(), map.bestLevel.end(), [](float v) { return v == x; }));
  EXPECT_TRUE(std::all_of(map.bestServer.begin(), map.bestServer.end(), [](std::int32_t s) { return s == 0; }));
  EXPECT_EQ(margins(map), std::vector<float>(8, x));
}

TEST(NetworkComposer, CellAreasAddUpToTheSphereBetweenTheEdges) {
  SignalRasterLayout layout = smallLayout();
  layout.site = GeoCoordinate(60.0, 10.0);
  layout.cellWidthDegrees = layout.cellHeightDegrees / std::cos(GeoMath::degreesToRadians(60.0));
  layout.rowCount = 101;
  layout.siteRow = 50;
  double sum = 0.0;
  for (std::int64_t row = 0; row < layout.rowCount; ++row) sum += cellAreaKm2(layout, row);
  const double r = GeoMath::earthRadiusMeters / 1000.0;
  const double band = r * r * GeoMath::degreesToRadians(layout.cellWidthDegrees) *
                      (std::sin(GeoMath::degreesToRadians(layout.northLatitude())) -
                       std::sin(GeoMath::degreesToRadians(layout.southLatitude())));
  EXPECT_NEAR(sum, band, band * 1e-12);
  // Square on the ground at the anchor: about 1 km².
  EXPECT_NEAR(cellAreaKm2(layout, layout.siteRow), 1.0, 1e-6);
}

}  // namespace
}  // namespace vantorel::testing
