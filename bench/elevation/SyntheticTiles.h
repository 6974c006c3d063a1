#pragma once

// Full-resolution (3601 × 3601) tiles of hilly synthetic terrain, compressible about
// as well as real SRTM data, for the elevation benchmarks.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/elevation/ElevationTile.h"
#include "core/engine/ElevationProviding.h"
#include "tests/platform/support/TileData.h"

namespace vantorel::bench {

constexpr int fullSide = 3601;

// Deterministic hills with metre-scale roughness, different for every tile corner.
inline std::vector<std::uint8_t> syntheticHgt(int latitude, int longitude, int side = fullSide) {
  std::uint32_t noise = 2166136261u ^ static_cast<std::uint32_t>(latitude * 977 + longitude * 131);
  return testing::makeHgtBytes(side, [&](int row, int column) {
    noise = noise * 1664525u + 1013904223u;
    const double hills = 300.0 * std::sin(row / 211.0 + latitude) * std::cos(column / 173.0 + longitude) +
                         120.0 * std::sin((row + column) / 57.0);
    return static_cast<std::int16_t>(900.0 + hills + static_cast<double>(noise >> 29));
  });
}

// The four tiles around the corner N35 W118, which a 40 km run from there touches.
inline const std::vector<std::pair<int, int>>& cornerTiles() {
  static const std::vector<std::pair<int, int>> tiles = {{34, -119}, {34, -118}, {35, -119}, {35, -118}};
  return tiles;
}

// The four corner tiles decoded once and held in memory, looked up by their corner:
// the engine's own cost over SRTM-like ground, without a provider, disk or network.
class CornerTileTerrain final : public ElevationProviding {
 public:
  explicit CornerTileTerrain(int side) {
    for (const auto& [latitude, longitude] : cornerTiles()) {
      tiles_.push_back(*ElevationTile::fromRawBigEndianData(latitude, longitude, syntheticHgt(latitude, longitude, side)));
    }
  }
  double elevationMeters(const GeoCoordinate& c) override { return heightAt(c); }
  // The same height, read without the provider's interface (from any thread: the
  // tiles are only read), for a benchmark's plain reference to sample.
  double heightAt(const GeoCoordinate& c) const {
    const auto latitude = static_cast<std::int64_t>(std::floor(c.latitude));
    const auto longitude = static_cast<std::int64_t>(std::floor(c.longitude));
    for (const ElevationTile& tile : tiles_) {
      if (tile.swLatitude() == latitude && tile.swLongitude() == longitude) {
        return tile.interpolatedElevation(c.latitude, c.longitude);
      }
    }
    return 0.0;
  }

 private:
  std::vector<ElevationTile> tiles_;
};

}  // namespace vantorel::bench
