// vantorel-cli against a tile server on 127.0.0.1 serving one synthetic 3″ tile,
// with the real provider, the real libcurl client and a cache in a temporary folder:
// every output format, a server failure, a tile the server lacks, data gaps, a cache
// file that is no tile, and a run from tiles already on disk with no server at all.

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/SRTMElevationSource.h"
#include "core/elevation/ElevationTile.h"
#include "core/engine/itm/LongleyRiceSettings.h"
#include "platform/http/CurlHttpClient.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#if VANTOREL_CLI_PICTURES
#include <cmath>

#include <QImage>

#include "tests/support/PngTile.h"
#include "render/map/CoverageMapModel.h"
#include "render/map/MapProjection.h"
#include "render/map/MapTileModel.h"
#endif

namespace vantorel::testing {
namespace {

// Tile N34W118 covers latitudes 34…35 and longitudes −118…−117; a 5 km fan around
// (34.5, −117.5) stays inside it.
constexpr const char* tilePath = "/skadi/N34/N34W118.hgt.gz";
constexpr int tileSide = 1201;  // the smaller of the two SRTM sizes

std::vector<std::uint8_t> tileBytes() {
  // A ridge rising to the east, so the bands do not all reach the same distance.
  static const std::vector<std::uint8_t> bytes =
      makeHgtBytes(tileSide, [](int, int column) { return static_cast<std::int16_t>(100 + column / 3); });
  return bytes;
}

class CoverageEndToEnd : public ::testing::Test {
 protected:
  LocalHttpServer server;
  TemporaryFolder cache;
  TemporaryFolder outputFolder;

  cli::CommandEnvironment environment() const {
    cli::CommandEnvironment environment;
    // A client of its own per run: it closes its kept-alive connections when the run
    // ends, so the test server can stop at once.
    environment.makeElevationSource = [](const ElevationSourceOptions& options) {
      return makeSRTMElevationSource(options, std::make_shared<CurlHttpClient>());
    };
    environment.defaultTileServerURL = "http://127.0.0.1:9/never-used/";
    return environment;
  }

