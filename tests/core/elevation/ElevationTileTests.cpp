#include "core/elevation/ElevationTile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/support/TileData.h"

namespace vantorel {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct SizeCase {
  const char* name;
  std::size_t byteCount;
  std::optional<std::int64_t> sideLength;  // none: no tile
};

class ElevationTileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ElevationTileSize, AcceptsSquareGridsOfAtLeastTwoByTwo) {
  const Bytes bytes(GetParam().byteCount, 0x01);
  const std::optional<ElevationTile> tile = ElevationTile::fromRawBigEndianData(34, -118, bytes);
  ASSERT_EQ(tile.has_value(), GetParam().sideLength.has_value());
  if (tile) {
    EXPECT_EQ(tile->sideLength(), *GetParam().sideLength);
    EXPECT_EQ(tile->samples().size(), GetParam().byteCount / 2);
    EXPECT_EQ(tile->swLatitude(), 34);
    EXPECT_EQ(tile->swLongitude(), -118);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ElevationTileSize,
                         ::testing::Values(SizeCase{"empty", 0, std::nullopt}, SizeCase{"oneByte", 1, std::nullopt},
                                           SizeCase{"oneByOne", 2, std::nullopt},
                                           SizeCase{"threeSamples", 6, std::nullopt},
                                           SizeCase{"twoByTwo", 8, 2}, SizeCase{"oddCount", 9, std::nullopt},
                                           SizeCase{"threeArcSecond", 2884802, 1201},
                                           SizeCase{"oneArcSecond", 25934402, 3601},
                                           SizeCase{"oneArcSecondLessOneSample", 25934400, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST(ElevationTile, SamplesAreBigEndianAndKeptAsRead) {
  const Bytes bytes = {0x80, 0x00, 0x01, 0x2C, 0xFF, 0xFB, 0x7F, 0xFF};
  const std::optional<ElevationTile> tile = ElevationTile::fromRawBigEndianData(0, 0, bytes);
  ASSERT_TRUE(tile);
  EXPECT_EQ(std::vector<std::int16_t>(tile->samples().begin(), tile->samples().end()),
            (std::vector<std::int16_t>{-32768, 300, -5, 32767}));
}

// 7 × 7 = 49 samples: whole blocks of the wide path and a tail of single samples.
TEST(ElevationTile, EverySampleIsReadInRowMajorOrder) {
  auto height = [](int row, int column) { return static_cast<std::int16_t>((row * 7 + column) * 1031 - 30000); };
  const std::optional<ElevationTile> tile = ElevationTile::fromRawBigEndianData(0, 0, testing::makeHgtBytes(7, height));
  ASSERT_TRUE(tile);
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 7; ++column) {
      EXPECT_EQ(tile->samples()[static_cast<std::size_t>(row * 7 + column)], height(row, column)) << row << ", " << column;
    }
  }
}

// Read straight into the tile's storage and swapped there: the same samples as the
// copying decoder, in the very memory handed over; the copying decoder's large tiles
// take the same road.
TEST(ElevationTile, DecodesInPlaceAsTheCopyingDecoderDoes) {
  for (const int side : {7, 1201}) {
    auto height = [](int row, int column) { return static_cast<std::int16_t>((row * 7 + column) * 1031 - 30000); };
    const Bytes bytes = testing::makeHgtBytes(side, height);
    memory::PageBuffer storage(bytes.size());
    std::memcpy(storage.data(), bytes.data(), bytes.size());
    const std::uint8_t* memory = storage.data();
    const std::optional<ElevationTile> inPlace = ElevationTile::fromBigEndianDataInPlace(34, -118, std::move(storage));
    const std::optional<ElevationTile> copied = ElevationTile::fromRawBigEndianData(34, -118, bytes);
    ASSERT_TRUE(inPlace && copied);
    EXPECT_EQ(static_cast<const void*>(inPlace->samples().data()), static_cast<const void*>(memory));
    EXPECT_TRUE(std::equal(inPlace->samples().begin(), inPlace->samples().end(), copied->samples().begin(),
                           copied->samples().end()))
        << side;
    EXPECT_EQ(inPlace->sideLength(), side);
    EXPECT_EQ(inPlace->swLongitude(), -118);
    EXPECT_EQ(copied->samples()[static_cast<std::size_t>(side) * side - 1], height(side - 1, side - 1));
  }
  EXPECT_FALSE(ElevationTile::fromBigEndianDataInPlace(0, 0, memory::PageBuffer(6)));
  EXPECT_FALSE(ElevationTile::fromBigEndianDataInPlace(0, 0, memory::PageBuffer(9)));
}

// A tile over big-endian data where it lies (a mapped cache file) reads every
// height, void and interpolation as the converted tile does, bit for bit, and its
// converted copy holds the converted samples.
TEST(ElevationTile, ReadsBigEndianDataWhereItLiesAsTheConvertedTile) {
  auto height = [](int row, int column) {
    if (row == 3 && column == 4) return ElevationTile::voidSample;
    return static_cast<std::int16_t>((row * 131 + column * 17) % 3000 - 200);
  };
  const Bytes bytes = testing::makeHgtBytes(1201, height);
  const std::shared_ptr<const std::uint8_t[]> owner(new std::uint8_t[bytes.size()]);
  std::memcpy(const_cast<std::uint8_t*>(owner.get()), bytes.data(), bytes.size());
  const std::optional<ElevationTile> over =
      ElevationTile::overBigEndianData(34, -118, owner, {owner.get(), bytes.size()});
  const std::optional<ElevationTile> converted = ElevationTile::fromRawBigEndianData(34, -118, bytes);
  ASSERT_TRUE(over && converted);
  EXPECT_FALSE(over->holdsConvertedSamples());
  EXPECT_TRUE(converted->holdsConvertedSamples());
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> within(-0.01, 1.01);
  for (int i = 0; i < 20000; ++i) {
    // Points on the grid lines, the void's neighbours and the edges included.
    const double latitude = i < 100 ? 35.0 - (3.0 + (i % 3) * 0.5) / 1200.0 : 34.0 + within(random);
    const double longitude = i < 100 ? -118.0 + (4.0 + (i / 3 % 3) * 0.5) / 1200.0 : -118.0 + within(random);
    const ElevationTile::Reading a = over->readElevation(latitude, longitude);
    const ElevationTile::Reading b = converted->readElevation(latitude, longitude);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.heightMeters), std::bit_cast<std::uint64_t>(b.heightMeters)) << i;
    ASSERT_EQ(a.readVoid, b.readVoid) << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(over->interpolatedElevation(latitude, longitude)),
              std::bit_cast<std::uint64_t>(a.heightMeters));
  }
  const ElevationTile copy = over->converted();
  ASSERT_TRUE(copy.holdsConvertedSamples());
  EXPECT_TRUE(std::equal(copy.samples().begin(), copy.samples().end(), converted->samples().begin(),
                         converted->samples().end()));
  EXPECT_EQ(copy.swLatitude(), 34);
  EXPECT_FALSE(ElevationTile::overBigEndianData(0, 0, owner, {owner.get(), 6}));
}

