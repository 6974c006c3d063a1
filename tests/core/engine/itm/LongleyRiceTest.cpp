// The Longley-Rice model against NTIA's published point-to-point cases, and the
// properties the algorithm must keep on profiles of our own.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/itm/LongleyRice.h"

namespace vantorel {
namespace {

// One row of the published cases (data/README.md) with its profile.
struct PublishedCase {
  double transmitterHeightMeters, receiverHeightMeters, frequencyMHz;
  LongleyRiceSettings settings;
  double spacingMeters;
  std::vector<double> elevationsMeters;
  double expectedLossDb;  // published to 0.01 dB, or computed to 0.0001 dB (variability.csv)
};

std::vector<std::vector<double>> readNumbers(const std::string& fileName, bool skipHeader) {
  std::ifstream in(std::string(VANTOREL_ITM_TEST_DATA_DIR) + "/" + fileName);
  EXPECT_TRUE(in) << "cannot read " << fileName;
  std::vector<std::vector<double>> rows;
  std::string line;
  if (skipHeader) std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

// The case of one row of p2p.csv's columns, from `in[first]` on, over `profile` (a row
// of pfls.csv).
PublishedCase caseOf(const std::vector<double>& in, std::size_t first, const std::vector<double>& profile) {
  const auto column = [&](std::size_t i) { return in.at(first + i); };
  PublishedCase c;
  c.transmitterHeightMeters = column(0);
  c.receiverHeightMeters = column(1);
  c.settings.ground = {column(2), column(3)};
  c.settings.surfaceRefractivityNUnits = column(4);
  c.frequencyMHz = column(5);
  c.settings.polarization = column(6) == 0 ? Polarization::horizontal : Polarization::vertical;
  c.settings.climate = allCases<RadioClimate>()[static_cast<std::size_t>(column(7)) - 1];
  c.settings.percentages = TimeLocationSituation{column(8), column(9), column(10)};
  const int mdvar = static_cast<int>(column(11));
  c.settings.variabilityMode = allCases<VariabilityMode>()[static_cast<std::size_t>(mdvar % 10)];
  c.settings.noLocationVariability = mdvar % 20 >= 10;
  c.settings.noSituationVariability = mdvar >= 20;
  c.expectedLossDb = column(12);
  c.spacingMeters = profile.at(1);
  c.elevationsMeters.assign(profile.begin() + 2, profile.end());
  EXPECT_EQ(c.elevationsMeters.size(), static_cast<std::size_t>(profile[0]) + 1);
  return c;
}

std::vector<PublishedCase> publishedCases() {
  const auto inputs = readNumbers("p2p.csv", true);
  const auto profiles = readNumbers("pfls.csv", false);
  EXPECT_EQ(inputs.size(), 5u);
  EXPECT_EQ(profiles.size(), inputs.size());
  std::vector<PublishedCase> cases;
  for (std::size_t i = 0; i < std::min(inputs.size(), profiles.size()); ++i) {
    SCOPED_TRACE("profile " + std::to_string(i));
    cases.push_back(caseOf(inputs[i], 0, profiles[i]));
  }
  return cases;
}

// The variability cases: each row names its profile (a row of pfls.csv) first.
std::vector<PublishedCase> variabilityCases() {
  const auto inputs = readNumbers("variability.csv", true);
  const auto profiles = readNumbers("pfls.csv", false);
  EXPECT_EQ(inputs.size(), 270u);
  std::vector<PublishedCase> cases;
  for (const auto& in : inputs) {
    cases.push_back(caseOf(in, 1, profiles.at(static_cast<std::size_t>(in.at(0)))));
  }
  return cases;
}

LongleyRiceResult predict(const PublishedCase& c) {
  return LongleyRice::pointToPoint(c.settings, c.frequencyMHz, c.transmitterHeightMeters, c.receiverHeightMeters,
                                   c.spacingMeters, c.elevationsMeters);
}

// The same path as the coverage run hands it over: points at i × spacing.
TerrainProfile asProfile(const PublishedCase& c) {
  std::vector<TerrainProfilePoint> points;
  for (std::size_t i = 0; i < c.elevationsMeters.size(); ++i) {
    points.push_back({static_cast<double>(i) * c.spacingMeters, c.elevationsMeters[i]});
  }
  return TerrainProfile(std::move(points), c.transmitterHeightMeters, c.receiverHeightMeters, c.frequencyMHz);
}

PublishedCase reversed(PublishedCase c) {
  std::swap(c.transmitterHeightMeters, c.receiverHeightMeters);
  std::reverse(c.elevationsMeters.begin(), c.elevationsMeters.end());
  return c;
}

TEST(LongleyRice, PublishedCases) {
  const auto cases = publishedCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("published case " + std::to_string(i + 1));
    const PublishedCase& c = cases[i];
    ASSERT_FALSE(LongleyRice::firstRefusal(c.settings, c.frequencyMHz, c.transmitterHeightMeters,
                                           c.receiverHeightMeters));
    const LongleyRiceResult result = predict(c);
    // Published to 0.01 dB: a result within rounding of it is within half of that.
    EXPECT_NEAR(result.basicTransmissionLossDb, c.expectedLossDb, 0.005);
    EXPECT_NEAR(result.distanceMeters, c.spacingMeters * static_cast<double>(c.elevationsMeters.size() - 1), 1e-6);

    const TerrainProfile profile = asProfile(c);
    const LongleyRiceResult overView = LongleyRice::pointToPoint(c.settings, profile.view());
    EXPECT_NEAR(overView.basicTransmissionLossDb, result.basicTransmissionLossDb, 1e-9);
  }
}

// Every variability mode, with and without location and situation variability, at
// percentages away from the medians, on each published profile: the published cases
// above all leave location variability out, so only these check it and the modes'
// ties between the deviates.
TEST(LongleyRice, VariabilityCases) {
  const auto cases = variabilityCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PublishedCase& c = cases[i];
    SCOPED_TRACE("variability case " + std::to_string(i + 1));
    ASSERT_FALSE(LongleyRice::firstRefusal(c.settings, c.frequencyMHz, c.transmitterHeightMeters,
                                           c.receiverHeightMeters));
    EXPECT_NEAR(predict(c).basicTransmissionLossDb, c.expectedLossDb, 0.01);
  }
}

// Swapping the ends and reversing the profile describes the same path.
TEST(LongleyRice, Reciprocity) {
  std::vector<PublishedCase> paths = publishedCases();
  // A hill near the transmitter, valleys beyond: the two ends see very different
  // foregrounds and horizons.
  PublishedCase lopsided = paths.front();
  lopsided.transmitterHeightMeters = 30.0;
  lopsided.receiverHeightMeters = 2.0;
  lopsided.spacingMeters = 250.0;
  lopsided.elevationsMeters.clear();
  for (int i = 0; i <= 160; ++i) {
    const double x = i / 160.0;
    lopsided.elevationsMeters.push_back(200.0 + 180.0 * std::exp(-std::pow((x - 0.15) / 0.05, 2)) +
                                        40.0 * std::sin(17.0 * x) - 60.0 * x);
  }
  paths.push_back(lopsided);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE("path " + std::to_string(i + 1));
    const LongleyRiceResult forward = predict(paths[i]);
    const LongleyRiceResult backward = predict(reversed(paths[i]));
    EXPECT_NEAR(backward.basicTransmissionLossDb, forward.basicTransmissionLossDb, 0.01);
    EXPECT_EQ(backward.propagationMode, forward.propagationMode);
    EXPECT_NEAR(backward.transmitterHorizon.distanceMeters, forward.receiverHorizon.distanceMeters, 1e-6);
  }
}