  std::vector<std::string> arguments(const std::string& format, const std::string& output) const {
    return {"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "5", "--antenna-height-ft", "50",
            "--bearings", "8", "--samples", "6", "--tile-server", server.baseURL() + "skadi/", "--cache-dir",
            cache.path().string(), "--format", format, "--output", output};
  }
};

TEST_F(CoverageEndToEnd, JSON) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const std::string output = (outputFolder / "coverage.json").string();
  const CliRun run = runCli(arguments("json", output), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");

  const nlohmann::json document = nlohmann::json::parse(readWholeFile(output));
  EXPECT_EQ(document.at("siteParameters").at("antennaHeightAboveGroundMeters").get<double>(), 50 * 0.3048);
  EXPECT_EQ(document.at("bands").size(), 3u);
  ASSERT_EQ(document.at("bearingSamples").size(), 8u);
  for (const nlohmann::json& sample : document.at("bearingSamples")) {
    EXPECT_EQ(sample.at("bandBoundaries").size(), 3u);
  }
  EXPECT_EQ(server.requestCount(tilePath), 1) << "one download for all lookups";
  EXPECT_EQ(std::filesystem::file_size(cache / "N34W118.hgt"), tileBytes().size()) << "tile kept in the cache folder";
  EXPECT_EQ(outputFolder.entries(), std::vector<std::string>{"coverage.json"});
}

// Three sites whose circles share one tile and, for the eastern two, a second: each
// tile is downloaded once for the whole network, and every site's figures come out.
TEST_F(CoverageEndToEnd, ANetworkFetchesEachTileOnceForAllItsSites) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  constexpr const char* eastPath = "/skadi/N34/N34W117.hgt.gz";
  server.respond(eastPath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  writeWholeFile(outputFolder / "sites.csv", "name,lat,lon\nWest,34.5,-117.5\nEast,34.5,-117.02\nNear,34.45,-117.03\n");
  const std::string output = (outputFolder / "network.json").string();
  const CliRun run = runCli({"network", "--sites", (outputFolder / "sites.csv").string(), "--radius-km", "5",
                             "--bearings", "8", "--samples", "6", "--tile-server", server.baseURL() + "skadi/",
                             "--cache-dir", cache.path().string(), "--output", output},
                            environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(server.requestCount(tilePath), 1);
  EXPECT_EQ(server.requestCount(eastPath), 1);
  const nlohmann::json document = nlohmann::json::parse(readWholeFile(output));
  ASSERT_EQ(document.at("sites").size(), 3u);
  EXPECT_EQ(document.at("sites")[2].at("name"), "Near");
}

TEST_F(CoverageEndToEnd, GeoJSON) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const std::string output = (outputFolder / "coverage.geojson").string();
  const CliRun run = runCli(arguments("geojson", output), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json collection = nlohmann::json::parse(readWholeFile(output));
  EXPECT_EQ(collection.at("type"), "FeatureCollection");
  const nlohmann::json& features = collection.at("features");
  ASSERT_GE(features.size(), 2u);
  // The band areas first, then the wedges of the farthest reach, then the site.
  EXPECT_EQ(features.front().at("geometry").at("type"), "MultiPolygon");
  EXPECT_EQ(features.front().at("properties").at("kind"), "area");
  EXPECT_EQ(features.at(features.size() - 2).at("geometry").at("type"), "Polygon");
  EXPECT_EQ(features.at(features.size() - 2).at("properties").at("kind"), "reach");
  EXPECT_EQ(features.back().at("geometry").at("coordinates"), nlohmann::json({-117.5, 34.5}));
}

TEST_F(CoverageEndToEnd, KML) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const std::string output = (outputFolder / "coverage.kml").string();
  const CliRun run = runCli(arguments("kml", output), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string kml = readWholeFile(output);
  EXPECT_EQ(kml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">", 0),
            0u);
  EXPECT_NE(kml.find("<Polygon>"), std::string::npos);
  EXPECT_NE(kml.find("<Point><coordinates>-117.5,34.5,0</coordinates></Point>"), std::string::npos);
  EXPECT_EQ(kml.substr(kml.size() - 7), "</kml>\n");
}

TEST_F(CoverageEndToEnd, CSV) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const std::string output = (outputFolder / "coverage.csv").string();
  const CliRun run = runCli(arguments("csv", output), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream csv(readWholeFile(output));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 8u * 3u);
  EXPECT_EQ(lines[0], "bearingDegrees,bandId,reachMeters,direction,station");
  EXPECT_EQ(lines[1].rfind("0,diff.marginal,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[4].rfind("45,diff.marginal,", 0), 0u) << lines[4];
}

// The Longley-Rice model over the same tile: its bands, its settings as given, and the
// same figures again from the tile the first run left in the cache.
TEST_F(CoverageEndToEnd, LongleyRiceRun) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const std::string output = (outputFolder / "coverage.json").string();
  std::vector<std::string> itm = arguments("json", output);
  itm.insert(itm.end(), {"--model", "longleyRice", "--climate", "desert", "--ground", "poor", "--time-percent", "90"});
  const CliRun run = runCli(itm, environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const nlohmann::json document = nlohmann::json::parse(readWholeFile(output));
  EXPECT_EQ(document.at("siteParameters").at("propagationModel"), "longleyRice");
  LongleyRiceSettings expected;
  expected.climate = RadioClimate::desert;
  expected.ground = groundConstants(GroundPreset::poor);
  expected.percentages = TimeLocationSituation{90.0, 50.0, 50.0};
  EXPECT_EQ(document.at("longleyRice").get<LongleyRiceSettings>(), expected);
  ASSERT_EQ(document.at("bands").size(), 3u);
  EXPECT_EQ(document.at("bands").at(0).at("id"), "itm.marginal");
  EXPECT_EQ(document.at("bands").at(2).at("id"), "itm.excellent");
  ASSERT_EQ(document.at("bearingSamples").size(), 8u);
  double farthest = 0.0;
  for (const nlohmann::json& sample : document.at("bearingSamples")) {
    ASSERT_EQ(sample.at("bandBoundaries").size(), 3u);
    farthest = std::max(farthest, sample.at("bandBoundaries").at("itm.marginal").get<double>());
  }
  EXPECT_GT(farthest, 0.0) << "a 50 W repeater is heard somewhere within 5 km";
  EXPECT_EQ(server.requestCount(tilePath), 1);

  std::vector<std::string> again = itm;
  again[std::find(again.begin(), again.end(), "--tile-server") - again.begin() + 1] = "http://127.0.0.1:9/skadi/";
  again[std::find(again.begin(), again.end(), "--output") - again.begin() + 1] = "-";
  const CliRun cached = runCli(again, environment());
  ASSERT_EQ(cached.exitCode, 0) << cached.err;
  EXPECT_EQ(cached.out, readWholeFile(output));
  EXPECT_EQ(server.requestCount(tilePath), 1);
}

TEST_F(CoverageEndToEnd, ServerErrorFailsTheRunAndLeavesNoFile) {
  server.respond(tilePath, ScriptedResponse(500, "broken"));
  const std::string output = (outputFolder / "coverage.json").string();
  const CliRun run = runCli(arguments("json", output), environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Coverage calculation failed: Elevation server returned HTTP 500; tile N34W118 (put "
                     "N34W118.hgt into " + cache.path().string() + " to work offline)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(outputFolder.entries().empty());
  EXPECT_FALSE(std::filesystem::exists(cache / "N34W118.hgt"));
}

// Near the pole every cell lies beyond SRTM's survey: not one request, and the note
// stays short.
TEST_F(CoverageEndToEnd, NoTileIsAskedForBeyondTheSurvey) {
  std::vector<std::string> polar = arguments("csv", "-");
  polar[std::find(polar.begin(), polar.end(), "--lat") - polar.begin() + 1] = "89.9";
  polar[std::find(polar.begin(), polar.end(), "--radius-km") - polar.begin() + 1] = "40.2336";
  const CliRun run = runCli(polar, environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(server.totalRequestCount(), 0);
  EXPECT_EQ(run.err,
            "vantorel-cli: note: the tile server has no elevation data for N89E000, N89E001, N89E002, N89E003, "
            "N89E004, N89E005, N89E006, N89E007, N89E008, N89E009, N89E010, N89E011, N89E012, N89E013, "
            "N89E014, N89E015, N89E016, N89E017, N89E018, N89E019 and 340 more; those areas were read as sea "
            "level (0 m).\n");
}

// Offline with only some of the circle's tiles at hand: the message names the
// others and the folder they go into.
TEST_F(CoverageEndToEnd, OfflineTheMessageNamesTheMissingTilesAndTheFolder) {
  writeWholeFile(cache / "N34W118.hgt", asString(tileBytes()));
  std::vector<std::string> offline = {"coverage", "--lat", "34.99", "--lon", "-117.01", "--radius-km", "5",
                                      "--bearings", "8", "--samples", "6", "--tile-server",
                                      "http://127.0.0.1:9/skadi/", "--cache-dir", cache.path().string()};
  const CliRun run = runCli(offline, environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const std::string start = "vantorel-cli: Coverage calculation failed: Network error fetching elevation tile: ";
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  const std::string end = "; tiles N34W117, N35W118, N35W117 (put N34W117.hgt, N35W118.hgt and N35W117.hgt into " +
                          cache.path().string() + " to work offline)\n";
  ASSERT_GE(run.err.size(), end.size());
  EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
}

// A path profile offline names the tiles under its path that are not at hand, and
// only those: the path runs east from N34W118 into N34W117, not north.
TEST_F(CoverageEndToEnd, OfflineAPathProfileNamesTheTilesUnderItsPath) {
  writeWholeFile(cache / "N34W118.hgt", asString(tileBytes()));
  const std::vector<std::string> offline = {"profile", "--lat", "34.99", "--lon", "-117.01", "--to-lat", "34.99",
                                            "--to-lon", "-116.99", "--radius-km", "5", "--tile-server",
                                            "http://127.0.0.1:9/skadi/", "--cache-dir", cache.path().string()};
  const CliRun run = runCli(offline, environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const std::string start = "vantorel-cli: Path profile failed: Network error fetching elevation tile: ";
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  const std::string end = "; tile N34W117 (put N34W117.hgt into " + cache.path().string() + " to work offline)\n";
  ASSERT_GE(run.err.size(), end.size());
  EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
}

TEST_F(CoverageEndToEnd, TileTheServerLacksIsNamedAndReadAsSeaLevel) {
  // No script for the tile: the server answers 404.
  const std::string output = (outputFolder / "coverage.json").string();
  const CliRun run = runCli(arguments("json", output), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "vantorel-cli: note: the tile server has no elevation data for N34W118; those areas were read as sea "
            "level (0 m).\n");
  EXPECT_EQ(nlohmann::json::parse(readWholeFile(output)).at("bearingSamples").size(), 8u);
}

TEST_F(CoverageEndToEnd, TilesAlreadyInTheCacheFolderNeedNoServer) {
  writeWholeFile(cache / "N34W118.hgt", asString(tileBytes()));
  std::vector<std::string> offline = arguments("csv", "-");
  // A port where nothing listens: any request would fail the run.
  offline[std::find(offline.begin(), offline.end(), "--tile-server") - offline.begin() + 1] =
      "http://127.0.0.1:9/skadi/";
  const CliRun run = runCli(offline, environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("bearingDegrees,bandId,reachMeters,direction,station\n", 0), 0u);
  EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(CoverageEndToEnd, SamplesInDataGapsAreNoted) {
  const auto voids = makeUniformHgtBytes(tileSide, ElevationTile::voidSample);
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(voids))));
  const CliRun run = runCli(arguments("csv", "-"), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "vantorel-cli: note: 100 % of the terrain samples fell in data gaps of N34W118 and were read as 0 m.\n");
}

TEST_F(CoverageEndToEnd, ACacheFileThatIsNoTileIsNamedAndTheTileDownloadedAgain) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  writeWholeFile(cache / "N34W118.hgt", "");
  const CliRun run = runCli(arguments("csv", "-"), environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string start = "vantorel-cli: note: the cache file " + (cache / "N34W118.hgt").string() +
                            " was no usable tile (it is empty); it was moved to N34W118.hgt.bad-";
  EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
  EXPECT_TRUE(run.err.ends_with(" and the tile downloaded again.\n")) << run.err;
  EXPECT_EQ(server.requestCount(tilePath), 1);
  EXPECT_EQ(std::filesystem::file_size(cache / "N34W118.hgt"), tileBytes().size());
}

// The built program itself, through a pipe: main() wires the same run, and with
// standard error not a terminal it draws no progress bar.
TEST_F(CoverageEndToEnd, ProgramWritesJSONToStandardOutput) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const std::string command = std::string(VANTOREL_CLI_PATH) + " coverage --lat 34.5 --lon -117.5 --radius-mi 3" +
                              " --bearings 4 --samples 5 --tile-server " + server.baseURL() + "skadi/" +
                              " --cache-dir '" + cache.path().string() + "' 2>'" +
                              (outputFolder / "stderr.txt").string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readWholeFile(outputFolder / "stderr.txt");
  EXPECT_EQ(readWholeFile(outputFolder / "stderr.txt"), "");
  const nlohmann::json document = nlohmann::json::parse(out);
  EXPECT_EQ(document.at("siteParameters").at("maxAnalysisRangeKm").get<double>(), 3 * 1.609344);
  EXPECT_EQ(document.at("bearingSamples").size(), 4u);
}

#if VANTOREL_CLI_PICTURES
// The built program paints a picture with no display and no Qt platform chosen: it
// starts Qt on the offscreen platform itself. The base map comes from the test
// server and is kept in the per-user cache, here a temporary folder.
TEST_F(CoverageEndToEnd, ProgramPaintsAPictureWithoutADisplay) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const QColor tileColour(200, 220, 180);
  const QSize size(320, 240);
  CoverageResult framed;
  framed.siteParameters.location = GeoCoordinate(34.5, -117.5);
  framed.siteParameters.maxAnalysisRangeKm = 5.0;
  const MapProjection projection(CoverageMapModel::regionFramingResult(framed), QSizeF(size));
  const int zoom = projection.tileZoom(MapTileModel::Settings().maximumZoom, 1.0);
  const QRectF visible = projection.visibleWorldRect();
  std::vector<std::string> tilePaths;
  for (int y = static_cast<int>(std::floor(visible.top() * (1 << zoom))); y <= static_cast<int>(std::floor(visible.bottom() * (1 << zoom))); ++y) {
    for (int x = static_cast<int>(std::floor(visible.left() * (1 << zoom))); x <= static_cast<int>(std::floor(visible.right() * (1 << zoom))); ++x) {
      tilePaths.push_back("/base/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
      server.respond(tilePaths.back(), ScriptedResponse(200, pngTile(tileColour)));
    }
  }
  TemporaryFolder userCache;
  const std::filesystem::path output = outputFolder / "map.png";
  // A platform named by the session (here one that needs a display) must not stop
  // the tool: a picture needs no display.
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_CACHE_HOME='" +
                        userCache.path().string() + "' " + VANTOREL_CLI_PATH;
  for (const std::string& argument : arguments("png", output.string())) command += " '" + argument + "'";
  command += " --width 320 --height 240 --base-map '" + server.baseURL() + "base/{z}/{x}/{y}.png' 2>'" +
             (outputFolder / "stderr.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << readWholeFile(outputFolder / "stderr.txt");

  const std::string bytes = readWholeFile(output);
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG"));
  EXPECT_EQ(image.size(), size);
  for (const std::string& path : tilePaths) {
    EXPECT_EQ(server.requestCount(path), 1) << path;
  }
  EXPECT_EQ(image.pixelColor(1, 1), tileColour);
  // The attribution box: white at 190/255 over the tile.
  const QColor credit = image.pixelColor(size.width() - 2, size.height() - 2);
  EXPECT_NEAR(credit.red(), (tileColour.red() * 65 + 255 * 190) / 255, 2);
  EXPECT_NEAR(credit.blue(), (tileColour.blue() * 65 + 255 * 190) / 255, 2);
  // Another server's tiles are cached in a folder of their own (named after it),
  // never among the window's base-map tiles.
  const std::filesystem::path mapTiles = userCache / "Vantorel/MapTiles";
  ASSERT_TRUE(std::filesystem::is_directory(mapTiles));
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(mapTiles)) entries.push_back(entry.path().filename().string());
  const std::string base = server.baseURL();  // "http://127.0.0.1:<port>/"
  const std::string port = base.substr(base.rfind(':') + 1, base.size() - base.rfind(':') - 2);
  EXPECT_EQ(entries, std::vector<std::string>{"127.0.0.1_" + port});
  EXPECT_FALSE(std::filesystem::is_empty(mapTiles / entries[0]));
}

// Qt comes with the painter's module: a run that paints nothing does not load it.
TEST_F(CoverageEndToEnd, ProgramLoadsQtOnlyToPaintAPicture) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  TemporaryFolder userCache;
  const auto librariesLoadedBy = [&](const std::string& format, const std::string& output) {
    std::string command =
        "env LD_DEBUG=libs XDG_CACHE_HOME='" + userCache.path().string() + "' " + std::string(VANTOREL_CLI_PATH);
    for (const std::string& argument : arguments(format, output)) command += " '" + argument + "'";
    command += std::string(format == "png" ? " --base-map none" : "") + " >/dev/null 2>'" +
               (outputFolder / "loader.txt").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return readWholeFile(outputFolder / "loader.txt");
  };
  EXPECT_EQ(librariesLoadedBy("json", "-").find("libQt6"), std::string::npos);
  const std::string painting = librariesLoadedBy("png", (outputFolder / "map.png").string());
  EXPECT_NE(painting.find("vantorel-cli-picture.so"), std::string::npos);
  EXPECT_NE(painting.find("libQt6Gui.so"), std::string::npos);
}
#endif

// GDAL comes with its module: a run that writes no raster does not load it, nor the
// libraries GDAL brings; a GeoTIFF loads both.
TEST_F(CoverageEndToEnd, ProgramLoadsGdalOnlyForARaster) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const auto librariesLoadedBy = [&](const std::string& format, const std::string& output) {
    std::string command = "env LD_DEBUG=libs " + std::string(VANTOREL_CLI_PATH);
    for (const std::string& argument : arguments(format, output)) command += " '" + argument + "'";
    command += " >/dev/null 2>'" + (outputFolder / "loader.txt").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return readWholeFile(outputFolder / "loader.txt");
  };
  for (const char* format : {"json", "csv"}) {
    const std::string loaded = librariesLoadedBy(format, "-");
    EXPECT_EQ(loaded.find("libgdal"), std::string::npos) << format;
    EXPECT_EQ(loaded.find("vantorel-gdal.so"), std::string::npos) << format;
  }
  const std::string raster = librariesLoadedBy("geotiff", (outputFolder / "map.tif").string());
  EXPECT_NE(raster.find("vantorel-gdal.so"), std::string::npos);
  EXPECT_NE(raster.find("libgdal.so"), std::string::npos);
}

// libcurl comes with the HTTP module: a run whose tiles are all in the cache loads
// neither; a run that downloads loads both.
TEST_F(CoverageEndToEnd, ProgramLoadsCurlOnlyToDownload) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  const auto librariesLoaded = [&] {
    std::string command = "env LD_DEBUG=libs " + std::string(VANTOREL_CLI_PATH);
    for (const std::string& argument : arguments("json", "-")) command += " '" + argument + "'";
    command += " >/dev/null 2>'" + (outputFolder / "loader.txt").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return readWholeFile(outputFolder / "loader.txt");
  };
  const std::string downloading = librariesLoaded();
  EXPECT_NE(downloading.find("vantorel-http.so"), std::string::npos);
  EXPECT_NE(downloading.find("libcurl"), std::string::npos);
  ASSERT_EQ(server.requestCount(tilePath), 1);
  const std::string cached = librariesLoaded();
  EXPECT_EQ(server.requestCount(tilePath), 1) << "the tile came from the cache";
  EXPECT_EQ(cached.find("vantorel-http.so"), std::string::npos);
  EXPECT_EQ(cached.find("libcurl"), std::string::npos);
}

// The program copied outside the build tree, where it looks for its modules in the
// installation's places only, and none is there.
class ProgramWithoutItsModules : public CoverageEndToEnd {
 protected:
  void SetUp() override {
    for (const char* module : {VANTOREL_GDAL_MODULE_INSTALLED, VANTOREL_HTTP_MODULE_INSTALLED}) {
      if (std::filesystem::exists(module)) {
        GTEST_SKIP() << "a module is installed at " << module;
      }
    }
    std::filesystem::create_directories(installed.path() / "bin");
    std::filesystem::copy_file(VANTOREL_CLI_PATH, program);
  }

