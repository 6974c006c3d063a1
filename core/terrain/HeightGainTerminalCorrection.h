#pragma once

#include "core/terrain/Clutter.h"

// The height gain terminal correction of Recommendation ITU-R P.2108, section 3.1:
// the median loss of a terminal whose antenna stands in clutter lower than the
// clutter's representative height R. A path is then computed with that terminal's
// antenna at R, and this loss added. Written from the Recommendation's equations;
// valid from 30 MHz to 3 GHz. Heights in metres, frequencies MHz, losses dB.

namespace vantorel::HeightGainTerminalCorrection {

inline constexpr double minimumFrequencyMHz = 30.0;
inline constexpr double maximumFrequencyMHz = 3000.0;
// The Recommendation's default street width, ws.
inline constexpr double streetWidthMeters = 27.0;

// R of the Recommendation's table of nominal clutter heights: suburban 10 m, urban
// 15 m, trees and forest 15 m, dense urban 20 m; 0 for no clutter.
double representativeHeightMeters(Clutter clutter);

// Equation (2a): J(ν) − 6.03 dB, with
//   ν = K_ν √(h_dif θ_clut),  h_dif = R − h,  θ_clut = arctan(h_dif / ws) in degrees,
//   K_ν = 0.342 √f (f in GHz),
// and J(ν) the single knife-edge loss of ITU-R P.526 (KnifeEdgeDiffraction). 0 when
// the antenna is at or above R. Not checked: the frequency within the range above,
// heights finite, R and ws positive.
double lossDb(double frequencyMHz, double antennaHeightMeters, double representativeHeightMeters,
              double streetWidthMeters = HeightGainTerminalCorrection::streetWidthMeters);

}  // namespace vantorel::HeightGainTerminalCorrection
