#pragma once

// The Longley-Rice Irregular Terrain Model (ITM) in its point-to-point mode: the
// basic transmission loss between two antennas over a given terrain profile, for
// 20 MHz to 20 GHz. Written from G. A. Hufford, "The ITS Irregular Terrain Model,
// version 1.2.2: The Algorithm" (NTIA/ITS), with the revisions of NTIA's later
// releases that its published test cases carry (see LongleyRice.cpp).
//
// Thread safety: pure functions of their arguments; any number of threads may call
// them at once.

#include <optional>
#include <span>

#include "core/engine/TerrainProfile.h"
#include "core/engine/itm/LongleyRiceError.h"
#include "core/engine/itm/LongleyRiceResult.h"
#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel::LongleyRice {

inline constexpr double minimumFrequencyMHz = 20.0;
inline constexpr double maximumFrequencyMHz = 20000.0;
inline constexpr double minimumTerminalHeightMeters = 0.5;
inline constexpr double maximumTerminalHeightMeters = 3000.0;
inline constexpr double minimumSurfaceRefractivityNUnits = 250.0;
inline constexpr double maximumSurfaceRefractivityNUnits = 400.0;

// The terrain profiles the model is given from outside (a file of heights), refused
// beyond these: past them its formulas give no loss at all (an interval count times
// a spacing that overflows reaches an index as NaN) or a number that means nothing.
// Ground heights are those of the Earth's land with a margin: the Dead Sea's shore
// lies at −430 m, Everest's summit at 8849 m. The path may be no longer than the
// 2000 km over which the model was fitted to measurements; shorter than 1 km it is
// only warned about, as NTIA's reference does, since a short path still gives a
// sound free-space figure. The points may be no closer than 1 m, finer than any
// elevation data, so that a profile of the longest path has at most two million
// intervals.
inline constexpr double minimumGroundHeightMeters = -500.0;
inline constexpr double maximumGroundHeightMeters = 9000.0;
inline constexpr double minimumProfileSpacingMeters = 1.0;
inline constexpr double maximumPathLengthMeters = 2000e3;

// The first input the model cannot take, in this order: frequency (20 to 20000 MHz),
// transmitter and receiver heights above ground (0.5 to 3000 m), surface
// refractivity (250 to 400 N-units), ground permittivity (above 1) and conductivity
// (above 0 S/m), both finite, the variability mode (not broadcast with reliability and
// confidence), then the percentages (each strictly between 0 and 100). NaN is
// refused wherever it stands. None when all are usable.
std::optional<LongleyRiceError> firstRefusal(const LongleyRiceSettings& settings, double frequencyMHz,
                                             double transmitterHeightAGLMeters, double receiverHeightAGLMeters);

// Throws the first refusal as a LongleyRiceError; returns when all inputs are usable.
void check(const LongleyRiceSettings& settings, double frequencyMHz, double transmitterHeightAGLMeters,
           double receiverHeightAGLMeters);

// The prediction over `profile` (transmitter at its first point, receiver at its
// last), with the frequency and the two antenna heights the profile carries. The
// points must be equally spaced, as the terrain sampler places them: the spacing is
// taken as the last point's distance over the number of intervals.
//
// Called for every sample of a coverage run, so it checks nothing and allocates
// nothing: the inputs must be ones `check` accepts, and the profile needs at least
// two points and a last distance above 0 (preconditions).
LongleyRiceResult pointToPoint(const LongleyRiceSettings& settings, const TerrainProfileView& profile);

// The same prediction made reciprocal, as a coverage run needs it (one loss serves
// both directions of a link): `profile` and the same profile reversed with its two
// antenna heights swapped give the same result to the last bit, its transmitter and
// receiver fields telling of the profile's own first and last points.
//
// The published algorithm is reciprocal but for one step: it rounds the stretches
// it fits lines to (a terminal's foreground, out to nine tenths of its horizon) out
// to whole points counted from the profile's first point, and a bound measured
// from the other end can fall on a point in one walk and a hair short of it in the
// other. About one horizon in ten, a multiple of ten sample spacings away, does
// that; the fit then takes one point more, and the loss differs by up to 2 dB. So
// the path is always walked from the same end: the one whose antenna stands higher
// above the ground, between equal antennas the one whose ground is higher at the
// first pair of points, from the ends inwards, that differ. A run's repeater stands
// above its stations, so its talk-out losses are pointToPoint's own.
//
// Checks and allocates nothing, as pointToPoint.
LongleyRiceResult reciprocalPointToPoint(const LongleyRiceSettings& settings, const TerrainProfileView& profile);

// Whether reciprocalPointToPoint walks `profile` from its last point, by rules that
// read the same from both ends, so that a path and its reverse are walked alike.
// The profile needs a point (precondition).
bool walksFromLastPoint(const TerrainProfileView& profile);

// The same over ground heights `elevationsMeters` (transmitter first) spaced
// `spacingMeters` apart: the layout of the model's published test profiles.
LongleyRiceResult pointToPoint(const LongleyRiceSettings& settings, double frequencyMHz,
                               double transmitterHeightAGLMeters, double receiverHeightAGLMeters,
                               double spacingMeters, std::span<const double> elevationsMeters);

}  // namespace vantorel::LongleyRice
