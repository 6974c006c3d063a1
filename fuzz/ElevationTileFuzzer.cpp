// Tile construction accepts exactly the square grids; lookups anywhere near the tile
// stay inside the sample array and give finite heights.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/elevation/ElevationTile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  // The first 16 bytes place two lookups (fractions of the tile, also slightly
  // outside it); the rest is the .hgt content.
  std::uint32_t positions[4];
  std::memcpy(positions, data, sizeof positions);
  const std::span<const std::uint8_t> hgt(data + 16, size - 16);
  const auto tile = vantorel::ElevationTile::fromRawBigEndianData(34, -118, hgt);
  const std::size_t count = hgt.size() / 2;
  const auto side = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(count))));
  const bool square = hgt.size() % 2 == 0 && side >= 2 && side * side == count;
  if (tile.has_value() != square) std::abort();
  if (!tile) return 0;
  for (int i = 0; i < 4; i += 2) {
    const double latitude = 34.0 - 0.1 + 1.2 * (positions[i] / 4294967295.0);
    const double longitude = -118.0 - 0.1 + 1.2 * (positions[i + 1] / 4294967295.0);
    const double height = tile->interpolatedElevation(latitude, longitude);
    if (!std::isfinite(height)) std::abort();
  }
  return 0;
}
