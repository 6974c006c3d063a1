// `coverage --format geotiff|kmz`: the signal map files the tool writes, read back
// with GDAL, against the tool's own run (its JSON output and the calculator's grid),
// and the refusals that come before any work.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ogr_spatialref.h>

#include "core/export/CoverageWriters.h"
#include "core/geodesy/GeoMath.h"
#include "core/raster/SignalResampler.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/GdalReading.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

const GeoCoordinate site{34.5, -117.5};
constexpr double radiusMeters = 30000.0;
constexpr std::int64_t samples = 120;
constexpr double spacingMeters = radiusMeters / (samples - 1);

// A hill 6 km north of the site, in the path of bearing 0: the strongest band ends
// in its shadow, well inside the circle.
std::shared_ptr<ElevationProviding> hillNorth() {
  return std::make_shared<HillTerrain>(GeoMath::destination(site, 0.0, 6000.0), 400.0, 250.0, 1500.0);
}

// A weak transmitter, so every band ends at a distance of its own.
std::vector<std::string> run(std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"coverage", "--lat",     "34.5", "--lon",     "-117.5", "--radius-km",
                                        "30",       "--power-w", "0.01", "--samples", "120"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

// The grid of the same run, from the calculator itself.
std::shared_ptr<const SignalGrid> gridOfTheRun(const std::shared_ptr<ElevationProviding>& terrain) {
  const std::vector<std::string> arguments = run({});
  const cli::CoverageOptions options =
      cli::parseCoverageArguments(std::span(arguments).subspan(1));
  const cli::RunInputs inputs = cli::resolveRunInputs(options);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = inputs.bearingCount;
  calculator.samplesPerBearing = inputs.samplesPerBearing;
  return calculator.computeCoverage(inputs.parameters).signalGrid;
}

class SignalMapFile : public ::testing::Test {
 protected:
  std::shared_ptr<ElevationProviding> terrain = hillNorth();
  RecordingSourceFactory factory{terrain};
  TemporaryFolder folder;
};

TEST_F(SignalMapFile, GeoTIFFCarriesTheRunsGridNorthOfTheSite) {
  const std::filesystem::path file = folder / "signal.tif";
  const CliRun written = runCli(run({"--format", "geotiff", "--output", file.string()}), factory.environment());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(written.out, "");
  const CliRun json = runCli(run({}), factory.environment());
  ASSERT_EQ(json.exitCode, 0) << json.err;

  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "GTiff");
  const OGRSpatialReference* crs = dataset->GetSpatialRef();
  ASSERT_NE(crs, nullptr);
  EXPECT_STREQ(crs->GetAuthorityCode(nullptr), "4326");

  // The cells the resampler plans for the run's default: its sample spacing.
  const SignalRasterLayout layout = SignalResampler::plan(site, radiusMeters, spacingMeters);
  EXPECT_EQ(dataset->GetRasterXSize(), layout.columnCount);
  EXPECT_EQ(dataset->GetRasterYSize(), layout.rowCount);
  std::array<double, 6> transform{};
  ASSERT_EQ(dataset->GetGeoTransform(transform.data()), CE_None);
  EXPECT_EQ(transform, (std::array<double, 6>{layout.westLongitude(), layout.cellWidthDegrees, 0.0,
                                              layout.northLatitude(), 0.0, -layout.cellHeightDegrees}));
  GDALRasterBand* band = dataset->GetRasterBand(1);
  int hasNoData = 0;
  EXPECT_EQ(band->GetNoDataValue(&hasNoData), -9999.0);
  EXPECT_TRUE(hasNoData);
  EXPECT_STREQ(band->GetDescription(), "Talk-out level (dBm)");
  const std::map<std::string, std::string> metadata = {
      {"UNIT", "dBm"},          {"MODEL", "terrainDiffraction"}, {"FREQUENCY_MHZ", "146.52"},
      {"SITE_LATITUDE", "34.5"}, {"SITE_LONGITUDE", "-117.5"},    {"RADIUS_M", "30000"},
      {"BEARINGS", "72"},       {"SAMPLES", "120"},              {"CELL_SIZE_M", formatRoundTrip(spacingMeters)},
  };
  for (const auto& [key, value] : metadata) {
    const char* stored = dataset->GetMetadataItem(key.c_str());
    ASSERT_NE(stored, nullptr) << key;
    EXPECT_EQ(stored, value) << key;
  }

  // Up the site's column: bearing 0's samples, interpolated in distance alone.
  const auto grid = gridOfTheRun(terrain);
  ASSERT_NE(grid, nullptr);
  const auto column = static_cast<int>(layout.siteColumn);
  std::vector<float> values(static_cast<std::size_t>(layout.rowCount));
  ASSERT_EQ(band->RasterIO(GF_Read, column, 0, 1, dataset->GetRasterYSize(), values.data(), 1,
                           dataset->GetRasterYSize(), GDT_Float32, 0, 0, nullptr),
            CE_None);
  const CoverageBand strongest = bands(PropagationModelType::terrainDiffraction).back();
  ASSERT_EQ(strongest.id, "diff.excellent");
  double farthestStrongMeters = 0.0;
  int valued = 0;
  for (auto row = static_cast<int>(layout.siteRow); row >= 0; --row) {
    const GeoCoordinate centre = layout.cellCenter(column, row);
    const double distance = GeoMath::distanceMeters(site, centre);
    const float value = values[static_cast<std::size_t>(row)];
    if (value != SignalRaster::noDataValue && value >= strongest.minimumScore) {
      farthestStrongMeters = distance;
    }
    // A cell one spacing out or on the circle may fall either side by a rounding.
    if (std::abs(distance - spacingMeters) < 1e-6 || std::abs(distance - radiusMeters) < 1e-6) continue;
    if (distance < spacingMeters || distance > radiusMeters) {
      EXPECT_EQ(value, SignalRaster::noDataValue) << "row " << row;
      continue;
    }
    const double along = distance / spacingMeters;
    const auto k = std::min(static_cast<std::int64_t>(along), samples - 2);
    const double t = along - static_cast<double>(k);
    EXPECT_FLOAT_EQ(value, static_cast<float>((1.0 - t) * grid->score(0, k) + t * grid->score(0, k + 1)))
        << "row " << row << " at " << distance << " m";
    ++valued;
  }
  EXPECT_GE(valued, 115);

  // The picture and the wedges tell the same story on bearing 0.
  const double boundaryMeters =
      nlohmann::json::parse(json.out)["bearingSamples"][0]["bandBoundaries"][strongest.id].get<double>();
  ASSERT_GT(boundaryMeters, 0.0);
  ASSERT_LT(boundaryMeters, radiusMeters - spacingMeters) << "the hill should end the band inside the circle";
  EXPECT_NEAR(farthestStrongMeters, boundaryMeters, spacingMeters + spacingMeters);
}

