#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/BandPreset.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/link/StationPreset.h"

namespace vantorel {
namespace {

SiteParameters defaultSite() {
  return SiteParameters({36.578581, -118.291995}, 30.48, 6.0, 50.0, 146.52, 40.2336,
                        PropagationModelType::terrainDiffraction, 1.5, 0.0);
}

TEST(SiteParameters, EirpDbm) {
  SiteParameters p = defaultSite();
  p.transmitPowerWatts = 1;
  p.antennaGainDbi = 0;
  EXPECT_EQ(p.eirpDbm(), 30.0);
  p.transmitPowerWatts = 50;
  p.antennaGainDbi = 6;
  EXPECT_EQ(p.eirpDbm(), 52.98970004336019);
  // The feed line comes off the power before the gain is added.
  p.feedLineLossDb = 2.5;
  EXPECT_EQ(p.eirpDbm(), (10.0 * std::log10(50.0 * 1000.0) - 2.5) + 6.0);
  p.transmitPowerWatts = 0;
  EXPECT_EQ(p.eirpDbm(), -INFINITY);
}

TEST(SiteParameters, JSONRoundTripAndKeys) {
  const SiteParameters original = defaultSite();
  const nlohmann::json json = original;
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"antennaGainDbi", "antennaHeightAboveGroundMeters", "feedLineLossDb",
                                            "frequencyMHz", "location", "maxAnalysisRangeKm", "propagationModel",
                                            "receiverAntennaGainDbi", "receiverHeightAboveGroundMeters",
                                            "stationTransmitPowerWatts", "transmitPowerWatts"}));
  EXPECT_EQ(json["propagationModel"], "terrainDiffraction");
  EXPECT_EQ(nlohmann::json::parse(json.dump()).get<SiteParameters>(), original);
}

// Files written before the station had a transmitter hold the nine other keys: they
// read with no feed line and the handheld's 5 W, so their talk-out figures stay.
TEST(SiteParameters, ReadsTheNineKeysOfEarlierFilesWithTheStationsDefaults) {
  SiteParameters written = defaultSite();
  written.feedLineLossDb = 3.0;
  written.stationTransmitPowerWatts = 25.0;
  nlohmann::json earlier = written;
  EXPECT_EQ(earlier.get<SiteParameters>(), written);
  earlier.erase("feedLineLossDb");
  earlier.erase("stationTransmitPowerWatts");
  const SiteParameters read = earlier.get<SiteParameters>();
  EXPECT_EQ(read.feedLineLossDb, 0.0);
  EXPECT_EQ(read.stationTransmitPowerWatts, 5.0);
  EXPECT_EQ(read.stationTransmitPowerWatts, presetValues(StationPreset::handheld).transmitPowerWatts);
  EXPECT_EQ(SiteParameters().stationTransmitPowerWatts, read.stationTransmitPowerWatts);
  EXPECT_EQ(SiteParameters().feedLineLossDb, 0.0);
  EXPECT_EQ(read.transmitPowerWatts, written.transmitPowerWatts);
  EXPECT_EQ(read.receiverHeightAboveGroundMeters, written.receiverHeightAboveGroundMeters);
  // Given, they are numbers like the rest.
  nlohmann::json wrong = written;
  wrong["feedLineLossDb"] = "3";
  EXPECT_THROW((void)wrong.get<SiteParameters>(), nlohmann::json::exception);
  wrong = written;
  wrong["stationTransmitPowerWatts"] = nullptr;
  EXPECT_EQ(wrong.get<SiteParameters>().stationTransmitPowerWatts, 5.0) << "null reads as absent, as elsewhere";
}

TEST(SiteParameters, ReadingIsStrict) {
  const nlohmann::json valid = defaultSite();
  struct Mutation {
    const char* what;
    void (*apply)(nlohmann::json&);
  };
  const Mutation failing[] = {
      {"model with a capital T", [](nlohmann::json& j) { j["propagationModel"] = "TerrainDiffraction"; }},
      {"unknown model", [](nlohmann::json& j) { j["propagationModel"] = "itm"; }},
      {"model not a string", [](nlohmann::json& j) { j["propagationModel"] = 1; }},
      {"missing receiver gain", [](nlohmann::json& j) { j.erase("receiverAntennaGainDbi"); }},
      {"missing location", [](nlohmann::json& j) { j.erase("location"); }},
      {"location lacks longitude", [](nlohmann::json& j) { j["location"].erase("longitude"); }},
      {"power as text", [](nlohmann::json& j) { j["transmitPowerWatts"] = "50"; }},
      {"frequency null", [](nlohmann::json& j) { j["frequencyMHz"] = nullptr; }},
  };
  for (const auto& m : failing) {
    nlohmann::json j = valid;
    m.apply(j);
    SiteParameters target = defaultSite();
    target.frequencyMHz = 1.0;
    EXPECT_THROW(j.get_to(target), nlohmann::json::exception) << m.what;
    EXPECT_EQ(target.frequencyMHz, 1.0) << m.what << ": nothing partial is stored";
  }

  nlohmann::json withExtras = valid;
  withExtras["comment"] = "ignored";
  withExtras["propagationModel"] = "simpleLineOfSight";
  EXPECT_EQ(withExtras.get<SiteParameters>().propagationModel, PropagationModelType::simpleLineOfSight);
}

