#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/engine/AntennaOffsets.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/PropagationModelType.h"

namespace vantorel {

// A pattern file that cannot be used. what() is "line N: <what is wrong>" (or only
// the description when no line is concerned, e.g. a file that cannot be opened);
// lineNumber() is 1-based, 0 when no line is concerned.
class AntennaPatternError : public std::runtime_error {
 public:
  AntennaPatternError(std::size_t lineNumber, const std::string& description);
  std::size_t lineNumber() const { return lineNumber_; }

 private:
  std::size_t lineNumber_;
};

// The pattern of a directional antenna in its two planes: for every whole degree,
// how many dB the gain there lies below the peak. The horizontal cut runs clockwise
// from the antenna's boresight; the vertical cut, in the plane of the boresight, runs
// downwards from it: 0 the horizon ahead, 90 straight down, 180 the horizon behind,
// 270 straight up (the Planet convention).
//
// Read from the MSI Planet text format: keyword lines (NAME, MAKE, FREQUENCY,
// H_WIDTH, V_WIDTH, FRONT_TO_BACK, GAIN, TILT, POLARIZATION, COMMENT, any others),
// a "HORIZONTAL 360" line followed by 360 "angle loss" lines for the angles 0…359
// in order, and optionally a "VERTICAL 360" block of the same form. Keywords in any
// letter case, CRLF or LF line ends, blank lines anywhere.
//
// Thread safety: an immutable value; any number of threads may read one at once.
struct AntennaPattern {
  // A pattern file is a few kilobytes; anything far larger is not one, and is
  // refused before it is read whole.
  static constexpr std::size_t maximumFileBytes = 1024 * 1024;
  static constexpr std::size_t maximumLineCharacters = 1024;
  // The deepest loss a pattern may hold: far past the front-to-back ratio of any
  // antenna (40 dB is a very good one); beyond, a loss such as 1e308 dB only stands
  // for "nothing at all" and would carry that into the levels as infinities.
  static constexpr double maximumLossDb = 100.0;
  // The gain of a half-wave dipole over an isotropic radiator.
  static constexpr double dipoleGainDbi = 2.15;

  std::string name;  // the NAME line; empty when the file has none
  // The GAIN line converted to dBi, when the file has one. A bare number counts as
  // dBd, as Planet files write it; "dBi" and "dBd" after the number say which.
  // Shown for information only: the run's peak gain is the site's antenna gain.
  std::optional<double> gainDbi;
  // horizontalLossDb[d]: the loss at d degrees clockwise from boresight, from 0 to
  // maximumLossDb.
  std::array<double, 360> horizontalLossDb{};
  // verticalLossDb[d]: the loss at d degrees down from the horizon ahead, from 0 to
  // maximumLossDb; none when the file has no VERTICAL block. An electrical downtilt is
  // already in it: its peak lies below 0.
  std::optional<std::array<double, 360>> verticalLossDb;

  friend bool operator==(const AntennaPattern&, const AntennaPattern&) = default;

  // Parses a whole file. Throws AntennaPatternError naming the line of the first
  // fault: a file larger than maximumFileBytes, a line longer than
  // maximumLineCharacters, a GAIN that is not a number (with an optional dBi/dBd),
  // no HORIZONTAL block, a second HORIZONTAL or VERTICAL block, a block that is not
  // 360 points, fewer than 360 entries, an angle that is not the next whole degree (out of order,
  // repeated, out of range), a value that is not a number, a negative or non-finite
  // loss, or one deeper than maximumLossDb. Numbers are read with "." whatever the process locale.
  static AntennaPattern parse(std::span<const char> bytes);

  // Reads and parses the file at `path`; a pattern without a NAME takes the file's
  // name without its extension. Throws AntennaPatternError (line 0 with the
  // system's reason when the file cannot be read).
  static AntennaPattern readFile(const std::filesystem::path& path);

  // The loss in dB at `angleDegrees` clockwise from boresight: any angle, brought
  // into [0, 360), linearly interpolated between the two neighbouring whole
  // degrees (359 and 0 are neighbours). NaN or an infinite angle gives NaN.
  double lossDb(double angleDegrees) const;

