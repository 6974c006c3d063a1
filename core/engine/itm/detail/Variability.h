#pragma once

#include "core/engine/itm/LongleyRiceSettings.h"
#include "core/engine/itm/detail/PathParameters.h"

namespace vantorel::itm {

// x with Q(x) = q, Q the complementary standard normal distribution (so 0.5 gives 0
// and 0.9 about −1.28), by the rational approximation of Abramowitz and Stegun
// 26.2.23 (error below 4.5e-4), as the model uses it. The tail probability is
// clamped to at least 1e-6.
double inverseComplementaryNormal(double q);

// The three standard normal deviates of the asked-for percentages: time, location
// and situation (or confidence).
struct VariabilityDeviates {
  double time = 0.0;
  double location = 0.0;
  double situation = 0.0;
};

struct VariableAttenuation {
  double attenuationDb = 0.0;
  // A deviate beyond ±3.1 (about 0.1 % or 99.9 %).
  bool extremeVariabilities = false;
};

// What the variability takes from the climate and the frequency alone: the
// frequency factors of the time variability's two spreads and the frequency's part
// of the effective distance, (575.7e12 / k)^(1/3) in metres.
struct FrequencyVariability {
  double weakFactor = 0.0;
  double strongFactor = 0.0;
  double scatterLengthMeters = 0.0;
};
FrequencyVariability frequencyVariability(RadioClimate climate, double waveNumberPerMeter);

// The attenuation relative to free space at the asked-for quantiles (the model's
// statistics): the reference attenuation less the climate's median shift and the time,
// location and situation deviations, combined as the variability mode says; a field
// stronger than in free space (a negative attenuation) is damped.
VariableAttenuation variableAttenuation(double referenceAttenuationDb, const PathParameters& path,
                                        const FrequencyVariability& frequency, RadioClimate climate, VariabilityMode mode, bool noLocationVariability,
                                        bool noSituationVariability, VariabilityDeviates deviates);

}  // namespace vantorel::itm
