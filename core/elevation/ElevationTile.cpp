#include "core/elevation/ElevationTile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/support/Precondition.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel {

namespace {

// Big-endian 16-bit samples to native ones in one sweep. Wide loads and a byte swap
// within each 16-bit lane keep the build close to the speed of a plain copy; the
// scalar tail handles the last few samples. `bytes` and `out` may be the same
// memory: every step reads its samples before it writes them back, and no step
// touches another step's samples.
void swapBigEndianSamples(const std::uint8_t* bytes, std::int16_t* out, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    if (static_cast<const void*>(bytes) != static_cast<const void*>(out)) {
      std::memcpy(out, bytes, count * 2);
    }
    return;
  }
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
#else
  for (; i + 4 <= count; i += 4) {
    std::uint64_t v;
    std::memcpy(&v, bytes + 2 * i, sizeof v);
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(out + i, &v, sizeof v);
  }
#endif
  for (; i < count; ++i) {
    const auto high = static_cast<std::uint16_t>(bytes[2 * i]);
    const auto low = static_cast<std::uint16_t>(bytes[2 * i + 1]);
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 8) | low));
  }
}

// From this size on a tile's samples get pages of their own, huge where the system
// grants them (PageBuffer::Pages::huge): a 3″ tile and larger, read all over at random.
constexpr std::size_t largeTileBytes = std::size_t{1} << 20;

// The side of a square grid of `count` samples, at least 2; none for any other count.
std::optional<std::int64_t> squareSide(std::size_t count) {
  const auto side = static_cast<std::int64_t>(std::round(std::sqrt(static_cast<double>(count))));
  if (side < 2 || static_cast<std::size_t>(side) * static_cast<std::size_t>(side) != count) {
    return std::nullopt;
  }
  return side;
}

}  // namespace

ElevationTile::ElevationTile(std::int64_t swLatitude, std::int64_t swLongitude, std::int64_t sideLength,
                             std::shared_ptr<const std::int16_t[]> samples, bool bigEndian)
    : swLatitude_(swLatitude),
      swLongitude_(swLongitude),
      sideLength_(sideLength),
      samples_(std::move(samples)),
      bigEndian_(bigEndian && std::endian::native != std::endian::big) {}

std::span<const std::int16_t> ElevationTile::samples() const {
  VANTOREL_PRECONDITION(!bigEndian_, "the samples of a tile over big-endian data are read converted");
  return {samples_.get(), static_cast<std::size_t>(sideLength_ * sideLength_)};
}

ElevationTile ElevationTile::converted() const {
  if (!bigEndian_) {
    return *this;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples_.get());
  return *fromRawBigEndianData(swLatitude_, swLongitude_, {bytes, static_cast<std::size_t>(sampleBytes())});
}

std::optional<ElevationTile> ElevationTile::overBigEndianData(std::int64_t swLatitude, std::int64_t swLongitude,
                                                              std::shared_ptr<const std::uint8_t[]> owner,
                                                              std::span<const std::uint8_t> rawBigEndianData) {
  const std::size_t byteCount = rawBigEndianData.size();
  if (byteCount % 2 != 0) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> side = squareSide(byteCount / 2);
  if (!side) {
    return std::nullopt;
  }
  VANTOREL_PRECONDITION(reinterpret_cast<std::uintptr_t>(rawBigEndianData.data()) % 2 == 0,
                        "big-endian samples must be 2-byte aligned");
  const auto* samples = reinterpret_cast<const std::int16_t*>(rawBigEndianData.data());
  return ElevationTile(swLatitude, swLongitude, *side, std::shared_ptr<const std::int16_t[]>(std::move(owner), samples),
                       true);
}

std::optional<ElevationTile> ElevationTile::fromRawBigEndianData(std::int64_t swLatitude, std::int64_t swLongitude,
                                                                 std::span<const std::uint8_t> rawBigEndianData) {
  const std::size_t byteCount = rawBigEndianData.size();
  if (byteCount % 2 != 0) {
    return std::nullopt;
  }
  const std::size_t count = byteCount / 2;
  const std::optional<std::int64_t> side = squareSide(count);
  if (!side) {
    return std::nullopt;
  }

  if (byteCount >= largeTileBytes) {
    memory::PageBuffer storage(byteCount, memory::PageBuffer::Pages::huge);
    std::memcpy(storage.data(), rawBigEndianData.data(), byteCount);
    return fromBigEndianDataInPlace(swLatitude, swLongitude, std::move(storage));
  }
  // Allocated without zero-filling: the one pass below writes every element, so the
  // build runs at the speed of a single sweep over the bytes.
  std::shared_ptr<std::int16_t[]> samples(new std::int16_t[count]);
  swapBigEndianSamples(rawBigEndianData.data(), samples.get(), count);
  return ElevationTile(swLatitude, swLongitude, *side, std::move(samples));
}