  // The same in the vertical cut, `angleDegrees` down from the horizon ahead (any
  // angle: -5 is 355, 5° above the horizon). Precondition: verticalLossDb has a value.
  double verticalCutLossDb(double angleDegrees) const;

  // The gain correction on a bearing (degrees clockwise from true north) for the
  // antenna's boresight pointing at `azimuthDegrees`: minus the loss at
  // bearing − azimuth.
  double gainOffsetDb(double bearingDegrees, double azimuthDegrees) const {
    return -lossDb(bearingDegrees - azimuthDegrees);
  }

  // The vertical cut's loss toward a point on `bearingDegrees` that lies
  // `depressionDegrees` below the horizontal (negative above it), for the boresight
  // turned to `azimuthDegrees` and the antenna leaned `downtiltDegrees` forward.
  //
  // The lean turns the antenna about its horizontal axis across the boresight, so
  // the point's depression from the antenna's own horizontal is asin(sin θ cos t −
  // cos θ cos φ sin t), φ the bearing off boresight: θ − t ahead, θ + t behind, about
  // θ at the sides. The cut is read at that angle on its front half (270 … 359, 0 …
  // 90) for every bearing: the horizontal pattern already holds how much weaker the
  // antenna is behind, and its back half would count that again. Untilted, the loss
  // is verticalCutLossDb(θ) whatever the bearing.
  // Precondition: verticalLossDb has a value.
  double verticalLossTowardDb(double bearingDegrees, double depressionDegrees, double azimuthDegrees,
                              double downtiltDegrees) const;
};

// The calculator's gain offset for `pattern` turned to `azimuthDegrees`. The
// function shares the immutable pattern and changes nothing, so the bearing tasks
// may call it from several threads at once. Precondition: `pattern` is not null.
CoverageCalculator::GainOffsetFunction makeGainOffsetFunction(std::shared_ptr<const AntennaPattern> pattern,
                                                              double azimuthDegrees);

// A run's offsets for `pattern` turned to `azimuthDegrees` and leaned
// `downtiltDegrees` forward: the horizontal pattern's gain offset per bearing, and,
// when the pattern has a vertical cut and `withVerticalPattern`, its loss per sample
// (verticalLossTowardDb). Without a vertical cut, or without it asked for, the
// offsets are the horizontal pattern's alone and the tilt plays no part. Shared and
// changing nothing, as makeGainOffsetFunction. Precondition: `pattern` is not null.
AntennaOffsets makeAntennaOffsets(std::shared_ptr<const AntennaPattern> pattern, double azimuthDegrees,
                                  double downtiltDegrees, bool withVerticalPattern = true);

// A pattern as a site uses it: which pattern, where its boresight points (degrees
// clockwise from true north, 0 up to but not including 360) and how far the antenna
// is leaned forward, towards the azimuth (degrees, positive down, -30 to 30). The
// lean is mechanical: the beam dips ahead and rises behind by as much.
struct DirectionalAntenna {
  AntennaPattern pattern;
  double azimuthDegrees = 0.0;
  double downtiltDegrees = 0.0;

  friend bool operator==(const DirectionalAntenna&, const DirectionalAntenna&) = default;
};

// What a result says of `antenna`'s vertical plane (CoverageResult::antennaTilt):
// its tilt, and whether its vertical cut entered the levels (it has one,
// `withVerticalPattern`, and `model` scores a level). None for a pattern without a
// vertical cut and untilted: such a run is what it was before either existed.
std::optional<AntennaTilt> antennaTiltOf(const DirectionalAntenna& antenna, bool withVerticalPattern,
                                         PropagationModelType model);

// 0 <= azimuth < 360 (false for NaN).
bool isValidAzimuth(double azimuthDegrees);

// A mechanical tilt beyond 30° no longer aims a repeater's beam at its users: the
// mounts and the patterns are made for a few degrees.
inline constexpr double maximumDowntiltDegrees = 30.0;
// -30 <= downtilt <= 30 (false for NaN).
bool isValidDowntilt(double downtiltDegrees);

}  // namespace vantorel