TEST(ElevationTile, OnlyTwoSizesAreSRTMFiles) {
  for (const std::uint64_t bytes : {2884802u, 25934402u}) EXPECT_TRUE(ElevationTile::isSRTMFileSize(bytes)) << bytes;
  for (const std::uint64_t bytes : {0u, 8u, 2884800u, 2884804u, 25934400u, 32016002u}) {
    EXPECT_FALSE(ElevationTile::isSRTMFileSize(bytes)) << bytes;
  }
}

TEST(ElevationTile, CopiesShareTheSamples) {
  const std::optional<ElevationTile> tile =
      ElevationTile::fromRawBigEndianData(0, 0, testing::makeUniformHgtBytes(1201, 5));
  ASSERT_TRUE(tile);
  const ElevationTile copy = *tile;
  EXPECT_EQ(copy.samples().data(), tile->samples().data());
}

// 2 × 2 grid (north-west, north-east, south-west, south-east) on the tile N34W118.
ElevationTile twoByTwo(std::int16_t nw, std::int16_t ne, std::int16_t sw, std::int16_t se) {
  const std::int16_t values[2][2] = {{nw, ne}, {sw, se}};
  return *ElevationTile::fromRawBigEndianData(
      34, -118, testing::makeHgtBytes(2, [&](int row, int column) { return values[row][column]; }));
}

