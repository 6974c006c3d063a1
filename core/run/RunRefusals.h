#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/engine/itm/LongleyRiceError.h"
#include "core/units/NumberRange.h"

namespace vantorel {

// The inputs of a run a refusal can be about, so the window can mark the field and
// the command line name the option.
enum class RunInput {
  location,
  transmitPower,
  antennaHeight,
  frequency,
  maxAnalysisRange,
  antennaGain,
  receiverHeight,
  receiverAntennaGain,
  feedLineLoss,
  stationTransmitPower,
  antennaAzimuth,
  // The directional antenna's mechanical downtilt.
  antennaDowntilt,
  bearingCount,
  samplesPerBearing,
  // One of the Longley-Rice model's own settings (ModelSettings::longleyRice); the
  // message names which.
  longleyRiceSettings,
  // The directional antenna's pattern file (read before any run, so never refused
  // by check(); a file that does not read is about this input).
  antennaPattern,
  // ModelSettings::calibrationOffsetDb.
  calibrationOffset,
  // The elevation model files in front of the tiles (opened before a run; a file
  // that cannot serve is about this input).
  elevationFiles,
  // The land-cover raster or its classes file (opened before a run).
  landCover,
};

// Why a run will not start: the input at fault, the sentence the window shows, and
// the bound alone ("must be more than 0 and at most 1000 km") for a front end that
// names the input its own way ("option --radius-km must be …").
struct RunRefusal {
  RunInput input;
  std::string message;
  std::string rule;
  // The bound as numbers, in the unit the check is made in, when it is a range (the
  // rule is then "must be " + describe(*range)), so that a front end can state it in
  // the unit the value was typed in.
  std::optional<NumberRange> range = {};
  // For a refusal of the Longley-Rice model: which of its inputs; its rule then ends
  // in " for the Longley-Rice model".
  std::optional<LongleyRiceInput> longleyRiceInput = {};