TEST(PropagationModelType, RawValuesAndTexts) {
  ASSERT_EQ(allCases<PropagationModelType>().size(), 3u);
  EXPECT_EQ(allCases<PropagationModelType>()[0], PropagationModelType::simpleLineOfSight);
  EXPECT_EQ(allCases<PropagationModelType>()[2], PropagationModelType::longleyRice);
  EXPECT_EQ(fromRawValue<PropagationModelType>("longleyRice"), PropagationModelType::longleyRice);
  EXPECT_EQ(displayName(PropagationModelType::longleyRice), "Longley-Rice ITM");
  // What it adds over the diffraction model, and what it still leaves out.
  for (const char* word : {"ground", "climate", "troposcatter", "statistics", "clutter"}) {
    EXPECT_NE(summary(PropagationModelType::longleyRice).find(word), std::string_view::npos) << word;
  }
  EXPECT_EQ(fromRawValue<PropagationModelType>("terrainDiffraction"), PropagationModelType::terrainDiffraction);
  EXPECT_EQ(fromRawValue<PropagationModelType>("TerrainDiffraction"), std::nullopt);
  EXPECT_EQ(fromRawValue<PropagationModelType>(""), std::nullopt);
  // Named for what it is, so that no one takes it for the Longley-Rice model beside
  // it; profiles keep its raw value.
  EXPECT_EQ(displayName(PropagationModelType::terrainDiffraction), "Knife-Edge Diffraction");
  EXPECT_EQ(summary(PropagationModelType::terrainDiffraction).find("same core physics"), std::string_view::npos);
  EXPECT_EQ(displayName(PropagationModelType::simpleLineOfSight), "Simple Line-of-Sight / Fresnel");
  EXPECT_EQ(colorRampName(PropagationModelType::simpleLineOfSight), "blue");
  EXPECT_EQ(colorRampName(PropagationModelType::terrainDiffraction), "greenYellowOrange");
  EXPECT_NE(summary(PropagationModelType::simpleLineOfSight).find("obstacles \xE2\x80\x94 it tends"),
            std::string_view::npos);
}

TEST(PropagationModelType, BandCatalogue) {
  const auto los = bands(PropagationModelType::simpleLineOfSight);
  const auto diff = bands(PropagationModelType::terrainDiffraction);
  ASSERT_EQ(los.size(), 2u);
  ASSERT_EQ(diff.size(), 3u);
  EXPECT_EQ(los[0].id, "los.marginal");
  EXPECT_EQ(los[1].label, "Full Fresnel clearance");
  EXPECT_EQ(los[1].minimumScore, 60.0);
  EXPECT_EQ(diff[2].id, "diff.excellent");
  EXPECT_EQ(diff[2].label, "Excellent (>= -80 dBm)");
  EXPECT_EQ(diff[0].minimumScore, -110.0);
  EXPECT_EQ(diff[1].colorRGBA.a, 0.4);
  // The diffraction model's bands in all but their ids.
  const auto itm = bands(PropagationModelType::longleyRice);
  ASSERT_EQ(itm.size(), diff.size());
  const char* itmIds[] = {"itm.marginal", "itm.good", "itm.excellent"};
  for (std::size_t i = 0; i < itm.size(); ++i) {
    EXPECT_EQ(itm[i].id, itmIds[i]);
    EXPECT_EQ(itm[i].label, diff[i].label);
    EXPECT_EQ(itm[i].strength, diff[i].strength);
    EXPECT_EQ(itm[i].minimumScore, diff[i].minimumScore);
    EXPECT_EQ(std::tie(itm[i].colorRGBA.r, itm[i].colorRGBA.g, itm[i].colorRGBA.b, itm[i].colorRGBA.a),
              std::tie(diff[i].colorRGBA.r, diff[i].colorRGBA.g, diff[i].colorRGBA.b, diff[i].colorRGBA.a));
  }
  for (const auto& list : {los, diff, itm}) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].strength, static_cast<std::int64_t>(i + 1)) << list[i].id;
      if (i > 0) {
        EXPECT_GT(list[i].minimumScore, list[i - 1].minimumScore) << list[i].id;
      }
    }
  }
}

TEST(BandPreset, Catalogue) {
  const struct {
    BandPreset preset;
    const char* label;
    std::optional<double> frequency;
  } cases[] = {
      {BandPreset::vhf2m, "VHF (2 m, ~146 MHz)", 146.52},
      {BandPreset::uhf70cm, "UHF (70 cm, ~446 MHz)", 446.0},
      {BandPreset::vhfMarine, "VHF Marine (~156 MHz)", 156.8},
      {BandPreset::gmrs, "GMRS (462-467 MHz)", 462.675},
      {BandPreset::customBand, "Custom", std::nullopt},
  };
  ASSERT_EQ(allCases<BandPreset>().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(allCases<BandPreset>()[i], c.preset);
    EXPECT_EQ(rawValue(c.preset), c.label);
    EXPECT_EQ(fromRawValue<BandPreset>(c.label), c.preset);
    EXPECT_EQ(defaultFrequencyMHz(c.preset), c.frequency) << c.label;
    EXPECT_EQ(note(c.preset).has_value(), c.preset == BandPreset::gmrs) << c.label;
  }
  EXPECT_EQ(fromRawValue<BandPreset>("custom"), std::nullopt);
}

}  // namespace
}  // namespace vantorel