  // The program's exit status; its standard error in stderr.txt.
  int run(const std::string& format, const std::string& output) const {
    std::string command = program.string();
    for (const std::string& argument : arguments(format, output)) command += " '" + argument + "'";
    command += " >/dev/null 2>'" + (outputFolder / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << format;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TemporaryFolder installed;
  const std::filesystem::path program = installed.path() / "bin" / "vantorel-cli";
};

// Without the HTTP module a tile to download fails as a network error naming where
// the module was looked for; the tile once in the cache, the run needs no module.
TEST_F(ProgramWithoutItsModules, SaysSoForADownloadAndRunsFromTheCache) {
  server.respond(tilePath, ScriptedResponse(200, asString(gzipCompress(tileBytes()))));
  EXPECT_EQ(run("json", "-"), 1);
  const std::string message = readWholeFile(outputFolder / "stderr.txt");
  EXPECT_NE(message.find("Network error fetching elevation tile: the HTTP module is missing (looked for " +
                         (installed.path() / "bin").string()),
            std::string::npos)
      << message;
  EXPECT_EQ(server.requestCount(tilePath), 0);
  writeWholeFile(cache / "N34W118.hgt", asString(tileBytes()));
  EXPECT_EQ(run("json", "-"), 0) << readWholeFile(outputFolder / "stderr.txt");
}

// A program installed without its GDAL module still runs what needs no GDAL, and a
// run that needs it ends with a message naming where the module was looked for,
// never with the process aborted.
TEST_F(ProgramWithoutItsModules, SaysSoForARasterAndRunsTheRest) {
  // From the cache: the HTTP module is missing too.
  writeWholeFile(cache / "N34W118.hgt", asString(tileBytes()));
  EXPECT_EQ(run("json", "-"), 0);
  for (const char* format : {"geojson", "kml", "geotiff"}) {
    EXPECT_EQ(run(format, (outputFolder / (std::string("map.") + format)).string()), 1) << format;
    const std::string message = readWholeFile(outputFolder / "stderr.txt");
    EXPECT_NE(message.find("the GDAL module is missing (looked for " + (installed.path() / "bin").string()),
              std::string::npos)
        << message;
    EXPECT_FALSE(std::filesystem::exists(outputFolder / (std::string("map.") + format))) << format;
  }
}

// Under a file-size limit the write fails as any other failed write does: a message,
// status 1, the old file kept and no temporary file left. Before, SIGXFSZ ended the
// program with its temporary file beside the output.
TEST(ProgramUnderAFileSizeLimit, FailsTheWriteCleanly) {
  TemporaryFolder folder;
  writeWholeFile(folder / "terrain.txt", "2 100 5 6 7\n");
  writeWholeFile(folder / "loss.json", "the previous result\n");
  const std::string command = "ulimit -f 0; exec " + std::string(VANTOREL_CLI_PATH) + " path-loss --terrain '" +
                              (folder / "terrain.txt").string() +
                              "' --tx-height-m 10 --rx-height-m 2 --frequency-mhz 146 -o '" +
                              (folder / "loss.json").string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string err;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) err.append(buffer, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err, "vantorel-cli: Couldn't write " + (folder / "loss.json").string() + ": File too large\n");
  EXPECT_EQ(readWholeFile(folder / "loss.json"), "the previous result\n");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"loss.json", "terrain.txt"}));
}

TEST_F(CoverageEndToEnd, ProgramExitCodesForHelpAndBadUsage) {
  const std::string program = VANTOREL_CLI_PATH;
  const auto exitCodeOf = [](const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(exitCodeOf(program + " --help"), 0);
  EXPECT_EQ(exitCodeOf(program + " coverage --lat 1"), 2);
  EXPECT_EQ(exitCodeOf(program + " coverage --lat 91 --lon 0"), 2);
}

}  // namespace
}  // namespace vantorel::testing