  friend bool operator==(const RunRefusal&, const RunRefusal&) = default;
};

// The checks every run passes before any work starts, shared by the window and the
// command line so the two refuse the same inputs with the same words.
namespace RunRefusals {

// The bounds of a run's inputs. Beyond them a run answers no question a repeater
// poses, and some would not even fail cleanly: a radius of 1e306 km overflows to an
// infinite distance, 1e6 km asks for thousands of tiles, and 10^8 bearings or 10^7
// samples exhaust the memory before the first height is looked up.
inline constexpr double maximumAnalysisRangeKm = 1000.0;  // far past any radio horizon from a mast
inline constexpr double minimumFrequencyMHz = 1.0;
inline constexpr double maximumFrequencyMHz = 100000.0;  // 100 GHz
inline constexpr double maximumAntennaHeightMeters = 10000.0;
inline constexpr double minimumReceiverHeightMeters = -100.0;  // a receiver in a pit or a cutting
inline constexpr double maximumReceiverHeightMeters = 10000.0;
inline constexpr double maximumTransmitPowerWatts = 10.0e6;  // 10 MW
// A feed line and duplexer losing more than 30 dB leave a thousandth of the power:
// no repeater is built so. A user's station above 1 kW is no station a repeater
// serves (amateur licences end there, most well below).
inline constexpr double maximumFeedLineLossDb = 30.0;
inline constexpr double maximumStationTransmitPowerWatts = 1000.0;
// Antenna gains, both ends: from a lossy mobile whip well under 0 dBi to past the
// largest dishes (a 5 m dish at 10 GHz is about 53 dBi). Beyond, a gain such as
// 1e308 dBi turns every level into infinity.
inline constexpr double minimumAntennaGainDbi = -30.0;
inline constexpr double maximumAntennaGainDbi = 60.0;
// Three bearings are the fewest that enclose an area; 36 000 are one every 0.01°.
inline constexpr std::int64_t minimumBearingCount = 3;
inline constexpr std::int64_t maximumBearingCount = 36000;
// A bearing's samples include the site and the far end (the calculator's precondition).
inline constexpr std::int64_t minimumSamplesPerBearing = 2;
inline constexpr std::int64_t maximumSamplesPerBearing = 20000;
// Heights looked up by one run: about 1.2 GB of profiles in flight at the most.
inline constexpr std::int64_t maximumTerrainPoints = 50'000'000;
// A fitted correction of a model's levels: the published misses of terrain models
// are tens of dB at the worst, so one beyond this corrects a typing error, not a
// model.
inline constexpr double maximumCalibrationOffsetDb = 100.0;

inline constexpr std::string_view invalidLocationMessage =
    "Enter a valid latitude (-90 to 90) and longitude (-180 to 180) first.";
inline constexpr std::string_view nonPositiveNumbersMessage =
    "Power, frequency, and analysis range must be positive numbers.";
inline constexpr std::string_view outOfRangeNumbersMessage =
    "Power must be at most 10 MW, frequency from 1 MHz to 100 GHz, and analysis range at most 1000 km.";
inline constexpr std::string_view outOfRangeHeightsMessage =
    "Antenna height must be at most 10000 m, and receiver height from -100 to 10000 m.";
inline constexpr std::string_view nonFiniteNumbersMessage =
    "Antenna gains and the receiver height must be finite numbers.";
inline constexpr std::string_view outOfRangeGainsMessage = "Antenna gains must be from -30 to 60 dBi.";
inline constexpr std::string_view outOfRangeFeedLineMessage = "Feed-line loss must be from 0 to 30 dB.";
inline constexpr std::string_view outOfRangeStationPowerMessage =
    "Station power must be more than 0 and at most 1000 W.";
inline constexpr std::string_view invalidAzimuthMessage =
    "Antenna azimuth must be at least 0 and less than 360 degrees.";
inline constexpr std::string_view invalidDowntiltMessage = "Antenna downtilt must be from -30 to 30 degrees.";
inline constexpr std::string_view outOfRangeCalibrationOffsetMessage =
    "Calibration offset must be a number from -100 to 100 dB.";
inline constexpr std::string_view outOfRangeFanMessage =
    "Bearings must be from 3 to 36000 and samples per bearing from 2 to 20000, with at most 50000000 terrain "
    "points in all.";

// The first refusal, in this order: the site (isValidCoordinate); power > 0, antenna
// height >= 0, frequency > 0, radius > 0, each finite (the non-positive message);
// then power, frequency, radius and the antenna height within their bounds above;
// then the antenna gain finite (a non-number reaches the written result as null)
// and within its bounds, the receiver height finite and within its bounds, the
// receiver antenna gain finite and within its bounds; then the feed-line loss from
// 0 to 30 dB and the station's power more than 0 and at most 1 kW; then, when a
// directional antenna is set (`patternAzimuthDegrees` has a value), an azimuth from
// 0 up to but not 360, and (`patternDowntiltDegrees` has a value) a downtilt from
// -30 to 30; then the calibration offset within ±maximumCalibrationOffsetDb
// (whatever the model; the line-of-sight model does not use it); then, under the
// longleyRice model, what that model cannot take (LongleyRice::firstRefusal, with
// its message naming the range: a frequency from 20 to 20000 MHz, antenna and
// receiver heights from 0.5 to 3000 m, then `modelSettings.longleyRice`; such a
// refusal's rule is the model's range and " for the Longley-Rice model", when the
// model states one). NaN fails every check. None when the run may go.
std::optional<RunRefusal> check(const SiteParameters& parameters,
                                std::optional<double> patternAzimuthDegrees = std::nullopt,
                                const ModelSettings& modelSettings = {},
                                std::optional<double> patternDowntiltDegrees = std::nullopt);

// The fan of a run: bearings and samples each within their bounds, and their
// product at most maximumTerrainPoints (refused as the samples', the count that
// makes the product too large once the bearings are within theirs).
std::optional<RunRefusal> checkFan(std::int64_t bearingCount, std::int64_t samplesPerBearing);

// With land cover (a run's station surroundings): a frequency the clutter loss
// takes, HeightGainTerminalCorrection's 30 to 3000 MHz, refused as the frequency's.
inline constexpr std::string_view clutterFrequencyMessage =
    "With land cover, the frequency must be from 30 to 3000 MHz (the range of the ITU-R P.2108 clutter loss).";
std::optional<RunRefusal> checkClutter(const SiteParameters& parameters);

// The input in words, for a message that is not the window's: "the analysis range".
std::string_view inputName(RunInput input);

}  // namespace RunRefusals

}  // namespace vantorel