// A path of `count` points `spacing` apart over ground given by `ground(x)`.
TerrainProfile synthetic(int count, double spacingMeters, const std::function<double(double)>& ground,
                         double transmitterHeightMeters = 30.0, double receiverHeightMeters = 10.0,
                         double frequencyMHz = 146.52) {
  std::vector<TerrainProfilePoint> points;
  for (int i = 0; i < count; ++i) {
    const double x = i * spacingMeters;
    points.push_back({x, ground(x)});
  }
  return TerrainProfile(std::move(points), transmitterHeightMeters, receiverHeightMeters, frequencyMHz);
}

TEST(LongleyRice, ShortClearPathIsFreeSpace) {
  // Antennas of 30 m and 10 m over flat ground, short of the distance where the
  // ground reflection starts to cancel the direct wave: no attenuation beyond free
  // space, and at the medians nothing else moves the loss.
  const struct {
    double frequencyMHz, distanceMeters;
  } cases[] = {{146.52, 1000.0}, {446.0, 3000.0}, {900.0, 5000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequencyMHz) + " MHz over " + std::to_string(c.distanceMeters) + " m");
    const TerrainProfile flat =
        synthetic(31, c.distanceMeters / 30.0, [](double) { return 120.0; }, 30.0, 10.0, c.frequencyMHz);
    const LongleyRiceResult result = LongleyRice::pointToPoint(LongleyRiceSettings{}, flat.view());
    EXPECT_EQ(result.propagationMode, PropagationMode::lineOfSight);
    EXPECT_EQ(result.referenceAttenuationDb, 0.0);
    EXPECT_NEAR(result.freeSpaceLossDb,
                32.45 + 20.0 * std::log10(c.frequencyMHz) + 20.0 * std::log10(c.distanceMeters / 1000.0), 1e-9);
    EXPECT_NEAR(result.basicTransmissionLossDb, result.freeSpaceLossDb, 0.01);
  }
}

