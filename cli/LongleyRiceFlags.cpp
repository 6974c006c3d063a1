#include "cli/LongleyRiceFlags.h"

#include <utility>
#include <variant>

#include "core/engine/itm/LongleyRice.h"
#include "core/export/CoverageWriters.h"

namespace vantorel::cli {

namespace {

using O = LongleyRiceOptions;

// Records the first of these flags the user typed.
FlagStore<O> given(FlagStore<O> store) {
  return [store = std::move(store)](O& options, const FlagValue& value) {
    store(options, value);
    if (options.firstFlagGiven.empty()) {
      options.firstFlagGiven = std::string(value.flag);
    }
    options.typedValues[std::string(value.flag)] = std::string(value.text);
  };
}

const LongleyRiceSettings defaults{};

std::string groundChoices() {
  std::vector<std::string> named;
  for (const GroundPreset preset : allCases<GroundPreset>()) {
    const GroundConstants ground = groundConstants(preset);
    named.push_back(flagtable::unbroken(std::string(rawValue(preset)) + " (" +
                                        formatRoundTrip(ground.relativePermittivity) + ", " +
                                        formatRoundTrip(ground.conductivitySiemensPerMeter) + ")"));
  }
  return flagtable::choiceList(std::vector<std::string_view>(named.begin(), named.end()));
}

std::string percentHelp(const char* ofWhat) {
  return "the loss not exceeded " + std::string(ofWhat) + ", a percentage " + flagtable::unbroken("between 0 and 100");
}

std::vector<Flag<O>> makeFlags() {
  using enum FlagSection;
  using flagtable::unbroken;
  const auto* percentages = std::get_if<TimeLocationSituation>(&defaults.percentages);
  // Made before the rows: g++ 12 crashes when a row is the first to need one.
  [[maybe_unused]] const Condition<O> noCondition{};
  return {
      {.spellings = {"--polarization"}, .valueName = "NAME", .section = longleyRice,
       .help = "of both antennas: " + flagtable::choicesOf<Polarization>(),
       .shownDefault = shown(rawValue(defaults.polarization)), .store = given(choice(&O::polarization))},
      {.spellings = {"--climate"}, .valueName = "NAME", .section = longleyRice,
       .help = "radio climate: " + flagtable::choicesOf<RadioClimate>(),
       .shownDefault = shown(rawValue(defaults.climate)), .store = given(choice(&O::climate))},
      {.spellings = {"--refractivity"}, .valueName = "N0", .section = longleyRice,
       .help = "surface refractivity reduced to sea level, N-units, " +
               unbroken(formatRoundTrip(LongleyRice::minimumSurfaceRefractivityNUnits) + " to " +
                        formatRoundTrip(LongleyRice::maximumSurfaceRefractivityNUnits)),
       .shownDefault = shown(defaults.surfaceRefractivityNUnits),
       .store = given(number(&O::surfaceRefractivityNUnits))},
      {.spellings = {"--ground"}, .valueName = "NAME", .section = longleyRice,
       .help = "the ground, by its relative permittivity and conductivity in S/m: " + groundChoices(),
       .shownDefault = shown(rawValue(GroundPreset::average)),
       .store = given(choice(&O::groundPreset))},
      {.spellings = {"--ground-permittivity"}, .valueName = "E", .section = longleyRice,
       .help = "the ground's relative permittivity, above 1, instead of --ground",
       .shownDefault = shown(defaults.ground.relativePermittivity),
       .store = given(number(&O::groundRelativePermittivity)), .excludes = "--ground"},
      {.spellings = {"--ground-conductivity"}, .valueName = "S", .section = longleyRice,
       .help = "the ground's conductivity, S/m, above 0, instead of --ground",
       .shownDefault = shown(defaults.ground.conductivitySiemensPerMeter),
       .store = given(number(&O::groundConductivitySiemensPerMeter)), .excludes = "--ground"},
      {.spellings = {"--variability"}, .valueName = "MODE", .section = longleyRice,
       .help = "how time, location and situation variability combine: " + flagtable::choicesOf<VariabilityMode>(),
       .shownDefault = shown(rawValue(defaults.variabilityMode)), .store = given(choice(&O::variabilityMode))},
      {.spellings = {"--no-location-variability"}, .section = longleyRice, .help = "leave location variability out",
       .store = given(on(&O::noLocationVariability))},
      {.spellings = {"--no-situation-variability"}, .section = longleyRice,
       .help = "leave situation variability out", .store = given(on(&O::noSituationVariability))},
      {.spellings = {"--time-percent"}, .valueName = "T", .section = longleyRice,
       .help = percentHelp("for this much of the time"), .shownDefault = shown(percentages->timePercent),
       .store = given(number(&O::timePercent))},
      {.spellings = {"--location-percent"}, .valueName = "L", .section = longleyRice,
       .help = percentHelp("at this share of the locations"), .shownDefault = shown(percentages->locationPercent),
       .store = given(number(&O::locationPercent))},
      {.spellings = {"--situation-percent"}, .valueName = "S", .section = longleyRice,
       .help = percentHelp("in this share of the situations"),
       .shownDefault = shown(percentages->situationPercent), .store = given(number(&O::situationPercent))},
      {.spellings = {"--reliability-percent"}, .valueName = "R", .section = longleyRice,
       .help = "instead of the three: time and location together, a percentage " + unbroken("between 0 and 100") +
               "; not with --variability broadcast",
       .store = given(number(&O::reliabilityPercent))},
      {.spellings = {"--confidence-percent"}, .valueName = "C", .section = longleyRice,
       .help = "the confidence in that reliability, a percentage " + unbroken("between 0 and 100") + "; " +
               formatRoundTrip(ReliabilityConfidence{}.confidencePercent) + " when only --reliability-percent is given",
       .store = given(number(&O::confidencePercent))},
  };
}

}  // namespace

const std::vector<Flag<LongleyRiceOptions>>& longleyRiceFlags() {
  static const std::vector<Flag<LongleyRiceOptions>> flags = makeFlags();
  return flags;
}

LongleyRiceSettings applied(const LongleyRiceOptions& options, LongleyRiceSettings settings) {
  if (options.polarization) settings.polarization = *options.polarization;
  if (options.climate) settings.climate = *options.climate;
  if (options.surfaceRefractivityNUnits) settings.surfaceRefractivityNUnits = *options.surfaceRefractivityNUnits;
  if (options.groundPreset) settings.ground = groundConstants(*options.groundPreset);
  if (options.groundRelativePermittivity) settings.ground.relativePermittivity = *options.groundRelativePermittivity;
  if (options.groundConductivitySiemensPerMeter) {
    settings.ground.conductivitySiemensPerMeter = *options.groundConductivitySiemensPerMeter;
  }
  if (options.variabilityMode) settings.variabilityMode = *options.variabilityMode;
  if (options.noLocationVariability) settings.noLocationVariability = true;
  if (options.noSituationVariability) settings.noSituationVariability = true;

  const std::optional<double>* timeLocationSituation[] = {&options.timePercent, &options.locationPercent,
                                                          &options.situationPercent};
  const char* timeLocationSituationFlags[] = {"--time-percent", "--location-percent", "--situation-percent"};
  const std::optional<double>* reliabilityConfidence[] = {&options.reliabilityPercent, &options.confidencePercent};
  const char* reliabilityConfidenceFlags[] = {"--reliability-percent", "--confidence-percent"};
  const char* firstTimeLocationSituation = nullptr;
  for (std::size_t i = 0; i < 3; ++i) {
    if (timeLocationSituation[i]->has_value() && firstTimeLocationSituation == nullptr) {
      firstTimeLocationSituation = timeLocationSituationFlags[i];
    }
  }
  const char* firstReliabilityConfidence = nullptr;
  for (std::size_t i = 0; i < 2; ++i) {
    if (reliabilityConfidence[i]->has_value() && firstReliabilityConfidence == nullptr) {
      firstReliabilityConfidence = reliabilityConfidenceFlags[i];
    }
  }
  if (firstTimeLocationSituation != nullptr && firstReliabilityConfidence != nullptr) {
    throw UsageError("options " + std::string(firstTimeLocationSituation) + " and " + firstReliabilityConfidence +
                     " can't be used together");
  }
  if (firstTimeLocationSituation != nullptr) {
    auto* kept = std::get_if<TimeLocationSituation>(&settings.percentages);
    TimeLocationSituation percentages = kept != nullptr ? *kept : TimeLocationSituation{};
    if (options.timePercent) percentages.timePercent = *options.timePercent;
    if (options.locationPercent) percentages.locationPercent = *options.locationPercent;
    if (options.situationPercent) percentages.situationPercent = *options.situationPercent;
    settings.percentages = percentages;
  }
  if (firstReliabilityConfidence != nullptr) {
    auto* kept = std::get_if<ReliabilityConfidence>(&settings.percentages);
    ReliabilityConfidence percentages = kept != nullptr ? *kept : ReliabilityConfidence{};
    if (options.reliabilityPercent) percentages.reliabilityPercent = *options.reliabilityPercent;
    if (options.confidencePercent) percentages.confidencePercent = *options.confidencePercent;
    settings.percentages = percentages;
  }
  return settings;
}

std::string_view longleyRiceFlagOf(LongleyRiceInput input) {
  switch (input) {
    case LongleyRiceInput::surfaceRefractivity:
      return "--refractivity";
    case LongleyRiceInput::groundPermittivity:
      return "--ground-permittivity";
    case LongleyRiceInput::groundConductivity:
      return "--ground-conductivity";
    case LongleyRiceInput::timePercent:
      return "--time-percent";
    case LongleyRiceInput::locationPercent:
      return "--location-percent";
    case LongleyRiceInput::situationPercent:
      return "--situation-percent";
    case LongleyRiceInput::reliabilityPercent:
      return "--reliability-percent";
    case LongleyRiceInput::confidencePercent:
      return "--confidence-percent";
    case LongleyRiceInput::variabilityMode:
      return "--variability";
    case LongleyRiceInput::frequency:
    case LongleyRiceInput::transmitterHeight:
    case LongleyRiceInput::receiverHeight:
      break;
  }
  return {};
}

}  // namespace vantorel::cli