// --direction both writes the three directions, each band named by its own and
// holding that direction's map; one direction alone is one band; the KMZ shows the
// direction asked for.
TEST_F(SignalMapFile, EachDirectionComputedIsABandNamedByIt) {
  const std::filesystem::path both = folder / "both.tif";
  const std::filesystem::path in = folder / "in.tif";
  const std::filesystem::path out = folder / "out.tif";
  for (const auto& [direction, file] : {std::pair{"both", both}, {"in", in}, {"out", out}}) {
    const CliRun written =
        runCli(run({"--format", "geotiff", "--output", file.string(), "--direction", direction, "--power-w", "50"}),
               factory.environment());
    ASSERT_EQ(written.exitCode, 0) << written.err;
  }
  const DatasetPtr three = openRaster(both.string());
  const DatasetPtr talkIn = openRaster(in.string());
  const DatasetPtr talkOut = openRaster(out.string());
  ASSERT_TRUE(three && talkIn && talkOut);
  ASSERT_EQ(three->GetRasterCount(), 3);
  ASSERT_EQ(talkIn->GetRasterCount(), 1);
  ASSERT_EQ(talkOut->GetRasterCount(), 1);
  EXPECT_STREQ(three->GetRasterBand(1)->GetDescription(), "Talk-out level (dBm)");
  EXPECT_STREQ(three->GetRasterBand(2)->GetDescription(), "Talk-in level (dBm)");
  EXPECT_STREQ(three->GetRasterBand(3)->GetDescription(), "Both ways level (dBm)");
  EXPECT_STREQ(talkIn->GetRasterBand(1)->GetDescription(), "Talk-in level (dBm)");
  const auto valuesOf = [](GDALDataset& dataset, int band) {
    std::vector<float> values(static_cast<std::size_t>(dataset.GetRasterXSize()) *
                              static_cast<std::size_t>(dataset.GetRasterYSize()));
    EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, dataset.GetRasterXSize(), dataset.GetRasterYSize(),
                                                    values.data(), dataset.GetRasterXSize(),
                                                    dataset.GetRasterYSize(), GDT_Float32, 0, 0, nullptr),
              CE_None);
    return values;
  };
  const std::vector<float> outValues = valuesOf(*three, 1);
  const std::vector<float> inValues = valuesOf(*three, 2);
  const std::vector<float> bothValues = valuesOf(*three, 3);
  EXPECT_EQ(outValues, valuesOf(*talkOut, 1));
  EXPECT_EQ(inValues, valuesOf(*talkIn, 1));
  std::size_t valued = 0;
  for (std::size_t i = 0; i < bothValues.size(); ++i) {
    if (outValues[i] == SignalRaster::noDataValue) {
      EXPECT_EQ(bothValues[i], SignalRaster::noDataValue);
      continue;
    }
    ++valued;
    // The 5 W handheld talks in 10 dB below the 50 W repeater it hears.
    EXPECT_NEAR(outValues[i] - inValues[i], 10.0, 1e-3);
    EXPECT_EQ(bothValues[i], inValues[i]);
  }
  EXPECT_GT(valued, 1000u);
  EXPECT_STREQ(three->GetMetadataItem("STATION"), "handheld");

  const std::filesystem::path kmz = folder / "in.kmz";
  const CliRun written =
      runCli(run({"--format", "kmz", "--output", kmz.string(), "--direction", "in"}), factory.environment());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const std::string document = readArchived("/vsizip/" + kmz.string() + "/doc.kml");
  EXPECT_NE(document.find("Signal map: Talk-in level (dBm)"), std::string::npos);
}

