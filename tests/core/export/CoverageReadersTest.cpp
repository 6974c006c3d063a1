// A coverage JSON document read back: every number exactly as the result had it,
// and the documents that do not read refused with the field at fault.

#include "core/export/CoverageReaders.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/PropagationModelType.h"
#include "core/export/CoverageWriters.h"
#include "core/run/RunDefaults.h"

namespace vantorel {
namespace {

// Renders a result in memory, both to feed the reader and to compare what it read with the
// original text.
std::string jsonOf(const CoverageResult& result) {
  std::ostringstream out;
  writeCoverageJSON(out, result);
  return out.str();
}

// Numbers with all 17 digits, so a reading that rounds shows.
CoverageResult awkwardResult(PropagationModelType model) {
  CoverageResult result;
  result.siteParameters = RunDefaults::parameters(GeoCoordinate{36.578581123456789, -118.29199500000001});
  result.siteParameters.propagationModel = model;
  // The sum is 0.30000000000000004, so a writer that stopped at 15 or 16 digits would read back as
  // plain 0.3 and fail.
  result.siteParameters.transmitPowerWatts = 0.1 + 0.2;
  result.bands = bands(model);
  for (int bearing = 0; bearing < 5; ++bearing) {
    BearingSample sample;
    sample.bearingDegrees = 72.0 * bearing;
    for (const CoverageBand& band : result.bands) {
      // The keys are ids taken from the bands list, because the reader refuses a boundary whose
      // band is not listed. The thirds and sevenths give values without a short decimal form.
      sample.bandBoundaries[band.id] = 1000.0 / 3.0 * (bearing + 1) + band.minimumScore / 7.0;
    }
    result.bearingSamples.push_back(sample);
  }
  return result;
}

TEST(CoverageReaders, ReadsBackWhatTheWriterWroteExactly) {
  CoverageResult longleyRice = awkwardResult(PropagationModelType::longleyRice);
  // This is the next double above 301, so losing even the last bit shows.
  longleyRice.modelSettings.longleyRice.surfaceRefractivityNUnits = 301.00000000000006;
  longleyRice.modelSettings.longleyRice.percentages = ReliabilityConfidence{90.0, 50.0};
  longleyRice.antennaTilt = AntennaTilt{2.5, true};
  longleyRice.direction = LinkDirection::bothWays;
  longleyRice.clutter = StationSurroundingsNote{"ITU-R P.2108 height gain terminal correction", "wc.tif", "ESA WorldCover"};
  longleyRice.siteParameters.feedLineLossDb = 1.25;
  longleyRice.terrainNotes = {"No elevation data exists for N36W118; that area was read as sea level (0 m)."};
  for (const CoverageResult& written :
       {awkwardResult(PropagationModelType::terrainDiffraction), awkwardResult(PropagationModelType::simpleLineOfSight),
        longleyRice}) {
    const std::string text = jsonOf(written);
    const CoverageResult read = readCoverageJSON(text);
    EXPECT_EQ(read.siteParameters, written.siteParameters);
    // A wrong size ends the test here, before the loop indexes past the shorter list.
    ASSERT_EQ(read.bearingSamples.size(), written.bearingSamples.size());
    for (std::size_t index = 0; index < read.bearingSamples.size(); ++index) {
      EXPECT_EQ(read.bearingSamples[index].bearingDegrees, written.bearingSamples[index].bearingDegrees);
      EXPECT_EQ(read.bearingSamples[index].bandBoundaries, written.bearingSamples[index].bandBoundaries);
    }
    ASSERT_EQ(read.bands.size(), written.bands.size());
    for (std::size_t index = 0; index < read.bands.size(); ++index) {
      EXPECT_EQ(read.bands[index].id, written.bands[index].id);
      EXPECT_EQ(read.bands[index].minimumScore, written.bands[index].minimumScore);
      // Only alpha is compared here. The other channels, the label and the strength are covered by
      // the text comparison at the end.
      EXPECT_EQ(read.bands[index].colorRGBA.a, written.bands[index].colorRGBA.a);
    }
    EXPECT_EQ(read.antennaTilt, written.antennaTilt);
    EXPECT_EQ(read.direction, written.direction);
    EXPECT_EQ(read.clutter, written.clutter);
    EXPECT_EQ(read.terrainNotes, written.terrainNotes);
    // The document holds model settings only for Longley-Rice, so for the other models there is
    // nothing to read back.
    if (written.siteParameters.propagationModel == PropagationModelType::longleyRice) {
      EXPECT_EQ(read.modelSettings, written.modelSettings);
    }
    // The grid of scores has no place in the JSON, so a result that was read has none.
    EXPECT_FALSE(read.signalGrid);
    EXPECT_EQ(jsonOf(read), text) << "the same document again";
  }
}

TEST(CoverageReaders, RefusesWhatDoesNotRead) {
  const std::string good = jsonOf(awkwardResult(PropagationModelType::terrainDiffraction));
  // Each call parses a fresh copy, so the cases do not affect one another. Erasing an absent key
  // does nothing, so a misspelt key would leave a readable document and end in the failure below.
  const auto without = [&good](const std::string& key) {
    nlohmann::json document = nlohmann::json::parse(good);
    document.erase(key);
    return document.dump();
  };
  nlohmann::json strangeBand = nlohmann::json::parse(good);
  // Indexing an absent key inserts it, so the third bearing gains a band that the list lacks.
  strangeBand["bearingSamples"][2]["bandBoundaries"]["diff.unheard"] = 10.0;
  nlohmann::json textReach = nlohmann::json::parse(good);
  textReach["bearingSamples"][0]["bandBoundaries"]["diff.good"] = "far";
  const struct {
    std::string text;
    std::string sentence;
  } cases[] = {
      {"{\"siteParameters\": ", "the file is not JSON"},
      {"[]", "the field \"siteParameters\" is missing"},
      {without("bands"), "the field \"bands\" is missing"},
      {without("bearingSamples"), "the field \"bearingSamples\" is missing"},
      {strangeBand.dump(), "the field \"bandBoundaries\" names the band \"diff.unheard\", which \"bands\" does not list"},
      {textReach.dump(), "the field \"diff.good\" must be a number"},
  };
  for (const auto& c : cases) {
    try {
      readCoverageJSON(c.text);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const CoverageJSONError& error) {
      // Finding the sentence at position 0 makes this a prefix test, so the message may go on with
      // further detail.
      EXPECT_EQ(std::string(error.what()).rfind(c.sentence, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace vantorel