struct PointCase {
  const char* name;
  std::int16_t northEast;
  double latitude;
  double longitude;
  double expected;
  bool leansOnAVoid = false;
};

class ElevationTileInterpolation : public ::testing::TestWithParam<PointCase> {};

// readElevation() is the same interpolation that also says whether a void carried
// weight: equal heights, to the bit.
TEST_P(ElevationTileInterpolation, IsBilinearWithVoidsAsSeaLevel) {
  const PointCase& c = GetParam();
  const ElevationTile tile = twoByTwo(100, c.northEast, 300, 400);
  EXPECT_EQ(tile.interpolatedElevation(c.latitude, c.longitude), c.expected);
  const ElevationTile::Reading reading = tile.readElevation(c.latitude, c.longitude);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(reading.heightMeters), std::bit_cast<std::uint64_t>(c.expected));
  EXPECT_EQ(reading.readVoid, c.leansOnAVoid);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ElevationTileInterpolation,
    ::testing::Values(PointCase{"centre", 200, 34.5, -117.5, 250.0}, PointCase{"northWestCorner", 200, 35.0, -118.0, 100.0},
                      PointCase{"northEastCorner", 200, 35.0, -117.0, 200.0},
                      PointCase{"southWestCorner", 200, 34.0, -118.0, 300.0},
                      PointCase{"southEastCorner", 200, 34.0, -117.0, 400.0},
                      // Void and below-sea-level samples weigh in as 0 m.
                      PointCase{"voidNeighbour", -32768, 34.5, -117.5, 200.0, true},
                      PointCase{"belowSeaLevelNeighbour", -5, 34.5, -117.5, 200.0},
                      // A void counts only where it has weight: not across a grid line.
                      PointCase{"voidAcrossAGridLine", -32768, 34.5, -118.0, 200.0},
                      PointCase{"voidAtTheCornerRead", -32768, 35.0, -117.0, 0.0, true},
                      PointCase{"voidHalfWayAlongTheNorthernEdge", -32768, 35.0, -117.5, 50.0, true},
                      // Southern edge: row m only, half-way between 300 and 400.
                      PointCase{"southernEdge", 200, 34.0, -117.5, 350.0},
                      // Eastern edge: column m only, half-way between 200 and 400.
                      PointCase{"easternEdge", 200, 34.5, -117.0, 300.0},
                      // North of the tile the fraction goes negative: 1.25 × 100 − 0.25 × 300.
                      PointCase{"northOfTileExtrapolates", 200, 35.25, -118.0, 50.0},
                      // East of the tile both columns are the last one: the edge value.
                      PointCase{"eastOfTileHoldsTheEdge", 200, 35.0, -116.5, 200.0}),
    [](const auto& info) { return info.param.name; });

TEST(ElevationTile, FindsTheSampleOfAFullResolutionGrid) {
  // Height = column index + 1 on a 3601 grid: a point on a sample column reads that
  // column's height whatever its row.
  const std::optional<ElevationTile> tile = ElevationTile::fromRawBigEndianData(
      -1, 0, testing::makeHgtBytes(3601, [](int, int column) { return static_cast<std::int16_t>(column + 1); }));
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->interpolatedElevation(-0.25, 0.5), 1801.0);
  EXPECT_EQ(tile->interpolatedElevation(-1.0, 0.0), 1.0);
  EXPECT_EQ(tile->interpolatedElevation(0.0, 1.0), 3601.0);
}

}  // namespace
}  // namespace vantorel