TEST_F(SignalMapFile, CellSizeSetsTheGridAndLineOfSightIsInPercent) {
  const std::filesystem::path file = folder / "clearance.tif";
  const CliRun written = runCli(run({"--model", "simpleLineOfSight", "--format", "geotiff", "--cell-size-m", "1000",
                                     "-o", file.string()}),
                                factory.environment());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  const SignalRasterLayout layout = SignalResampler::plan(site, radiusMeters, 1000.0);
  EXPECT_EQ(dataset->GetRasterXSize(), layout.columnCount);
  EXPECT_EQ(dataset->GetRasterYSize(), layout.rowCount);
  EXPECT_STREQ(dataset->GetMetadataItem("CELL_SIZE_M"), "1000");
  EXPECT_STREQ(dataset->GetMetadataItem("UNIT"), "%");
  EXPECT_STREQ(dataset->GetRasterBand(1)->GetDescription(), "Talk-out Fresnel clearance (%)");
}

TEST_F(SignalMapFile, KMZHoldsPngOverlaysWhoseBoxesCoverTheCircle) {
  const std::filesystem::path file = folder / "signal.kmz";
  const CliRun written = runCli(run({"--format", "kmz", "--output", file.string()}), factory.environment());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const std::string archive = "/vsizip/" + file.string();
  const std::vector<std::string> entries = archiveEntries(archive);
  ASSERT_NE(std::find(entries.begin(), entries.end(), "doc.kml"), entries.end());
  const std::vector<GroundOverlay> overlays = overlaysIn(archive, entries);
  ASSERT_FALSE(overlays.empty());
  int deepest = 0;
  for (const GroundOverlay& overlay : overlays) {
    EXPECT_EQ(readArchived(archive + "/" + overlay.image).substr(0, 8), "\x89PNG\r\n\x1a\n") << overlay.image;
    deepest = std::max(deepest, overlay.level);
  }
  for (int level = 0; level <= deepest; ++level) {
    for (int degrees = 0; degrees < 360; degrees += 5) {
      const GeoCoordinate rim = GeoMath::destination(site, degrees, radiusMeters);
      EXPECT_TRUE(std::any_of(overlays.begin(), overlays.end(),
                              [&](const GroundOverlay& o) { return o.level == level && o.box.contains(rim); }))
          << "level " << level << ", bearing " << degrees;
    }
  }
  // The legend goes with it, in the document's description.
  EXPECT_NE(readArchived(archive + "/doc.kml").find("Excellent"), std::string::npos);
}