TEST(LongleyRice, EachPropagationMode) {
  const struct {
    const char* name;
    TerrainProfile profile;
    PropagationMode expected;
  } cases[] = {
      {"gentle slope in sight", synthetic(121, 100.0, [](double x) { return 100.0 + 0.004 * x; }),
       PropagationMode::lineOfSight},
      {"ridge halfway", synthetic(121, 250.0, [](double x) { return x > 14e3 && x < 16e3 ? 450.0 : 100.0; }),
       PropagationMode::diffraction},
      {"far over the horizon", synthetic(301, 2000.0, [](double x) { return 10.0 + 5.0 * std::sin(x / 7e3); }),
       PropagationMode::troposcatter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LongleyRiceResult result = LongleyRice::pointToPoint(LongleyRiceSettings{}, c.profile.view());
    EXPECT_EQ(result.propagationMode, c.expected) << rawValue(result.propagationMode);
    EXPECT_GE(result.basicTransmissionLossDb, result.freeSpaceLossDb - 1.0);
  }
}

TEST(LongleyRice, WarningsNearTheLimits) {
  const auto flat = [](double) { return 50.0; };
  const struct {
    const char* name;
    TerrainProfile profile;
    LongleyRiceWarning expected;
  } cases[] = {
      {"under 1 km", synthetic(5, 100.0, flat), LongleyRiceWarning::pathDistanceTooShort},
      {"30 MHz", synthetic(51, 200.0, flat, 30.0, 10.0, 30.0), LongleyRiceWarning::frequency},
      {"receiver at 0.5 m", synthetic(51, 200.0, flat, 30.0, 0.5), LongleyRiceWarning::receiverHeight},
      {"steep between the antennas", synthetic(11, 100.0, flat, 2500.0, 2.0),
       LongleyRiceWarning::pathDistanceNearLowerLimit},
      {"high ground", synthetic(51, 200.0, [](double) { return 4000.0; }), LongleyRiceWarning::surfaceRefractivity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LongleyRiceResult result = LongleyRice::pointToPoint(LongleyRiceSettings{}, c.profile.view());
    EXPECT_TRUE(result.warnings.contains(c.expected)) << "warnings " << result.warnings.bits();
    EXPECT_FALSE(text(c.expected).empty());
  }
  const TerrainProfile ordinary = synthetic(51, 200.0, flat);
  EXPECT_TRUE(LongleyRice::pointToPoint(LongleyRiceSettings{}, ordinary.view()).warnings.empty());
}

// A 500 m antenna 500 m short of a ridge as high as its foot, sea beyond: in vertical
// polarization over sea water the published smooth-earth diffraction takes the
// logarithm of a negative number and the loss would not be a number.
TEST(LongleyRice, SharpNearHorizonOverSeaWater) {
  const TerrainProfile cliff = synthetic(31, 500.0, [](double x) { return x == 500.0 ? 495.0 : 0.0; }, 500.0, 2.0,
                                         156.8);
  LongleyRiceSettings sea;
  sea.ground = groundConstants(GroundPreset::seaWater);
  const LongleyRiceResult vertical = LongleyRice::pointToPoint(sea, cliff.view());
  EXPECT_TRUE(std::isfinite(vertical.basicTransmissionLossDb));
  EXPECT_EQ(vertical.propagationMode, PropagationMode::diffraction);
  EXPECT_TRUE(vertical.warnings.contains(LongleyRiceWarning::knifeEdgeDiffractionOnly));

  sea.polarization = Polarization::horizontal;
  const LongleyRiceResult horizontal = LongleyRice::pointToPoint(sea, cliff.view());
  EXPECT_TRUE(std::isfinite(horizontal.basicTransmissionLossDb));
  EXPECT_FALSE(horizontal.warnings.contains(LongleyRiceWarning::knifeEdgeDiffractionOnly));
}

TEST(LongleyRice, VariabilityPercentages) {
  const PublishedCase c = publishedCases().at(2);
  const auto lossWith = [&](auto&& change) {
    PublishedCase changed = c;
    change(changed.settings);
    return predict(changed).basicTransmissionLossDb;
  };
  // A loss not exceeded 90 % of the time is larger than the one not exceeded 10 %.
  const double often = lossWith([](LongleyRiceSettings& s) { s.percentages = TimeLocationSituation{90, 50, 50}; });
  const double rarely = lossWith([](LongleyRiceSettings& s) { s.percentages = TimeLocationSituation{10, 50, 50}; });
  EXPECT_GT(often, rarely + 1.0);
  // In the single-message mode one figure stands for all three: reliability 80 %
  // at confidence 80 % is time, location and situation at 80 %.
  const double reliability = lossWith([](LongleyRiceSettings& s) {
    s.variabilityMode = VariabilityMode::single;
    s.percentages = ReliabilityConfidence{80, 80};
  });
  const double percentages = lossWith([](LongleyRiceSettings& s) {
    s.variabilityMode = VariabilityMode::single;
    s.percentages = TimeLocationSituation{80, 80, 80};
  });
  EXPECT_EQ(reliability, percentages);
}

TEST(LongleyRice, RefusesInputsOutOfRange) {
  const struct {
    const char* name;
    std::function<void(LongleyRiceSettings&, double& frequency, double& tx, double& rx)> change;
    LongleyRiceInput input;
    const char* message;
  } cases[] = {
      {"frequency low", [](auto&, double& f, double&, double&) { f = 19.9; }, LongleyRiceInput::frequency,
       "Frequency must be from 20 to 20000 MHz for the Longley-Rice model."},
      {"frequency high", [](auto&, double& f, double&, double&) { f = 20000.5; }, LongleyRiceInput::frequency,
       "Frequency must be from 20 to 20000 MHz for the Longley-Rice model."},
      {"frequency NaN", [](auto&, double& f, double&, double&) { f = std::nan(""); }, LongleyRiceInput::frequency,
       "Frequency must be from 20 to 20000 MHz for the Longley-Rice model."},
      {"antenna too low", [](auto&, double&, double& tx, double&) { tx = 0.4; }, LongleyRiceInput::transmitterHeight,
       "Antenna height must be from 0.5 to 3000 m above ground for the Longley-Rice model."},
      {"receiver too high", [](auto&, double&, double&, double& rx) { rx = 3001; }, LongleyRiceInput::receiverHeight,
       "Receiver height must be from 0.5 to 3000 m above ground for the Longley-Rice model."},
      {"refractivity", [](LongleyRiceSettings& s, double&, double&, double&) { s.surfaceRefractivityNUnits = 200; },
       LongleyRiceInput::surfaceRefractivity, "Surface refractivity N0 must be from 250 to 400 N-units."},
      {"permittivity", [](LongleyRiceSettings& s, double&, double&, double&) { s.ground.relativePermittivity = 1; },
       LongleyRiceInput::groundPermittivity, "Ground relative permittivity must be greater than 1."},
      {"conductivity",
       [](LongleyRiceSettings& s, double&, double&, double&) { s.ground.conductivitySiemensPerMeter = 0; },
       LongleyRiceInput::groundConductivity, "Ground conductivity must be greater than 0 S/m."},
      {"conductivity infinite",
       [](LongleyRiceSettings& s, double&, double&, double&) { s.ground.conductivitySiemensPerMeter = std::numeric_limits<double>::infinity(); },
       LongleyRiceInput::groundConductivity, "Ground conductivity must be greater than 0 S/m."},
      {"time 0",
       [](LongleyRiceSettings& s, double&, double&, double&) { s.percentages = TimeLocationSituation{0, 50, 50}; },
       LongleyRiceInput::timePercent, "Time percentage must be greater than 0 and less than 100."},
      {"location 100",
       [](LongleyRiceSettings& s, double&, double&, double&) { s.percentages = TimeLocationSituation{50, 100, 50}; },
       LongleyRiceInput::locationPercent, "Location percentage must be greater than 0 and less than 100."},
      {"situation NaN",
       [](LongleyRiceSettings& s, double&, double&, double&) {
         s.percentages = TimeLocationSituation{50, 50, std::nan("")};
       },
       LongleyRiceInput::situationPercent, "Situation percentage must be greater than 0 and less than 100."},
      {"reliability with broadcast",
       [](LongleyRiceSettings& s, double&, double&, double&) { s.percentages = ReliabilityConfidence{90, 50}; },
       LongleyRiceInput::variabilityMode,
       "Reliability and confidence cannot be used with the broadcast variability mode; choose the single, "
       "accidental or mobile mode, or give time, location and situation percentages."},
      {"reliability 100",
       [](LongleyRiceSettings& s, double&, double&, double&) {
         s.variabilityMode = VariabilityMode::mobile;
         s.percentages = ReliabilityConfidence{100, 50};
       },
       LongleyRiceInput::reliabilityPercent, "Reliability percentage must be greater than 0 and less than 100."},
      {"confidence -1",
       [](LongleyRiceSettings& s, double&, double&, double&) {
         s.variabilityMode = VariabilityMode::accidental;
         s.percentages = ReliabilityConfidence{50, -1};
       },
       LongleyRiceInput::confidencePercent, "Confidence percentage must be greater than 0 and less than 100."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LongleyRiceSettings settings;
    double frequency = 146.52, tx = 30, rx = 1.5;
    c.change(settings, frequency, tx, rx);
    const auto refusal = LongleyRice::firstRefusal(settings, frequency, tx, rx);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->input(), c.input);
    EXPECT_STREQ(refusal->what(), c.message);
    try {
      LongleyRice::check(settings, frequency, tx, rx);
      ADD_FAILURE() << "not refused";
    } catch (const LongleyRiceError& error) {
      EXPECT_EQ(error.input(), c.input);
    }
  }
  const auto frequency = LongleyRice::firstRefusal(LongleyRiceSettings{}, 10.0, 30.0, 1.5);
  ASSERT_TRUE(frequency);
  EXPECT_EQ(frequency->bounds(), LongleyRiceError::Bounds::inclusive);
  EXPECT_EQ(frequency->minimum(), 20.0);
  EXPECT_EQ(frequency->maximum(), 20000.0);
  // The ends of each range are usable.
  EXPECT_FALSE(LongleyRice::firstRefusal(LongleyRiceSettings{}, 20.0, 0.5, 3000.0));
  EXPECT_FALSE(LongleyRice::firstRefusal(LongleyRiceSettings{}, 20000.0, 3000.0, 0.5));
}

// Many threads evaluating at once give what one thread gives, to the bit.
TEST(LongleyRice, ConcurrentEvaluationsAgree) {
  const auto cases = publishedCases();
  std::vector<double> serial;
  for (const auto& c : cases) serial.push_back(predict(c).basicTransmissionLossDb);
  std::vector<std::vector<double>> results(8);
  std::vector<std::thread> threads;
  for (auto& mine : results) {
    threads.emplace_back([&cases, &mine] {
      for (int round = 0; round < 20; ++round) {
        for (const auto& c : cases) mine.push_back(predict(c).basicTransmissionLossDb);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& mine : results) {
    for (std::size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(mine[i], serial[i % serial.size()]);
  }
}

TEST(LongleyRiceSettings, DefaultsPresetsAndRawValues) {
  const LongleyRiceSettings defaults;
  EXPECT_EQ(defaults.polarization, Polarization::vertical);
  EXPECT_EQ(defaults.climate, RadioClimate::continentalTemperate);
  EXPECT_EQ(defaults.surfaceRefractivityNUnits, 301.0);
  EXPECT_EQ(defaults.ground, (GroundConstants{15.0, 0.005}));
  EXPECT_EQ(defaults.variabilityMode, VariabilityMode::broadcast);
  EXPECT_FALSE(defaults.noLocationVariability);
  EXPECT_FALSE(defaults.noSituationVariability);
  EXPECT_EQ(defaults.percentages, (std::variant<TimeLocationSituation, ReliabilityConfidence>(
                                      TimeLocationSituation{50, 50, 50})));

  const struct {
    GroundPreset preset;
    const char* raw;
    GroundConstants constants;
  } grounds[] = {
      {GroundPreset::poor, "poor", {4, 0.001}},           {GroundPreset::average, "average", {15, 0.005}},
      {GroundPreset::good, "good", {25, 0.02}},           {GroundPreset::freshWater, "freshWater", {81, 0.01}},
      {GroundPreset::seaWater, "seaWater", {81, 5}},
  };
  for (const auto& g : grounds) {
    EXPECT_EQ(rawValue(g.preset), g.raw);
    EXPECT_EQ(groundConstants(g.preset), g.constants);
    EXPECT_EQ(groundPresetMatching(g.constants), g.preset);
  }
  EXPECT_EQ(groundPresetMatching({15, 0.006}), std::nullopt);

  const auto raws = [](const auto& cases) {
    std::vector<std::string> out;
    for (auto value : cases) {
      out.emplace_back(rawValue(value));
      EXPECT_EQ(fromRawValue<std::decay_t<decltype(value)>>(out.back()), value);
    }
    return out;
  };
  EXPECT_EQ(raws(allCases<Polarization>()), (std::vector<std::string>{"vertical", "horizontal"}));
  EXPECT_EQ(raws(allCases<RadioClimate>()),
            (std::vector<std::string>{"equatorial", "continentalSubtropical", "maritimeSubtropical", "desert",
                                      "continentalTemperate", "maritimeTemperateOverLand",
                                      "maritimeTemperateOverSea"}));
  EXPECT_EQ(raws(allCases<VariabilityMode>()),
            (std::vector<std::string>{"single", "accidental", "mobile", "broadcast"}));
  EXPECT_EQ(raws(allCases<PropagationMode>()),
            (std::vector<std::string>{"lineOfSight", "diffraction", "troposcatter"}));
}

}  // namespace
}  // namespace vantorel