std::optional<ElevationTile> ElevationTile::fromBigEndianDataInPlace(std::int64_t swLatitude,
                                                                     std::int64_t swLongitude,
                                                                     memory::PageBuffer rawBigEndianData) {
  const std::size_t byteCount = rawBigEndianData.size();
  if (byteCount % 2 != 0) {
    return std::nullopt;
  }
  const std::size_t count = byteCount / 2;
  const std::optional<std::int64_t> side = squareSide(count);
  if (!side) {
    return std::nullopt;
  }
  // Page-aligned, so the bytes may be read as 16-bit samples where they lie.
  auto owner = std::make_shared<memory::PageBuffer>(std::move(rawBigEndianData));
  auto* samples = reinterpret_cast<std::int16_t*>(owner->data());
  swapBigEndianSamples(owner->data(), samples, count);
  return ElevationTile(swLatitude, swLongitude, *side, std::shared_ptr<const std::int16_t[]>(std::move(owner), samples));
}

namespace {

// The engine's reading of a sample: voids (voidSample) and heights below sea level
// both count as sea level, so a path never dips below 0 m. Every coverage figure
// depends on this rule; the relief shading reads the same samples differently.
inline double engineHeightMeters(std::int16_t sample) { return sample <= 0 ? 0.0 : static_cast<double>(sample); }

// A sample as stored: in the machine's order, or big-endian and swapped here.
template <bool bigEndian>
inline std::int16_t sampleAt(const std::int16_t* grid, std::int64_t index) {
  if constexpr (bigEndian) {
    const auto raw = static_cast<std::uint16_t>(grid[index]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((raw >> 8) | (raw << 8)));
  } else {
    return grid[index];
  }
}

}  // namespace

template <bool noteVoids, bool bigEndian>
ElevationTile::Reading ElevationTile::interpolate(double latitude, double longitude) const {
  const auto lastIndex = sideLength_ - 1;
  const double m = static_cast<double>(lastIndex);
  // The order of operations is fixed so that results match to the last bit: corner
  // minus latitude, plus one, times m.
  const double rowPosition = ((static_cast<double>(swLatitude_) - latitude) + 1.0) * m;
  const double columnPosition = (longitude - static_cast<double>(swLongitude_)) * m;

  // Truncated and held to the grid in floating point, where every finite value is
  // safe, before the conversion to an index.
  const double row0 = std::max(std::min(std::trunc(rowPosition), m), 0.0);
  const double column0 = std::max(std::min(std::trunc(columnPosition), m), 0.0);
  const auto r0 = static_cast<std::int64_t>(row0);
  const auto c0 = static_cast<std::int64_t>(column0);
  const std::int64_t r1 = std::min(r0 + 1, lastIndex);
  const std::int64_t c1 = std::min(c0 + 1, lastIndex);

  // The fractions are taken against the held indices and are not themselves held.
  const double fy = rowPosition - row0;
  const double fx = columnPosition - column0;

  const std::int16_t* grid = samples_.get();
  const std::int16_t sNW = sampleAt<bigEndian>(grid, r0 * sideLength_ + c0);
  const std::int16_t sNE = sampleAt<bigEndian>(grid, r0 * sideLength_ + c1);
  const std::int16_t sSW = sampleAt<bigEndian>(grid, r1 * sideLength_ + c0);
  const std::int16_t sSE = sampleAt<bigEndian>(grid, r1 * sideLength_ + c1);
  const double hNW = engineHeightMeters(sNW);
  const double hNE = engineHeightMeters(sNE);
  const double hSW = engineHeightMeters(sSW);
  const double hSE = engineHeightMeters(sSE);

  const double north = (1.0 - fx) * hNW + fx * hNE;
  const double south = (1.0 - fx) * hSW + fx * hSE;
  Reading reading{(1.0 - fy) * north + fy * south, false};
  if constexpr (noteVoids) {
    // A void counts where its weight in the sum above is not zero; a point on a grid
    // line does not lean on the samples across it.
    if (sNW == voidSample || sNE == voidSample || sSW == voidSample || sSE == voidSample) {
      reading.readVoid = (sNW == voidSample && 1.0 - fx != 0.0 && 1.0 - fy != 0.0) ||
                         (sNE == voidSample && fx != 0.0 && 1.0 - fy != 0.0) ||
                         (sSW == voidSample && 1.0 - fx != 0.0 && fy != 0.0) ||
                         (sSE == voidSample && fx != 0.0 && fy != 0.0);
    }
  }
  return reading;
}

double ElevationTile::interpolatedElevation(double latitude, double longitude) const {
  return (bigEndian_ ? interpolate<false, true>(latitude, longitude) : interpolate<false, false>(latitude, longitude))
      .heightMeters;
}

ElevationTile::Reading ElevationTile::readElevation(double latitude, double longitude) const {
  return bigEndian_ ? interpolate<true, true>(latitude, longitude) : interpolate<true, false>(latitude, longitude);
}

}  // namespace vantorel
