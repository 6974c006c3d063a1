/*
 * Turns a class of ground cover into a nominal height and, for an antenna below that height, into
 * the loss in dB of its surroundings. A caller takes the height from representativeHeightMeters
 * and hands it to lossDb with the antenna's own height. Nothing is kept between calls.
 */
#include "core/terrain/HeightGainTerminalCorrection.h"

#include <cmath>
#include <numbers>

#include "core/engine/RadioFormulas.h"

namespace vantorel {

std::string_view rawValue(Clutter clutter) {
  switch (clutter) {
    case Clutter::none:
      return "none";
    case Clutter::suburban:
      return "suburban";
    case Clutter::urban:
      return "urban";
    case Clutter::trees:
      return "trees";
    case Clutter::denseUrban:
      return "denseUrban";
  }
  return "none";
}

namespace HeightGainTerminalCorrection {

double representativeHeightMeters(Clutter clutter) {
  switch (clutter) {
    case Clutter::suburban:
      return 10.0;
    case Clutter::urban:
    case Clutter::trees:
      return 15.0;
    case Clutter::denseUrban:
      return 20.0;
    case Clutter::none:
      break;
  }
  return 0.0;
}

double lossDb(double frequencyMHz, double antennaHeightMeters, double representativeHeight, double streetWidth) {
  // Written as a negated less-than so that a NaN height also gives 0 dB. Past this test the height
  // difference is positive, so the square root below has a real argument for a positive street
  // width.
  if (!(antennaHeightMeters < representativeHeight)) {
    return 0.0;
  }
  const double frequencyGHz = frequencyMHz / 1000.0;
  const double heightDifference = representativeHeight - antennaHeightMeters;
  const double clutterAngleDegrees = std::atan(heightDifference / streetWidth) * (180.0 / std::numbers::pi);
  const double kNu = 0.342 * std::sqrt(frequencyGHz);
  // With R 15 m, an antenna at 1.5 m, a 27 m street and 900 MHz, the difference is 13.5 m, the
  // angle atan(0.5) = 26.57 degrees, kNu 0.324 and nu about 6.14.
  const double nu = kNu * std::sqrt(heightDifference * clutterAngleDegrees);
  // A knife edge at nu = 0 already costs about 6.03 dB, so taking that off lets the loss start
  // near 0 as the antenna drops just below R.
  return KnifeEdgeDiffraction::diffractionLossDb(nu) - 6.03;
}

}  // namespace HeightGainTerminalCorrection

}  // namespace vantorel
