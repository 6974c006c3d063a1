#pragma once

#include <array>
#include <complex>

namespace vantorel::itm {

// The path as the reference attenuation and the variability see it, once the terrain
// profile has been reduced to its few parameters (G. A. Hufford, "The ITS Irregular
// Terrain Model, version 1.2.2: The Algorithm"). Index 0 is the
// transmitter, 1 the receiver. Lengths in metres, angles in radians.
struct PathParameters {
  double distanceMeters = 0.0;
  double waveNumberPerMeter = 0.0;          // k = 2π / λ
  double effectiveCurvaturePerMeter = 0.0;  // γe, the curvature of the effective earth
  double surfaceRefractivityNUnits = 0.0;   // Ns
  std::complex<double> groundImpedance;     // Zg, the surface transfer impedance
  double groundAdmittance = 0.0;            // 1 / |Zg|
  double logScaledWaveNumber = 0.0;         // ln(47.7 k), k in 1/m
  double deltaHMeters = 0.0;                // Δh, the terrain irregularity parameter
  std::array<double, 2> structuralHeightMeters{};
  std::array<double, 2> effectiveHeightMeters{};
  std::array<double, 2> horizonDistanceMeters{};
  std::array<double, 2> horizonAngleRadians{};
};

}  // namespace vantorel::itm
