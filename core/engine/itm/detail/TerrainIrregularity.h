#pragma once

// How the model's terrain irregularity Δh shows over a stretch of a path, and the
// roughness of the ground it implies (Hufford, "The Algorithm"). Δh is the asymptotic
// interdecile range of the terrain's heights about a straight line, that of a very
// long path; a stretch of length s shows only the empirical fraction
// 1 − 0.8 exp(−s / 50 km) of it. Each formula lives here only: the analysis of the
// profile divides by the fraction to reach Δh from what it measured, the reference
// attenuation and the variability multiply by it to go back to a stretch.
//
// Thread safety: pure functions. Called per sample: nothing is checked.

#include <cmath>

namespace vantorel::itm {

// The fraction of Δh that a stretch of `stretchMeters` shows.
inline double irregularityFraction(double stretchMeters) { return 1.0 - 0.8 * std::exp(-stretchMeters / 50e3); }

// Δh(s), the irregularity a stretch of `stretchMeters` shows of terrain of
// irregularity `deltaHMeters`.
inline double irregularityOverStretchMeters(double deltaHMeters, double stretchMeters) {
  return irregularityFraction(stretchMeters) * deltaHMeters;
}

// σh, the standard deviation of the terrain's heights about their mean that the
// ground reflection and the clutter of diffraction see, from a stretch's Δh(s).
inline double roughnessStandardDeviationMeters(double stretchDeltaHMeters) {
  return 0.78 * stretchDeltaHMeters * std::exp(-std::pow(stretchDeltaHMeters / 16.0, 0.25));
}

}  // namespace vantorel::itm