struct Refusal {
  const char* name;
  std::vector<std::string> tail;
  const char* message;
};

class SignalMapRefusal : public ::testing::TestWithParam<Refusal> {};

// Refused before the terrain is asked for anything, with nothing written.
TEST_P(SignalMapRefusal, ComesBeforeTheRun) {
  const Refusal& c = GetParam();
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>());
  std::vector<std::string> arguments = run(c.tail);
  for (std::string& argument : arguments) {
    if (argument == "OUT") argument = (folder / "map.tif").string();
  }
  const CliRun refused = runCli(arguments, factory.environment());
  EXPECT_EQ(refused.exitCode, cli::exitUsage);
  EXPECT_EQ(refused.err, "vantorel-cli: " + std::string(c.message) + "\n");
  EXPECT_TRUE(factory.requests.empty());
  EXPECT_TRUE(folder.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalMapRefusal,
    ::testing::Values(
        Refusal{"below_a_metre", {"--format", "geotiff", "--cell-size-m", "0.5", "-o", "OUT"},
                "option --cell-size-m: 0.5 is not from 1 to 30000 m (the radius)"},
        Refusal{"above_the_radius", {"--format", "kmz", "--cell-size-m", "30001", "-o", "OUT"},
                "option --cell-size-m: 30001 is not from 1 to 30000 m (the radius)"},
        Refusal{"without_a_file", {"--format", "geotiff"},
                "option --format geotiff needs --output FILE (a file, not standard output)"},
        Refusal{"to_standard_output", {"--format", "kmz", "-o", "-"},
                "option --format kmz needs --output FILE (a file, not standard output)"},
        Refusal{"cell_size_of_the_wedges", {"--format", "geojson", "--cell-size-m", "100"},
                "option --cell-size-m needs --format geotiff or kmz"},
        Refusal{"layer_without_a_picture", {"--layer", "signal"}, "option --layer needs --format png"},
        Refusal{"unknown_layer", {"--format", "png", "--layer", "heat", "-o", "OUT"},
                "option --layer: \"heat\" is not bands or signal"}),
    [](const auto& info) { return std::string(info.param.name); });

// Near the pole the resampler's own refusal, again before the run.
TEST(SignalMapNearThePole, IsRefusedWithTheResamplersWords) {
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>());
  const CliRun refused = runCli({"coverage", "--lat", "84.9", "--lon", "10", "--radius-km", "40", "--format",
                                 "geotiff", "-o", (folder / "pole.tif").string()},
                                factory.environment());
  EXPECT_EQ(refused.exitCode, cli::exitUsage);
  EXPECT_NE(refused.err.find("85"), std::string::npos) << refused.err;
  EXPECT_TRUE(factory.requests.empty());
}

}  // namespace
}  // namespace vantorel::testing
