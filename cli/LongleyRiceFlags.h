#pragma once

// The Longley-Rice model's options, shared by `coverage` and `profile` (with --model
// longleyRice) and `path-loss`: one table of rows, lifted into each command's own.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/FlagTable.h"
#include "core/engine/itm/LongleyRiceError.h"
#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel::cli {

// The options as given; what is left empty keeps the settings they are applied to
// (a profile's, or the model's defaults).
struct LongleyRiceOptions {
  std::optional<Polarization> polarization;
  std::optional<RadioClimate> climate;
  std::optional<double> surfaceRefractivityNUnits;
  std::optional<GroundPreset> groundPreset;
  std::optional<double> groundRelativePermittivity;
  std::optional<double> groundConductivitySiemensPerMeter;
  std::optional<VariabilityMode> variabilityMode;
  bool noLocationVariability = false;
  bool noSituationVariability = false;
  std::optional<double> timePercent;
  std::optional<double> locationPercent;
  std::optional<double> situationPercent;
  std::optional<double> reliabilityPercent;
  std::optional<double> confidencePercent;
  // The first of these flags given, as typed, so that one given to another model
  // can be refused by name; empty when none was.
  std::string firstFlagGiven;
  // Each of these flags given, with the value as typed, for a refusal that names it.
  std::map<std::string, std::string, std::less<>> typedValues;
};

// The rows, in the order the usage lists them. Ranges are the model's, checked when
// the run is asked for (LongleyRice::firstRefusal), not here.
const std::vector<Flag<LongleyRiceOptions>>& longleyRiceFlags();

// `settings` with the options given applied. A time, location or situation
// percentage given makes those three the percentages (and reliability and
// confidence the other way round); the ones not given keep the settings' values, or
// 50 where the settings held the other kind. Throws UsageError when both kinds are
// given.
LongleyRiceSettings applied(const LongleyRiceOptions& options, LongleyRiceSettings settings);

// The option that sets one of the model's own settings ("--refractivity"); empty for
// the frequency and the heights, which are the run's own options.
std::string_view longleyRiceFlagOf(LongleyRiceInput input);

}  // namespace vantorel::cli
