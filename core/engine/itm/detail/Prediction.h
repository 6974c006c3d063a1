#pragma once

// One point-to-point prediction of the Longley-Rice model from a profile's heights
// (see LongleyRice.cpp for the choices it makes), in the steps that a sweep over the
// prefixes of one profile (LongleyRicePrefixes.cpp) shares or does its own way: the
// constants of the settings and the frequency, the general elevation, and the
// terrain's searches (TerrainAnalysis.h). Every step is the same code either way, so
// the two give the same bits.

#include <cmath>
#include <complex>
#include <variant>

#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/LongleyRiceResult.h"
#include "core/engine/itm/LongleyRiceSettings.h"
#include "core/engine/itm/detail/PathParameters.h"
#include "core/engine/itm/detail/ReferenceAttenuation.h"
#include "core/engine/itm/detail/TerrainAnalysis.h"
#include "core/engine/itm/detail/Variability.h"

namespace vantorel::itm {

// What a prediction takes from the settings and the frequency alone.
struct PredictionConstants {
  double waveNumberPerMeter = 0.0;
  std::complex<double> groundImpedance;
  double groundAdmittance = 0.0;
  double logScaledWaveNumber = 0.0;
  // The free-space loss's terms but the distance's, 32.45 + 20 log10 f (see predict).
  double freeSpaceFrequencyTermDb = 0.0;
  FrequencyVariability frequencyVariability;
  VariabilityDeviates deviates;
};

inline PredictionConstants predictionConstants(const LongleyRiceSettings& settings, double frequencyMHz) {
  PredictionConstants c;
  // k = 2π / λ = f / 47.70 MHz, in 1/m.
  c.waveNumberPerMeter = frequencyMHz / 47.7;
  // The surface transfer impedance of the ground, with 376.62 Ω the impedance of free space.
  const std::complex<double> permittivity(settings.ground.relativePermittivity,
                                          376.62 * settings.ground.conductivitySiemensPerMeter / c.waveNumberPerMeter);
  c.groundImpedance = std::sqrt(permittivity - 1.0);
  if (settings.polarization == Polarization::vertical) {
    c.groundImpedance /= permittivity;
  }
  c.groundAdmittance = 1.0 / std::abs(c.groundImpedance);
  c.logScaledWaveNumber = std::log(47.7 * c.waveNumberPerMeter);
  // 32.45, not the 32.44 of FreeSpacePathLoss::lossDb (RadioFormulas.cpp): both
  // round 20 log10(4π / c) in these units (32.447...). NTIA's published cases come
  // out right only with 32.45, the other models' reference values only with 32.44;
  // neither is to be "fixed" to agree with the other.
  c.freeSpaceFrequencyTermDb = 32.45 + 20.0 * std::log10(frequencyMHz);
  c.frequencyVariability = frequencyVariability(settings.climate, c.waveNumberPerMeter);
  if (const auto* tls = std::get_if<TimeLocationSituation>(&settings.percentages)) {
    c.deviates = {inverseComplementaryNormal(tls->timePercent / 100.0),
                  inverseComplementaryNormal(tls->locationPercent / 100.0),
                  inverseComplementaryNormal(tls->situationPercent / 100.0)};
  } else {
    const auto& rc = std::get<ReliabilityConfidence>(settings.percentages);
    const double reliability = inverseComplementaryNormal(rc.reliabilityPercent / 100.0);
    c.deviates = {reliability, reliability, inverseComplementaryNormal(rc.confidencePercent / 100.0)};
  }
  return c;
}

inline bool withinInclusive(double value, double minimum, double maximum) {
  return value >= minimum && value <= maximum;
}

// The prediction over a profile of `intervals` intervals `spacingMeters` apart whose
// general elevation is `generalElevation` (generalElevationMeters), with the
// terrain searched by `searches` (PlainTerrainSearches or a sweep's).
template <class Heights, class Searches>
LongleyRiceResult predict(const LongleyRiceSettings& settings, const PredictionConstants& constants,
                          double frequencyMHz, double transmitterHeightAGLMeters, double receiverHeightAGLMeters,
                          int intervals, double spacingMeters, const Heights& heights, double generalElevation,
                          Searches& searches) {
  PathParameters p;
  p.distanceMeters = intervals * spacingMeters;
  p.waveNumberPerMeter = constants.waveNumberPerMeter;
  // N0 reduced to the path's elevation with a scale height of 9.46 km, and the
  // curvature of the effective earth from it.
  p.surfaceRefractivityNUnits = settings.surfaceRefractivityNUnits * std::exp(-generalElevation / 9460.0);
  p.effectiveCurvaturePerMeter = 157e-9 * (1.0 - 0.04665 * std::exp(p.surfaceRefractivityNUnits / 179.3));
  p.groundImpedance = constants.groundImpedance;
  p.groundAdmittance = constants.groundAdmittance;
  p.logScaledWaveNumber = constants.logScaledWaveNumber;
  p.structuralHeightMeters = {transmitterHeightAGLMeters, receiverHeightAGLMeters};

  const TerrainAnalysis terrain = analyseTerrain(heights, intervals, spacingMeters, p.structuralHeightMeters,
                                                 p.effectiveCurvaturePerMeter, searches);
  p.deltaHMeters = terrain.deltaHMeters;
  p.effectiveHeightMeters = terrain.effectiveHeightMeters;
  p.horizonDistanceMeters = terrain.horizonDistanceMeters;
  p.horizonAngleRadians = terrain.horizonAngleRadians;

  const ReferenceAttenuation reference = referenceAttenuation(p);
  const VariableAttenuation variable =
      variableAttenuation(reference.attenuationDb, p, constants.frequencyVariability, settings.climate,
                          settings.variabilityMode,
                          settings.noLocationVariability, settings.noSituationVariability, constants.deviates);

  LongleyRiceResult result;
  result.distanceMeters = p.distanceMeters;
  // The free-space loss 32.45 + 20 log10 f + 20 log10 d, evaluated from the left:
  // the frequency's terms, added first, are the same double worked out once.
  result.freeSpaceLossDb = constants.freeSpaceFrequencyTermDb + 20.0 * std::log10(p.distanceMeters / 1000.0);
  result.referenceAttenuationDb = reference.attenuationDb;
  result.basicTransmissionLossDb = result.freeSpaceLossDb + variable.attenuationDb;
  if (terrain.terminalsInSight) {
    result.propagationMode = PropagationMode::lineOfSight;
  } else if (reference.region == AttenuationRegion::scatter) {
    result.propagationMode = PropagationMode::troposcatter;
  } else {
    result.propagationMode = PropagationMode::diffraction;
  }
  result.transmitterHorizon = {p.horizonDistanceMeters[0], p.horizonAngleRadians[0]};
  result.receiverHorizon = {p.horizonDistanceMeters[1], p.horizonAngleRadians[1]};
  result.transmitterEffectiveHeightMeters = p.effectiveHeightMeters[0];
  result.receiverEffectiveHeightMeters = p.effectiveHeightMeters[1];
  result.deltaHMeters = p.deltaHMeters;
  result.surfaceRefractivityNUnits = p.surfaceRefractivityNUnits;

  LongleyRiceWarnings& warnings = result.warnings;
  constexpr LongleyRiceWarning heightWarning[2] = {LongleyRiceWarning::transmitterHeight,
                                                   LongleyRiceWarning::receiverHeight};
  constexpr LongleyRiceWarning angleWarning[2] = {LongleyRiceWarning::transmitterHorizonAngle,
                                                  LongleyRiceWarning::receiverHorizonAngle};
  constexpr LongleyRiceWarning shortHorizonWarning[2] = {LongleyRiceWarning::transmitterHorizonDistanceShort,
                                                         LongleyRiceWarning::receiverHorizonDistanceShort};
  constexpr LongleyRiceWarning longHorizonWarning[2] = {LongleyRiceWarning::transmitterHorizonDistanceLong,
                                                        LongleyRiceWarning::receiverHorizonDistanceLong};
  for (int j = 0; j < 2; ++j) {
    if (!withinInclusive(p.structuralHeightMeters[j], 1.0, 1000.0)) warnings.insert(heightWarning[j]);
    if (std::abs(p.horizonAngleRadians[j]) > 200e-3) warnings.insert(angleWarning[j]);
    if (p.horizonDistanceMeters[j] < 0.1 * reference.smoothEarthHorizonMeters[j]) {
      warnings.insert(shortHorizonWarning[j]);
    }
    if (p.horizonDistanceMeters[j] > 3.0 * reference.smoothEarthHorizonMeters[j]) {
      warnings.insert(longHorizonWarning[j]);
    }
  }
  if (!withinInclusive(frequencyMHz, 40.0, 10000.0)) warnings.insert(LongleyRiceWarning::frequency);
  if (p.distanceMeters > 1000e3) warnings.insert(LongleyRiceWarning::pathDistanceNearUpperLimit);
  if (p.distanceMeters > 2000e3) warnings.insert(LongleyRiceWarning::pathDistanceTooLong);
  // Steeper than 0.2 rad between the effective antennas, the small-angle geometry of
  // the model no longer holds.
  if (p.distanceMeters < std::abs(p.effectiveHeightMeters[0] - p.effectiveHeightMeters[1]) / 200e-3) {
    warnings.insert(LongleyRiceWarning::pathDistanceNearLowerLimit);
  }
  if (p.distanceMeters < 1e3) warnings.insert(LongleyRiceWarning::pathDistanceTooShort);
  if (variable.extremeVariabilities) warnings.insert(LongleyRiceWarning::extremeVariabilities);
  if (p.surfaceRefractivityNUnits < LongleyRice::minimumSurfaceRefractivityNUnits) {
    warnings.insert(LongleyRiceWarning::surfaceRefractivity);
  }
  if (reference.knifeEdgeDiffractionOnly) warnings.insert(LongleyRiceWarning::knifeEdgeDiffractionOnly);
  return result;
}

// The prediction with every step done plainly.
template <class Heights>
LongleyRiceResult predict(const LongleyRiceSettings& settings, double frequencyMHz, double transmitterHeightAGLMeters,
                          double receiverHeightAGLMeters, int intervals, double spacingMeters, const Heights& heights) {
  PlainTerrainSearches<Heights> searches{heights, intervals, spacingMeters};
  return predict(settings, predictionConstants(settings, frequencyMHz), frequencyMHz, transmitterHeightAGLMeters,
                 receiverHeightAGLMeters, intervals, spacingMeters, heights,
                 generalElevationMeters(heights, intervals), searches);
}

}  // namespace vantorel::itm
