#include "core/engine/itm/detail/Variability.h"

#include <algorithm>
#include <cmath>

#include "core/engine/itm/detail/TerrainIrregularity.h"

namespace vantorel::itm {
namespace {

// One climate's curves of the model's time variability (the table of climate
// constants of The Algorithm and NTIA Report 82-100): each curve is
// (c1 + c2 / (1 + ((de − x2) / x3)²)) · (de / x1)² / (1 + (de / x1)²) in the
// effective distance de.
struct Curve {
  double c1, c2, x1Meters, x2Meters, x3Meters;
};

struct ClimateConstants {
  Curve median;          // Vmd, the climate's shift of the median
  Curve weakSide;        // σT−, the spread towards fields weaker than the median
  Curve strongSide;      // σT+, the spread towards stronger fields
  double cd;             // σTd / σT+, the spread of the far strong tail
  double zd;             // the deviate beyond which the far tail applies
  double fm1, fm2, fm3;  // frequency factor of σT−
  double fp1, fp2, fp3;  // frequency factor of σT+
};

// In the model's order of climates, that of RadioClimate.
constexpr ClimateConstants climates[7] = {
    // equatorial
    {{-9.67, 12.7, 144.9e3, 190.3e3, 133.8e3},
     {2.13, 159.5, 762.2e3, 123.6e3, 94.5e3},
     {2.11, 102.3, 636.9e3, 134.8e3, 95.6e3},
     1.224, 1.282, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
    // continental subtropical
    {{-0.62, 9.19, 228.9e3, 205.2e3, 143.6e3},
     {2.66, 7.67, 100.4e3, 172.5e3, 136.4e3},
     {6.87, 15.53, 138.7e3, 143.7e3, 98.6e3},
     0.801, 2.161, 1.0, 0.0, 0.0, 0.93, 0.31, 2.00},
    // maritime subtropical
    {{1.26, 15.5, 262.6e3, 185.2e3, 99.8e3},
     {6.11, 6.65, 138.2e3, 242.2e3, 178.6e3},
     {10.08, 9.60, 165.3e3, 225.7e3, 129.7e3},
     1.380, 1.282, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
    // desert
    {{-9.21, 9.05, 84.1e3, 101.1e3, 98.6e3},
     {1.98, 13.11, 139.1e3, 132.7e3, 193.5e3},
     {3.68, 159.3, 464.4e3, 93.1e3, 94.2e3},
     1.000, 20.0, 1.0, 0.0, 0.0, 0.93, 0.19, 1.79},
    // continental temperate
    {{-0.62, 9.19, 228.9e3, 205.2e3, 143.6e3},
     {2.68, 7.16, 93.7e3, 186.8e3, 133.5e3},
     {4.75, 8.12, 93.2e3, 135.9e3, 113.4e3},
     1.224, 1.282, 0.92, 0.25, 1.77, 0.93, 0.31, 2.00},
    // maritime temperate over land
    {{-0.39, 2.86, 141.7e3, 315.9e3, 167.4e3},
     {6.86, 10.38, 187.8e3, 169.6e3, 108.9e3},
     {8.58, 13.97, 216.0e3, 152.0e3, 122.7e3},
     1.518, 1.282, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
    // maritime temperate over sea
    {{3.15, 857.9, 2222.0e3, 164.8e3, 116.3e3},
     {8.51, 169.8, 609.8e3, 119.9e3, 106.6e3},
     {8.43, 8.19, 136.2e3, 188.5e3, 122.9e3},
     1.518, 1.282, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
};

double curveDb(const Curve& c, double effectiveDistanceMeters) {
  const double shape = (effectiveDistanceMeters - c.x2Meters) / c.x3Meters;
  const double rise = (effectiveDistanceMeters / c.x1Meters) * (effectiveDistanceMeters / c.x1Meters);
  return (c.c1 + c.c2 / (1.0 + shape * shape)) * rise / (1.0 + rise);
}

}  // namespace

double inverseComplementaryNormal(double q) {
  constexpr double c0 = 2.515516698;
  constexpr double c1 = 0.802853;
  constexpr double c2 = 0.010328;
  constexpr double d1 = 1.432788;
  constexpr double d2 = 0.189269;
  constexpr double d3 = 0.001308;
  const double x = 0.5 - q;
  double t = std::max(0.5 - std::abs(x), 0.000001);
  t = std::sqrt(-2.0 * std::log(t));
  const double v = t - ((c2 * t + c1) * t + c0) / (((d3 * t + d2) * t + d1) * t + 1.0);
  return x < 0.0 ? -v : v;
}

FrequencyVariability frequencyVariability(RadioClimate climate, double k) {
  const ClimateConstants& c = climates[static_cast<int>(climate)];
  const double logFrequency = std::log(0.133 * k);
  return {c.fm1 + c.fm2 / ((c.fm3 * logFrequency) * (c.fm3 * logFrequency) + 1.0),
          c.fp1 + c.fp2 / ((c.fp3 * logFrequency) * (c.fp3 * logFrequency) + 1.0), std::pow(575.7e12 / k, 1.0 / 3.0)};
}

VariableAttenuation variableAttenuation(double referenceAttenuationDb, const PathParameters& p,
                                        const FrequencyVariability& frequency, RadioClimate climate,
                                        VariabilityMode mode, bool noLocationVariability, bool noSituationVariability,
                                        VariabilityDeviates z) {
  const ClimateConstants& c = climates[static_cast<int>(climate)];
  const double k = p.waveNumberPerMeter;
  const double d = p.distanceMeters;
  const double weakFactor = frequency.weakFactor;
  const double strongFactor = frequency.strongFactor;

  // The effective distance: paths up to the sum of the two smooth-earth horizons over
  // a 9000 km earth and a frequency-dependent scatter length count as shortened to
  // 130 km in proportion, longer ones as 130 km plus their excess.
  const double reachMeters = std::sqrt(18e6 * p.effectiveHeightMeters[0]) +
                             std::sqrt(18e6 * p.effectiveHeightMeters[1]) + frequency.scatterLengthMeters;
  const double de = d < reachMeters ? 130e3 * d / reachMeters : 130e3 + d - reachMeters;

  const double medianShiftDb = curveDb(c.median, de);
  const double sigmaWeakDb = curveDb(c.weakSide, de) * weakFactor;
  const double sigmaStrongDb = curveDb(c.strongSide, de) * strongFactor;
  const double sigmaTailDb = sigmaStrongDb * c.cd;
  const double tailTermDb = (sigmaStrongDb - sigmaTailDb) * c.zd;

  double sigmaLocationDb = 0.0;
  if (!noLocationVariability) {
    const double q = irregularityOverStretchMeters(p.deltaHMeters, d) * k;
    sigmaLocationDb = 10.0 * q / (q + 13.0);
  }
  double situationVariance = 0.0;
  if (!noSituationVariability) {
    const double s = 5.0 + 3.0 * std::exp(-de / 100e3);
    situationVariance = s * s;
  }

  // The modes tie deviates together: a single message is one draw of all three, an
  // accidental user draws location with situation, a mobile one location with time.
  double zt = z.time;
  double zl = z.location;
  const double zc = z.situation;
  switch (mode) {
    case VariabilityMode::single:
      zt = zc;
      zl = zc;
      break;
    case VariabilityMode::accidental:
      zl = zc;
      break;
    case VariabilityMode::mobile:
      zl = zt;
      break;
    case VariabilityMode::broadcast:
      break;
  }
  VariableAttenuation result;
  result.extremeVariabilities = std::abs(zt) > 3.1 || std::abs(zl) > 3.1 || std::abs(zc) > 3.1;

  double sigmaTimeDb;
  if (zt < 0.0) {
    sigmaTimeDb = sigmaWeakDb;
  } else if (zt <= c.zd) {
    sigmaTimeDb = sigmaStrongDb;
  } else {
    sigmaTimeDb = sigmaTailDb + tailTermDb / zt;
  }
  // The situation variance grows with the time and location deviations, each damped
  // by its own constant (7.8 and 24).
  const double variance = situationVariance + (sigmaTimeDb * zt) * (sigmaTimeDb * zt) / (7.8 + zc * zc) +
                          (sigmaLocationDb * zl) * (sigmaLocationDb * zl) / (24.0 + zc * zc);

  double shiftDb;
  double sigmaSituationDb;
  switch (mode) {
    case VariabilityMode::single:
      shiftDb = 0.0;
      sigmaSituationDb = std::sqrt(sigmaTimeDb * sigmaTimeDb + sigmaLocationDb * sigmaLocationDb + variance);
      break;
    case VariabilityMode::accidental:
      shiftDb = sigmaTimeDb * zt;
      sigmaSituationDb = std::sqrt(sigmaLocationDb * sigmaLocationDb + variance);
      break;
    case VariabilityMode::mobile:
      shiftDb = std::sqrt(sigmaTimeDb * sigmaTimeDb + sigmaLocationDb * sigmaLocationDb) * zt;
      sigmaSituationDb = std::sqrt(variance);
      break;
    case VariabilityMode::broadcast:
    default:
      shiftDb = sigmaTimeDb * zt + sigmaLocationDb * zl;
      sigmaSituationDb = std::sqrt(variance);
      break;
  }

  double attenuation = referenceAttenuationDb - medianShiftDb - shiftDb - sigmaSituationDb * zc;
  if (attenuation < 0.0) {
    // A field stronger than in free space is damped smoothly: −10 dB becomes about
    // −3 dB, and far below the result falls off as a tenth of the attenuation.
    attenuation = attenuation * (29.0 - attenuation) / (29.0 - 10.0 * attenuation);
  }
  result.attenuationDb = attenuation;
  return result;
}

}  // namespace vantorel::itm
