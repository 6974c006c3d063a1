#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/memory/PageBuffer.h"

namespace vantorel {

// One decoded 1° × 1° SRTM height grid with bilinear lookup. Row 0 is the northern
// edge (latitude swLatitude + 1), column 0 the western edge (longitude swLongitude);
// sample (r, c) is element r × sideLength + c; edges are shared with the neighbouring
// tiles, so samples are 1 / (sideLength − 1) degree apart.
//
// An immutable value: copies share the sample storage (a full-resolution tile holds
// about 26 MB), and every member may be used from any number of threads at once.
class ElevationTile {
 public:
  // The sample value of a void: a point SRTM has no height for.
  static constexpr std::int16_t voidSample = -32768;

  // The two sizes SRTM .hgt files come in: 1201 × 1201 samples (3″ spacing) and
  // 3601 × 3601 (1″). A tile source accepts no other: the grid below takes any
  // square, and a 2 × 2 "tile" would flatten a whole degree to one height.
  static constexpr std::uint64_t threeArcSecondFileBytes = std::uint64_t{1201} * 1201 * 2;
  static constexpr std::uint64_t oneArcSecondFileBytes = std::uint64_t{3601} * 3601 * 2;
  static constexpr bool isSRTMFileSize(std::uint64_t byteCount) {
    return byteCount == threeArcSecondFileBytes || byteCount == oneArcSecondFileBytes;
  }

  // The one decoder of .hgt content (uncompressed): a square grid of big-endian
  // signed 16-bit samples, north row first. No tile when the byte count is odd, the
  // sample count is not a perfect square, or the side is below 2. The corner is
  // taken on trust; nothing in the data confirms it. Every sample is kept as read,
  // voids and heights below sea level included: what they mean is the reader's rule
  // (interpolatedElevation() has the engine's, the relief shading its own).
  static std::optional<ElevationTile> fromRawBigEndianData(std::int64_t swLatitude, std::int64_t swLongitude,
                                                           std::span<const std::uint8_t> rawBigEndianData);

  // The same decoding done in place: `rawBigEndianData` holds the .hgt content
  // (read straight into it from a file, say) and becomes the tile's own storage, its
  // bytes swapped where they lie. No tile under the same rules as above, the buffer
  // then being released.
  static std::optional<ElevationTile> fromBigEndianDataInPlace(std::int64_t swLatitude, std::int64_t swLongitude,
                                                               memory::PageBuffer rawBigEndianData);

  // A tile over .hgt content left where it lies, big-endian (a mapped file, say),
  // each sample converted as it is read: no copy, and only the pages read are ever
  // brought in. `owner` keeps `rawBigEndianData` alive and unchanged for the tile's
  // life; the data must be 2-byte aligned. No tile under the same rules as above.
  static std::optional<ElevationTile> overBigEndianData(std::int64_t swLatitude, std::int64_t swLongitude,
                                                        std::shared_ptr<const std::uint8_t[]> owner,
                                                        std::span<const std::uint8_t> rawBigEndianData);

  // South-west corner in whole degrees (south and west negative).
  std::int64_t swLatitude() const { return swLatitude_; }
  std::int64_t swLongitude() const { return swLongitude_; }
  // Samples along each side of the square grid; at least 2.
  std::int64_t sideLength() const { return sideLength_; }
  // Whether the samples are held in the machine's own byte order, so that
  // samples() may be read; a tile over big-endian data converts them on each read.
  bool holdsConvertedSamples() const { return !bigEndian_; }
  // sideLength × sideLength heights in metres, row-major, north row first.
  // Precondition: holdsConvertedSamples() (see converted()).
  std::span<const std::int16_t> samples() const;
  // This tile with its samples held converted: itself when they are, otherwise a
  // converted copy (whose samples() may be read).
  ElevationTile converted() const;
  // Bytes the samples occupy in memory.
  std::uint64_t sampleBytes() const { return static_cast<std::uint64_t>(sideLength_ * sideLength_) * 2; }

  // Ground height in metres at (latitude, longitude), decimal degrees, by bilinear
  // interpolation of the four surrounding samples; samples of 0 or less (voids and
  // heights below sea level) count as 0 m. Outside the tile the indices are held to
  // the grid and the fractions are not, so values are extrapolated from the edge.
  // Not checked (a hot per-point function): both coordinates must be finite.
  double interpolatedElevation(double latitude, double longitude) const;

  // interpolatedElevation(), computed by the same code, and whether a void sample
  // carried weight in it: such a height leans on a data gap read as 0 m.
  struct Reading {
    double heightMeters;
    bool readVoid;
  };
  Reading readElevation(double latitude, double longitude) const;

 private:
  ElevationTile(std::int64_t swLatitude, std::int64_t swLongitude, std::int64_t sideLength,
                std::shared_ptr<const std::int16_t[]> samples, bool bigEndian = false);

  template <bool noteVoids, bool bigEndian>
  Reading interpolate(double latitude, double longitude) const;

  std::int64_t swLatitude_;
  std::int64_t swLongitude_;
  std::int64_t sideLength_;
  std::shared_ptr<const std::int16_t[]> samples_;
  bool bigEndian_ = false;
};

}  // namespace vantorel
