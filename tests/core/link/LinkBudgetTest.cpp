#include "core/link/LinkBudget.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/link/LinkDirection.h"
#include "core/link/StationPreset.h"
#include "core/run/RunDefaults.h"

namespace vantorel {
namespace {

// A 50 W repeater on a 6 dBi antenna and a 5 W handheld on 0 dBi, as a fresh window
// has them.
SiteParameters repeaterAndHandheld(double feedLineLossDb = 0.0) {
  SiteParameters parameters = RunDefaults::parameters({36.5, -118.25});
  parameters.feedLineLossDb = feedLineLossDb;
  return parameters;
}

// The levels of the worked example in the user's guide, and what a feed line, the
// station's own antenna and its power do to each direction.
TEST(LinkBudget, LevelsOfEachDirectionFromOneLoss) {
  const double dBm50W = 10.0 * std::log10(50.0 * 1000.0);  // 46.99 dBm
  const double dBm5W = 10.0 * std::log10(5.0 * 1000.0);    // 36.99 dBm
  const struct {
    const char* what;
    double feedLineLossDb, stationPowerWatts, stationGainDbi, repeaterGainDbi, pathLossDb;
    double talkOut, talkIn;
  } cases[] = {
      {"50 W repeater, 5 W handheld", 0.0, 5.0, 0.0, 6.0, 130.0, dBm50W + 6.0 - 130.0, dBm5W + 6.0 - 130.0},
      {"a 3 dB feed line costs both ways", 3.0, 5.0, 0.0, 6.0, 130.0, dBm50W - 3.0 + 6.0 - 130.0,
       dBm5W + 6.0 - 130.0 - 3.0},
      {"the station's gain helps both ways", 0.0, 5.0, 3.0, 6.0, 130.0, dBm50W + 6.0 - 130.0 + 3.0,
       dBm5W + 3.0 - 130.0 + 6.0},
      {"a 50 W mobile talks in as loud as it hears", 0.0, 50.0, 0.0, 6.0, 120.0, dBm50W + 6.0 - 120.0,
       dBm50W + 6.0 - 120.0},
      {"the pattern's gain toward the point", 0.0, 5.0, 0.0, -14.0, 110.0, dBm50W - 14.0 - 110.0,
       dBm5W - 14.0 - 110.0},
  };
  for (const auto& c : cases) {
    SiteParameters parameters = repeaterAndHandheld(c.feedLineLossDb);
    parameters.stationTransmitPowerWatts = c.stationPowerWatts;
    parameters.receiverAntennaGainDbi = c.stationGainDbi;
    const LinkBudget budget(parameters, SignalUnit::dBm);
    const double out = budget.talkOut(c.pathLossDb, c.repeaterGainDbi);
    const double in = budget.talkIn(c.pathLossDb, c.repeaterGainDbi);
    EXPECT_NEAR(out, c.talkOut, 1e-12) << c.what;
    EXPECT_NEAR(in, c.talkIn, 1e-12) << c.what;
    EXPECT_EQ(budget.bothWays(c.pathLossDb, c.repeaterGainDbi), std::min(out, in)) << c.what;
    EXPECT_EQ(budget.level(LinkDirection::talkOut, c.pathLossDb, c.repeaterGainDbi), out) << c.what;
    EXPECT_EQ(budget.level(LinkDirection::talkIn, c.pathLossDb, c.repeaterGainDbi), in) << c.what;
    EXPECT_EQ(budget.level(LinkDirection::bothWays, c.pathLossDb, c.repeaterGainDbi), std::min(out, in)) << c.what;
  }
  // The handheld's 45 W less is 10 dB, the whole difference between the two ways.
  const LinkBudget budget(repeaterAndHandheld(), SignalUnit::dBm);
  EXPECT_NEAR(budget.talkOut(130.0, 6.0) - budget.talkIn(130.0, 6.0), 10.0, 1e-12);
}

// The user's guide's worked example: a 50 W repeater with 2 dB of feed line on 6 dBi,
// a 5 W handheld on 0 dBi, 140 dB of path loss; then a mobile at the same point.
TEST(LinkBudget, TheGuidesWorkedExample) {
  SiteParameters parameters = repeaterAndHandheld(2.0);
  const LinkBudget handheld(parameters, SignalUnit::dBm);
  EXPECT_NEAR(handheld.talkOut(140.0, 6.0), -89.0, 0.05);     // Good
  EXPECT_NEAR(handheld.talkIn(140.0, 6.0), -99.0, 0.05);      // Marginal
  EXPECT_NEAR(handheld.bothWays(140.0, 6.0), -99.0, 0.05);
  applyStationPreset(parameters, StationPreset::mobile);
  const LinkBudget mobile(parameters, SignalUnit::dBm);
  EXPECT_NEAR(mobile.talkOut(140.0, 6.0), -86.0, 0.05);
  EXPECT_NEAR(mobile.talkIn(140.0, 6.0), -86.0, 0.05);
}

// Talk-out is the level the models gave before the link had two directions, to the
// last bit: (EIRP − loss) + station gain, with the EIRP (power + gain) as it was.
TEST(LinkBudget, TalkOutWithoutAFeedLineIsTheEarlierLevelBitForBit) {
  const SiteParameters parameters = repeaterAndHandheld();
  const LinkBudget budget(parameters, SignalUnit::dBm);
  for (const double loss : {0.0, 47.25, 101.3, 130.0000001, 187.77, 260.0}) {
    for (const double gain : {6.0, 6.0 - 13.7, 2.15 + 0.3}) {
      const double earlierEirp = 10.0 * std::log10(parameters.transmitPowerWatts * 1000.0) + gain;
      EXPECT_EQ(budget.talkOut(loss, gain), (earlierEirp - loss) + parameters.receiverAntennaGainDbi) << loss;
    }
  }
}

// The line-of-sight model's clearance is no level: every direction shows it as it is.
TEST(LinkBudget, AClearancePassesThroughInEveryDirection) {
  const LinkBudget budget(repeaterAndHandheld(3.0), SignalUnit::clearancePercent);
  for (const LinkDirection direction : allCases<LinkDirection>()) {
    EXPECT_EQ(budget.level(direction, 62.5, 6.0), 62.5) << rawValue(direction);
    EXPECT_EQ(budget.level(direction, -12.0, -20.0), -12.0) << rawValue(direction);
  }
}

TEST(LinkBudget, NoNumberInNoNumberOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LinkBudget budget(repeaterAndHandheld(), SignalUnit::dBm);
  for (const LinkDirection direction : allCases<LinkDirection>()) {
    EXPECT_TRUE(std::isnan(budget.level(direction, nan, 6.0))) << rawValue(direction);
  }
  // Both ways is the weaker even when one way is past any band.
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(budget.bothWays(infinity, 6.0), -infinity);
  EXPECT_EQ(dBmFromWatts(0.0), -infinity);
  EXPECT_EQ(dBmFromWatts(1.0), 30.0);
}

TEST(LinkDirection, RawValuesAndNames) {
  ASSERT_EQ(allCases<LinkDirection>().size(), 3u);
  EXPECT_EQ(rawValue(LinkDirection::talkOut), "out");
  EXPECT_EQ(rawValue(LinkDirection::talkIn), "in");
  EXPECT_EQ(rawValue(LinkDirection::bothWays), "both");
  EXPECT_EQ(displayName(LinkDirection::talkOut), "Talk-out");
  EXPECT_EQ(displayName(LinkDirection::talkIn), "Talk-in");
  EXPECT_EQ(displayName(LinkDirection::bothWays), "Both ways");
  EXPECT_EQ(fromRawValue<LinkDirection>("both"), LinkDirection::bothWays);
  EXPECT_EQ(fromRawValue<LinkDirection>("Both"), std::nullopt);
  EXPECT_EQ(quantityName(SignalUnit::dBm, LinkDirection::talkIn), "Talk-in level");
  EXPECT_EQ(quantityName(SignalUnit::clearancePercent, LinkDirection::bothWays), "Both ways Fresnel clearance");
}

TEST(StationPreset, TypicalValuesAndTheirMatch) {
  EXPECT_EQ(presetValues(StationPreset::handheld), (StationPresetValues{5.0, 0.0, 1.5}));
  EXPECT_EQ(presetValues(StationPreset::mobile), (StationPresetValues{50.0, 3.0, 1.5}));
  EXPECT_EQ(presetValues(StationPreset::base), (StationPresetValues{50.0, 4.5, 10.0}));
  EXPECT_EQ(presetValuesText(StationPreset::base), "50 W, 4.5 dBi, 10 m");
  for (const StationPreset preset : allCases<StationPreset>()) {
    EXPECT_EQ(matchingPreset(presetValues(preset)), preset) << rawValue(preset);
    EXPECT_EQ(fromRawValue<StationPreset>(rawValue(preset)), preset);
  }
  EXPECT_EQ(matchingPreset({5.0, 0.0, 2.0}), std::nullopt);
  EXPECT_EQ(matchingPreset({50.0, 3.0, 10.0}), std::nullopt);
  // A fresh window's station is the handheld.
  EXPECT_EQ(matchingPreset({RunDefaults::stationTransmitPowerWatts, RunDefaults::receiverAntennaGainDbi,
                            RunDefaults::receiverHeightAboveGroundMeters}),
            StationPreset::handheld);
}

}  // namespace
}  // namespace vantorel
