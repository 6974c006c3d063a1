// The refusals every run passes before any work: which input each bound names, with
// the bounds themselves accepted, in the order the window and the command line rely
// on.

#include "core/run/RunRefusals.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/engine/PropagationModelType.h"
#include "core/run/RunDefaults.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct ParameterCase {
  const char* name;
  std::function<void(SiteParameters&)> change;
  std::optional<RunInput> refused;  // none: the run may go
  std::string_view message = {};

  friend void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.name; }
};

class RunRefusalsCheck : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(RunRefusalsCheck, NamesTheInputAndItsBound) {
  SiteParameters parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
  GetParam().change(parameters);
  const std::optional<RunRefusal> refusal = RunRefusals::check(parameters);
  ASSERT_EQ(refusal.has_value(), GetParam().refused.has_value()) << (refusal ? refusal->message : "accepted");
  if (refusal) {
    EXPECT_EQ(refusal->input, *GetParam().refused);
    EXPECT_EQ(refusal->message, GetParam().message);
    EXPECT_FALSE(refusal->rule.empty());
  }
}

using namespace RunRefusals;

INSTANTIATE_TEST_SUITE_P(
    Bounds, RunRefusalsCheck,
    ::testing::Values(
        ParameterCase{"defaults", [](SiteParameters&) {}, std::nullopt},
        ParameterCase{"largestRadius", [](SiteParameters& p) { p.maxAnalysisRangeKm = 1000.0; }, std::nullopt},
        ParameterCase{"radiusPastTheBound", [](SiteParameters& p) { p.maxAnalysisRangeKm = 1000.000001; },
                      RunInput::maxAnalysisRange, outOfRangeNumbersMessage},
        ParameterCase{"radiusOverflowingInMetres", [](SiteParameters& p) { p.maxAnalysisRangeKm = 1e306; },
                      RunInput::maxAnalysisRange, outOfRangeNumbersMessage},
        ParameterCase{"radiusZero", [](SiteParameters& p) { p.maxAnalysisRangeKm = 0.0; },
                      RunInput::maxAnalysisRange, nonPositiveNumbersMessage},
        ParameterCase{"largestPower", [](SiteParameters& p) { p.transmitPowerWatts = 10e6; }, std::nullopt},
        ParameterCase{"powerPast10MW", [](SiteParameters& p) { p.transmitPowerWatts = 10.000001e6; },
                      RunInput::transmitPower, outOfRangeNumbersMessage},
        ParameterCase{"powerInfinite", [](SiteParameters& p) { p.transmitPowerWatts = inf; },
                      RunInput::transmitPower, outOfRangeNumbersMessage},
        ParameterCase{"powerNaN", [](SiteParameters& p) { p.transmitPowerWatts = nan; }, RunInput::transmitPower,
                      nonPositiveNumbersMessage},
        ParameterCase{"lowestFrequency", [](SiteParameters& p) { p.frequencyMHz = 1.0; }, std::nullopt},
        ParameterCase{"highestFrequency", [](SiteParameters& p) { p.frequencyMHz = 100000.0; }, std::nullopt},
        ParameterCase{"frequencyBelow1MHz", [](SiteParameters& p) { p.frequencyMHz = 0.999; }, RunInput::frequency,
                      outOfRangeNumbersMessage},
        ParameterCase{"frequencyPast100GHz", [](SiteParameters& p) { p.frequencyMHz = 100000.1; },
                      RunInput::frequency, outOfRangeNumbersMessage},
        ParameterCase{"antennaOnTheGround", [](SiteParameters& p) { p.antennaHeightAboveGroundMeters = 0.0; },
                      std::nullopt},
        ParameterCase{"highestAntenna", [](SiteParameters& p) { p.antennaHeightAboveGroundMeters = 10000.0; },
                      std::nullopt},
        ParameterCase{"antennaPast10km", [](SiteParameters& p) { p.antennaHeightAboveGroundMeters = 10000.5; },
                      RunInput::antennaHeight, outOfRangeHeightsMessage},
        ParameterCase{"antennaBelowGround", [](SiteParameters& p) { p.antennaHeightAboveGroundMeters = -0.5; },
                      RunInput::antennaHeight, nonPositiveNumbersMessage},
        ParameterCase{"lowestReceiver", [](SiteParameters& p) { p.receiverHeightAboveGroundMeters = -100.0; },
                      std::nullopt},
        ParameterCase{"highestReceiver", [](SiteParameters& p) { p.receiverHeightAboveGroundMeters = 10000.0; },
                      std::nullopt},
        ParameterCase{"receiverDeeperThan100m", [](SiteParameters& p) { p.receiverHeightAboveGroundMeters = -100.5; },
                      RunInput::receiverHeight, outOfRangeHeightsMessage},
        ParameterCase{"receiverPast10km", [](SiteParameters& p) { p.receiverHeightAboveGroundMeters = 10001.0; },
                      RunInput::receiverHeight, outOfRangeHeightsMessage},
        ParameterCase{"receiverNaN", [](SiteParameters& p) { p.receiverHeightAboveGroundMeters = nan; },
                      RunInput::receiverHeight, nonFiniteNumbersMessage},
        ParameterCase{"noFeedLine", [](SiteParameters& p) { p.feedLineLossDb = 0.0; }, std::nullopt},
        ParameterCase{"longestFeedLine", [](SiteParameters& p) { p.feedLineLossDb = 30.0; }, std::nullopt},
        ParameterCase{"feedLinePast30dB", [](SiteParameters& p) { p.feedLineLossDb = 30.01; }, RunInput::feedLineLoss,
                      outOfRangeFeedLineMessage},
        ParameterCase{"feedLineGaining", [](SiteParameters& p) { p.feedLineLossDb = -1.0; }, RunInput::feedLineLoss,
                      outOfRangeFeedLineMessage},
        ParameterCase{"feedLineNaN", [](SiteParameters& p) { p.feedLineLossDb = nan; }, RunInput::feedLineLoss,
                      outOfRangeFeedLineMessage},
        ParameterCase{"strongestStation", [](SiteParameters& p) { p.stationTransmitPowerWatts = 1000.0; },
                      std::nullopt},
        ParameterCase{"faintestStation", [](SiteParameters& p) { p.stationTransmitPowerWatts = 1e-6; }, std::nullopt},
        ParameterCase{"stationPast1kW", [](SiteParameters& p) { p.stationTransmitPowerWatts = 1000.001; },
                      RunInput::stationTransmitPower, outOfRangeStationPowerMessage},
        ParameterCase{"stationSilent", [](SiteParameters& p) { p.stationTransmitPowerWatts = 0.0; },
                      RunInput::stationTransmitPower, outOfRangeStationPowerMessage},
        ParameterCase{"stationInfinite", [](SiteParameters& p) { p.stationTransmitPowerWatts = inf; },
                      RunInput::stationTransmitPower, outOfRangeStationPowerMessage},
        ParameterCase{"stationNaN", [](SiteParameters& p) { p.stationTransmitPowerWatts = nan; },
                      RunInput::stationTransmitPower, outOfRangeStationPowerMessage},
        ParameterCase{"gainsAtTheirBounds",
                      [](SiteParameters& p) {
                        p.antennaGainDbi = 60.0;
                        p.receiverAntennaGainDbi = -30.0;
                      },
                      std::nullopt},
        ParameterCase{"gainsAtTheOtherBounds",
                      [](SiteParameters& p) {
                        p.antennaGainDbi = -30.0;
                        p.receiverAntennaGainDbi = 60.0;
                      },
                      std::nullopt},
        ParameterCase{"antennaGainPast60dBi", [](SiteParameters& p) { p.antennaGainDbi = 60.01; },
                      RunInput::antennaGain, outOfRangeGainsMessage},
        ParameterCase{"antennaGainOf1e308dBi", [](SiteParameters& p) { p.antennaGainDbi = 1e308; },
                      RunInput::antennaGain, outOfRangeGainsMessage},
        ParameterCase{"antennaGainInfinite", [](SiteParameters& p) { p.antennaGainDbi = -inf; },
                      RunInput::antennaGain, nonFiniteNumbersMessage},
        ParameterCase{"receiverGainUnderMinus30dBi", [](SiteParameters& p) { p.receiverAntennaGainDbi = -30.5; },
                      RunInput::receiverAntennaGain, outOfRangeGainsMessage},
        ParameterCase{"receiverGainOf1e308dBi", [](SiteParameters& p) { p.receiverAntennaGainDbi = 1e308; },
                      RunInput::receiverAntennaGain, outOfRangeGainsMessage},
        // The non-positive message comes before any upper bound, as the window always
        // had it.
        ParameterCase{"zeroPowerAndAHugeRadius",
                      [](SiteParameters& p) {
                        p.transmitPowerWatts = 0.0;
                        p.maxAnalysisRangeKm = 1e9;
                      },
                      RunInput::transmitPower, nonPositiveNumbersMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunRefusalsAntenna, TheAzimuthAndTheDowntiltOfAPatternAreChecked) {
  const SiteParameters parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
  const struct {
    std::optional<double> azimuth, downtilt;
    std::optional<RunInput> refused;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt}, {0.0, 0.0, std::nullopt},
      {359.5, 30.0, std::nullopt},                {90.0, -30.0, std::nullopt},
      {360.0, 0.0, RunInput::antennaAzimuth},      {90.0, 30.5, RunInput::antennaDowntilt},
      {90.0, -31.0, RunInput::antennaDowntilt},    {90.0, nan, RunInput::antennaDowntilt},
      {-1.0, 45.0, RunInput::antennaAzimuth},      // the azimuth first
  };
  for (const auto& c : cases) {
    const std::optional<RunRefusal> refusal = RunRefusals::check(parameters, c.azimuth, {}, c.downtilt);
    EXPECT_EQ(refusal ? std::optional(refusal->input) : std::nullopt, c.refused)
        << (c.azimuth ? *c.azimuth : -999) << " " << (c.downtilt ? *c.downtilt : -999);
    if (refusal && refusal->input == RunInput::antennaDowntilt) {
      EXPECT_EQ(refusal->message, invalidDowntiltMessage);
      EXPECT_EQ(refusal->rule, "must be from -30 to 30 degrees");
    }
  }
}

TEST(RunRefusalsRule, StatesTheBoundForAFrontEndToNameItsOwnField) {
  SiteParameters parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
  parameters.maxAnalysisRangeKm = 2000.0;
  EXPECT_EQ(RunRefusals::check(parameters)->rule, "must be more than 0 and at most 1000 km");
  parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
  parameters.receiverHeightAboveGroundMeters = -200.0;
  EXPECT_EQ(RunRefusals::check(parameters)->rule, "must be from -100 to 10000 m");
  parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
  parameters.feedLineLossDb = 31.0;
  EXPECT_EQ(RunRefusals::check(parameters)->rule, "must be from 0 to 30 dB");
  parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
  parameters.stationTransmitPowerWatts = 1500.0;
  EXPECT_EQ(RunRefusals::check(parameters)->rule, "must be more than 0 and at most 1000 W");
}

struct OffsetCase {
  double offsetDb;
  bool refused;
};

class RunRefusalsCalibrationOffset : public ::testing::TestWithParam<OffsetCase> {};

// Whatever the model: a line-of-sight profile that carries an offset is refused as
// the same file under another model would be.
TEST_P(RunRefusalsCalibrationOffset, KeepsTheOffsetFiniteAndWithin100dB) {
  for (const PropagationModelType model : EnumCases<PropagationModelType>::all) {
    SiteParameters parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.3));
    parameters.propagationModel = model;
    ModelSettings settings;
    settings.calibrationOffsetDb = GetParam().offsetDb;
    const std::optional<RunRefusal> refusal = RunRefusals::check(parameters, std::nullopt, settings);
    ASSERT_EQ(refusal.has_value(), GetParam().refused) << rawValue(model);
    if (refusal) {
      EXPECT_EQ(refusal->input, RunInput::calibrationOffset);
      EXPECT_EQ(refusal->message, outOfRangeCalibrationOffsetMessage);
      EXPECT_EQ(refusal->rule, "must be from -100 to 100 dB");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, RunRefusalsCalibrationOffset,
                         ::testing::Values(OffsetCase{0.0, false}, OffsetCase{-100.0, false},
                                           OffsetCase{100.0, false}, OffsetCase{7.25, false},
                                           OffsetCase{100.000001, true}, OffsetCase{-100.5, true},
                                           OffsetCase{nan, true}, OffsetCase{inf, true}, OffsetCase{-inf, true}));

struct FanCase {
  const char* name;
  std::int64_t bearings;
  std::int64_t samples;
  std::optional<RunInput> refused;
  std::string rule = {};
};

class RunRefusalsFan : public ::testing::TestWithParam<FanCase> {};

TEST_P(RunRefusalsFan, KeepsTheCountsAndTheirProductWithinBounds) {
  const std::optional<RunRefusal> refusal = RunRefusals::checkFan(GetParam().bearings, GetParam().samples);
  ASSERT_EQ(refusal.has_value(), GetParam().refused.has_value());
  if (refusal) {
    EXPECT_EQ(refusal->input, *GetParam().refused);
    EXPECT_EQ(refusal->rule, GetParam().rule);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, RunRefusalsFan,
    ::testing::Values(FanCase{"defaults", 72, 120, std::nullopt}, FanCase{"fewest", 3, 2, std::nullopt},
                      FanCase{"mostBearings", 36000, 1388, std::nullopt},
                      FanCase{"mostSamples", 2500, 20000, std::nullopt},
                      FanCase{"twoBearings", 2, 120, RunInput::bearingCount, "must be from 3 to 36000"},
                      FanCase{"noBearings", 0, 120, RunInput::bearingCount, "must be from 3 to 36000"},
                      FanCase{"tooManyBearings", 36001, 2, RunInput::bearingCount, "must be from 3 to 36000"},
                      FanCase{"oneSample", 72, 1, RunInput::samplesPerBearing, "must be from 2 to 20000"},
                      FanCase{"tooManySamples", 72, 20001, RunInput::samplesPerBearing, "must be from 2 to 20000"},
                      // Each count is in, their product is not.
                      FanCase{"tooManyTerrainPoints", 36000, 1389, RunInput::samplesPerBearing,
                              "must be at most 1388 with 36000 bearings (at most 50000000 terrain points in all)"},
                      // Beyond what a product of two int64 could hold: the bounds come first.
                      FanCase{"countsThatWouldOverflow", std::int64_t{1} << 40, std::int64_t{1} << 40,
                              RunInput::bearingCount, "must be from 3 to 36000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantorel
