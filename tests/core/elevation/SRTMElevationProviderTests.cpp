#include "core/elevation/SRTMElevationProvider.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/elevation/ElevationError.h"
#include "core/elevation/ElevationTile.h"
#include "core/engine/CoverageCalculator.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Files.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpModule.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/platform/support/FileSizeLimit.h"
#include "tests/support/FolderContents.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using testing::LocalHttpServer;
using testing::ScriptedResponse;
using testing::FileSizeLimit;
using testing::TemporaryDirectory;
using testing::namesIn;

// ---------------------------------------------------------------- names and addresses

const GeoCoordinate losAngelesForNames{34.2, -117.8};

// Records URLs and answers 404, for tests that need no server.
class RecordingClient : public HttpClient {
 public:
  HttpResponse get(const std::string& url) override {
    std::lock_guard lock(mutex);
    urls.push_back(url);
    return HttpResponse{404, {}};
  }
  std::mutex mutex;
  std::vector<std::string> urls;
};

// Any server the build was configured with (VANTOREL_TILE_SERVER_URL, a mirror say)
// is the provider's default; the project's own server is held to its form.
TEST(SRTMElevationProviderURL, DefaultsToTheBuildsTileServer) {
  TemporaryDirectory cache;
  SRTMElevationProvider provider(cache.path(), std::make_shared<RecordingClient>());
  const std::string base = SRTMElevationProvider::defaultTileServerURL();
  EXPECT_EQ(base, VANTOREL_TEST_CONFIGURED_TILE_SERVER_URL);
  if (base == VANTOREL_TEST_PROJECT_TILE_SERVER_URL) {
    EXPECT_TRUE(base.ends_with("/elevation-tiles-prod/skadi/")) << base;
    EXPECT_TRUE(base.starts_with("https://")) << base;
  }
  EXPECT_EQ(provider.remoteURL({34, -118}), base + "N34/N34W118.hgt.gz");
  EXPECT_EQ(provider.remoteURL({-1, 0}), base + "S01/S01E000.hgt.gz");
}

TEST(SRTMElevationProviderURL, AsksTheConfiguredServerForTheTileOfTheCoordinate) {
  TemporaryDirectory cache;
  auto client = std::make_shared<RecordingClient>();
  SRTMElevationProvider provider(cache.path(), client, {.tileServerURL = "https://tiles.test/skadi/"});
  EXPECT_EQ(provider.elevationMeters({-0.5, 0.5}), 0.0);
  EXPECT_EQ(client->urls, std::vector<std::string>{"https://tiles.test/skadi/S01/S01E000.hgt.gz"});
}

// An answer that carries no HTTP status.
class NotHttpClient : public HttpClient {
 public:
  HttpResponse get(const std::string&) override { return HttpResponse{std::nullopt, {0x1F, 0x8B}}; }
};

TEST(SRTMElevationProviderURL, AnAnswerThatIsNotHttpIsANetworkError) {
  TemporaryDirectory cache;
  SRTMElevationProvider provider(cache.path(), std::make_shared<NotHttpClient>());
  try {
    provider.elevationMeters(losAngelesForNames);
    FAIL() << "the lookup succeeded";
  } catch (const ElevationError& error) {
    EXPECT_EQ(error.kind(), ElevationError::Kind::network);
    EXPECT_EQ(error.errorDescription(), "Network error fetching elevation tile: bad server response");
  }
}

// Without the HTTP module a tile that is not in the cache fails as any download the
// transport could not make, saying why.
TEST(SRTMElevationProviderModule, AMissingHttpModuleIsANetworkErrorNamingTheFilesTried) {
  TemporaryDirectory cache;
  const fs::path missing = cache.path() / "no-module" / httpmodule::fileName;
  SRTMElevationProvider provider(cache.path(), httpmodule::makeLoadingClient({missing}));
  try {
    provider.elevationMeters(losAngelesForNames);
    FAIL() << "the lookup succeeded";
  } catch (const ElevationError& error) {
    EXPECT_EQ(error.kind(), ElevationError::Kind::network);
    EXPECT_EQ(error.errorDescription(), "Network error fetching elevation tile: the HTTP module is missing (looked for " +
                                            missing.string() + ")");
  }
}

// ---------------------------------------------------------------- cache folder

class EnvironmentOverride {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvironmentOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SRTMElevationProviderCacheFolder, DefaultsToTheUsersCachesAndCreatesIt) {
  TemporaryDirectory xdg;
  EnvironmentOverride environment;
  environment.set("XDG_CACHE_HOME", xdg.path().c_str());
  SRTMElevationProvider provider(std::nullopt, std::make_shared<RecordingClient>());
  EXPECT_EQ(provider.cacheDirectory(), xdg.path() / "Vantorel" / "ElevationCache");
  EXPECT_TRUE(fs::is_directory(xdg.path() / "Vantorel" / "ElevationCache"));
}

TEST(SRTMElevationProviderCacheFolder, FallsBackToHomeThenTheTemporaryFolder) {
  EnvironmentOverride environment;
  environment.set("XDG_CACHE_HOME", nullptr);
  environment.set("HOME", "/home/ann");
  EXPECT_EQ(SRTMElevationProvider::defaultCacheDirectory(), fs::path("/home/ann/.cache/Vantorel/ElevationCache"));
  environment.set("HOME", nullptr);
  EXPECT_EQ(SRTMElevationProvider::defaultCacheDirectory(),
            files::temporaryDirectory() / "Vantorel" / "ElevationCache");
}

TEST(SRTMElevationProviderCacheFolder, UsesAGivenFolderAsIs) {
  TemporaryDirectory cache;
  const fs::path folder = cache.path() / "tiles";
  SRTMElevationProvider provider(folder, std::make_shared<RecordingClient>());
  EXPECT_EQ(provider.cacheDirectory(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
}

// ---------------------------------------------------------------- against a tile server

constexpr int tileSide = 1201;  // the smaller of the two SRTM sizes
const std::string losAngelesPath = "/N34/N34W118.hgt.gz";
const GeoCoordinate losAngeles{34.2, -117.8};

std::string gzipTile(std::int16_t height, int side = tileSide) {
  return testing::asString(testing::gzipCompress(testing::makeUniformHgtBytes(side, height)));
}

class SRTMElevationProviderServer : public ::testing::Test {
 protected:
  TemporaryDirectory cache;
  LocalHttpServer server;

  static CurlHttpClient::Options clientOptions() {
    CurlHttpClient::Options options;
    options.connectTimeout = std::chrono::seconds(5);
    options.idleTimeout = std::chrono::seconds(1);
    return options;
  }

  std::unique_ptr<SRTMElevationProvider> makeProvider(std::uint64_t memoryLimitBytes = std::uint64_t{2} << 30,
                                                      tasks::CancellationToken cancellation = {}) {
    return std::make_unique<SRTMElevationProvider>(
        cache.path(), std::make_shared<CurlHttpClient>(clientOptions()),
        SRTMElevationProvider::Settings{.tileServerURL = server.baseURL(),
                                        .memoryCacheLimitBytes = memoryLimitBytes,
                                        .cancellation = std::move(cancellation)});
  }

  fs::path cacheFile(const std::string& key) const { return cache.path() / (key + ".hgt"); }

  static ElevationError failureOf(SRTMElevationProvider& provider, const GeoCoordinate& coordinate) {
    try {
      provider.elevationMeters(coordinate);
    } catch (const ElevationError& error) {
      return error;
    }
    ADD_FAILURE() << "the lookup did not fail";
    return ElevationError::decompressionFailed();
  }
};

TEST_F(SRTMElevationProviderServer, DownloadsDecodesCachesAndThenAnswersFromMemory) {
  server.respond(losAngelesPath, {200, gzipTile(432)});
  auto provider = makeProvider();
  EXPECT_EQ(provider->elevationMeters(losAngeles), 432.0);
  EXPECT_EQ(provider->elevationMeters({34.9, -117.1}), 432.0);
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
  const memory::PageBuffer cached = files::readWholeFile(cacheFile("N34W118"));
  EXPECT_EQ(std::vector<std::uint8_t>(cached.begin(), cached.end()), testing::makeUniformHgtBytes(tileSide, 432));
  EXPECT_EQ(namesIn(cache.path()), std::vector<std::string>{"N34W118.hgt"});
  EXPECT_TRUE(provider->missingTileKeys().empty());
}

TEST_F(SRTMElevationProviderServer, AMissingTileIsSeaLevelAndAskedForOnce) {
  auto provider = makeProvider();  // unscripted paths answer 404
  EXPECT_EQ(provider->elevationMeters(losAngeles), 0.0);
  EXPECT_EQ(provider->elevationMeters({34.7, -117.3}), 0.0);
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
  EXPECT_EQ(provider->missingTileKeys(), std::vector<std::string>{"N34W118"});
  EXPECT_TRUE(namesIn(cache.path()).empty());
}

// SRTM surveyed 56° S to 60° N: beyond, no server has a tile, so none is asked for;
// a tile the user put into the cache folder is still used.
TEST_F(SRTMElevationProviderServer, CellsBeyondTheSurveyAreSeaLevelWithoutARequest) {
  auto provider = makeProvider();
  EXPECT_EQ(provider->elevationMeters({89.9, 10.2}), 0.0);
  EXPECT_EQ(provider->elevationMeters({-70.2, 10.2}), 0.0);
  EXPECT_EQ(server.totalRequestCount(), 0);
  EXPECT_EQ(provider->missingTileKeys(), (std::vector<std::string>{"N89E010", "S71E010"}));

  std::ofstream(cacheFile("N61W150"), std::ios::binary)
      << testing::asString(testing::makeUniformHgtBytes(tileSide, 250));
  EXPECT_EQ(provider->elevationMeters({61.5, -149.5}), 250.0);
  EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(SRTMElevationProviderServer, TellsWhatItHasWithoutFetchingAndMakesSureOnRequest) {
  using Availability = SRTMElevationProvider::TileAvailability;
  server.respond(losAngelesPath, {200, gzipTile(12)});
  std::ofstream(cacheFile("N35W118"), std::ios::binary) << testing::asString(testing::makeUniformHgtBytes(tileSide, 7));
  auto provider = makeProvider();
  EXPECT_EQ(provider->availability({34, -118}), Availability::remote);
  EXPECT_EQ(provider->availability({35, -118}), Availability::inCache);
  EXPECT_EQ(provider->availability({36, -118}), Availability::remote) << "a 404 is known only once asked";
  EXPECT_EQ(provider->availability({70, 0}), Availability::missing);
  EXPECT_EQ(server.totalRequestCount(), 0);

  EXPECT_TRUE(provider->ensureTile({34, -118}, {}));
  EXPECT_FALSE(provider->ensureTile({36, -118}, {}));
  EXPECT_TRUE(provider->ensureTile({35, -118}, {}));
  EXPECT_EQ(provider->availability({34, -118}), Availability::inCache);
  EXPECT_EQ(provider->availability({36, -118}), Availability::missing);
  EXPECT_EQ(provider->elevationMeters(losAngeles), 12.0);
  EXPECT_EQ(server.totalRequestCount(), 2);
}

// The program quits: a download under way ends at once (not after the idle time-out
// of a second) and leaves nothing in the cache folder, and no other starts.
TEST_F(SRTMElevationProviderServer, ItsOwnCancellationAbandonsItsDownloads) {
  server.respond(losAngelesPath, {200, gzipTile(5), ScriptedResponse::Behaviour::pauseMidBody});
  tasks::CancellationToken quitting;
  auto provider = makeProvider(std::uint64_t{2} << 30, quitting);
  auto lookup = std::async(std::launch::async, [&provider] { return provider->elevationMeters(losAngeles); });
  server.waitForRequests(1);
  quitting.cancel();
  EXPECT_THROW(lookup.get(), tasks::OperationCancelled);
  EXPECT_TRUE(namesIn(cache.path()).empty());
  EXPECT_THROW(provider->elevationMeters(losAngeles), tasks::OperationCancelled);
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
}

// A caller's cancellation is its own: a lookup that waited on a download its maker
// abandoned fetches the tile itself.
TEST_F(SRTMElevationProviderServer, ALookupOutlivesTheCancellationOfTheDownloadItWaitedFor) {
  server.respond(losAngelesPath, {200, gzipTile(321), ScriptedResponse::Behaviour::pauseMidBody});
  auto provider = makeProvider();
  std::atomic<bool> cancelled{false};
  HttpTransferControl control;
  control.isCancelled = [&cancelled] { return cancelled.load(); };
  auto prefetch = std::async(std::launch::async, [&] { return provider->ensureTile({34, -118}, control); });
  server.waitForRequests(1);
  auto lookup = std::async(std::launch::async, [&provider] { return provider->elevationMeters(losAngeles); });
  cancelled = true;
  EXPECT_THROW(prefetch.get(), tasks::OperationCancelled);
  server.resumeBodies();
  EXPECT_EQ(lookup.get(), 321.0);
  EXPECT_EQ(server.requestCount(losAngelesPath), 2);
  EXPECT_EQ(namesIn(cache.path()), std::vector<std::string>{"N34W118.hgt"});
}

struct FailureCase {
  const char* name;
  ScriptedResponse response;
  ElevationError::Kind kind;
  std::int64_t code;
  std::string description;  // empty: only the prefix is fixed (the transport's own text follows)
};

class SRTMElevationProviderFailure : public SRTMElevationProviderServer,
                                     public ::testing::WithParamInterface<FailureCase> {};

// No failure is remembered or cached: the next lookup asks the server again.
TEST_P(SRTMElevationProviderFailure, FailsAndAsksAgainNextTime) {
  const FailureCase& c = GetParam();
  server.respond(losAngelesPath, c.response);
  auto provider = makeProvider();
  const ElevationError error = failureOf(*provider, losAngeles);
  EXPECT_EQ(error.kind(), c.kind);
  EXPECT_EQ(error.code(), c.code);
  if (c.description.empty()) {
    EXPECT_TRUE(error.errorDescription().starts_with("Network error fetching elevation tile: ")) << error.what();
    EXPECT_GT(error.errorDescription().size(), std::string("Network error fetching elevation tile: ").size());
    EXPECT_EQ(error.errorDescription(), "Network error fetching elevation tile: " + error.transportErrorDescription());
  } else {
    EXPECT_EQ(error.errorDescription(), c.description);
  }
  EXPECT_TRUE(namesIn(cache.path()).empty());

  failureOf(*provider, losAngeles);
  EXPECT_EQ(server.requestCount(losAngelesPath), 2);
  EXPECT_TRUE(provider->missingTileKeys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SRTMElevationProviderFailure,
    ::testing::Values(
        FailureCase{"http500", {500, "oops"}, ElevationError::Kind::badServerResponse, 500,
                    "Elevation server returned HTTP 500"},
        FailureCase{"http403", {403, "denied"}, ElevationError::Kind::badServerResponse, 403,
                    "Elevation server returned HTTP 403"},
        // Only exactly 200 carries a tile.
        FailureCase{"http206", {206, gzipTile(5)}, ElevationError::Kind::badServerResponse, 206,
                    "Elevation server returned HTTP 206"},
        // A login portal or a proxy's error page is named as what it is.
        FailureCase{"htmlPage", {200, "\xEF\xBB\xBF\n  <!DOCTYPE html><html>Sign in to the network</html>"},
                    ElevationError::Kind::webPage, 0, "Elevation server sent a web page (HTML), not a tile"},
        FailureCase{"plainTextBody", {200, "Service temporarily unavailable"},
                    ElevationError::Kind::decompressionFailed, 0, "Could not decompress elevation tile"},
        FailureCase{"thousandBytePayload",
                    {200, testing::asString(testing::gzipCompress(std::vector<std::uint8_t>(1000, 1)))},
                    ElevationError::Kind::unexpectedTileSize, 1000,
                    "Elevation tile had an unexpected size (1000 bytes)"},
        FailureCase{"stalledAnswer", {200, "", ScriptedResponse::Behaviour::stall}, ElevationError::Kind::network, 0,
                    ""},
        FailureCase{"closedMidBody", {200, gzipTile(9), ScriptedResponse::Behaviour::closeMidBody},
                    ElevationError::Kind::network, 0, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(SRTMElevationProviderServer, AStalledServerReportsLibcurlsOwnText) {
  server.respond(losAngelesPath, {200, "", ScriptedResponse::Behaviour::stall});
  auto provider = makeProvider();
  const ElevationError error = failureOf(*provider, losAngeles);
  EXPECT_NE(error.transportErrorDescription().find("too slow"), std::string::npos) << error.what();
}

// Waits until the one download of the tile has reached the server and the other
// `waiters` lookups wait for it; false when that does not happen within 30 s.
bool lookupsQueuedBehindOneDownload(const SRTMElevationProvider& provider, const LocalHttpServer& server,
                                    const std::string& path, int waiters) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(server.requestCount(path) >= 1 && provider.lookupsWaitingForAFetch() >= waiters)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(SRTMElevationProviderServer, TwentyConcurrentLookupsShareOneDownload) {
  server.respond(losAngelesPath, {200, gzipTile(777)});
  server.holdAnswers();
  auto provider = makeProvider();
  std::vector<std::future<double>> lookups;
  for (int i = 0; i < 20; ++i) {
    lookups.push_back(std::async(std::launch::async, [&provider, i] {
      return provider->elevationMeters({34.0 + 0.04 * i, -117.9 + 0.04 * i});
    }));
  }
  // Every lookup queues up behind the held download before it is let go.
  EXPECT_TRUE(lookupsQueuedBehindOneDownload(*provider, server, losAngelesPath, 19));
  server.releaseAnswers();
  for (auto& lookup : lookups) {
    EXPECT_EQ(lookup.get(), 777.0);
  }
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
}

TEST_F(SRTMElevationProviderServer, EveryWaiterSeesTheSameFailure) {
  server.respond(losAngelesPath, {500, "busy"});
  server.holdAnswers();
  auto provider = makeProvider();
  std::vector<std::future<std::int64_t>> lookups;
  for (int i = 0; i < 20; ++i) {
    lookups.push_back(std::async(std::launch::async, [&provider] {
      try {
        provider->elevationMeters(losAngeles);
      } catch (const ElevationError& error) {
        return error.code();
      }
      return std::int64_t{0};
    }));
  }
  EXPECT_TRUE(lookupsQueuedBehindOneDownload(*provider, server, losAngelesPath, 19));
  const int requestsWhileHeld = server.requestCount(losAngelesPath);
  server.releaseAnswers();
  for (auto& lookup : lookups) {
    EXPECT_EQ(lookup.get(), 500);
  }
  EXPECT_EQ(requestsWhileHeld, 1);
}

TEST_F(SRTMElevationProviderServer, EveryWaiterOnAMissingTileReadsSeaLevel) {
  server.holdAnswers();  // unscripted: 404
  auto provider = makeProvider();
  std::vector<std::future<double>> lookups;
  for (int i = 0; i < 20; ++i) {
    lookups.push_back(std::async(std::launch::async, [&provider] { return provider->elevationMeters(losAngeles); }));
  }
  EXPECT_TRUE(lookupsQueuedBehindOneDownload(*provider, server, losAngelesPath, 19));
  server.releaseAnswers();
  for (auto& lookup : lookups) {
    EXPECT_EQ(lookup.get(), 0.0);
  }
  EXPECT_EQ(provider->elevationMeters(losAngeles), 0.0);
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
  EXPECT_EQ(provider->missingTileKeys(), std::vector<std::string>{"N34W118"});
}

TEST_F(SRTMElevationProviderServer, DifferentTilesDownloadSideBySide) {
  server.respond(losAngelesPath, {200, gzipTile(100)});
  server.respond("/S01/S01E000.hgt.gz", {200, gzipTile(200)});
  server.holdAnswers();
  auto provider = makeProvider();
  auto first = std::async(std::launch::async, [&] { return provider->elevationMeters(losAngeles); });
  auto second = std::async(std::launch::async, [&] { return provider->elevationMeters({-0.5, 0.5}); });
  // Both requests reach the server while the provider waits for the first: the
  // lock is not held across a download.
  for (int i = 0; i < 500 && server.totalRequestCount() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.totalRequestCount(), 2);
  server.releaseAnswers();
  EXPECT_EQ(first.get(), 100.0);
  EXPECT_EQ(second.get(), 200.0);
}

// A coverage run on the worker pool: every bearing's lookups block on the first
// download of each tile, and the run still ends, with one request per tile.
TEST_F(SRTMElevationProviderServer, ACoverageRunAcrossFourTilesDownloadsEachOnce) {
  const std::vector<std::string> paths = {"/N34/N34W118.hgt.gz", "/N34/N34W119.hgt.gz", "/N35/N35W118.hgt.gz",
                                          "/N35/N35W119.hgt.gz"};
  for (const std::string& path : paths) {
    server.respond(path, {200, gzipTile(250)});
  }
  std::shared_ptr<SRTMElevationProvider> provider = makeProvider();
  CoverageCalculator calculator(provider);
  calculator.bearingCount = 36;
  calculator.samplesPerBearing = 40;
  const CoverageResult result = calculator.computeCoverage(SiteParameters(
      {35.0, -118.0}, 30.0, 6.0, 50.0, 146.52, 40.2336, PropagationModelType::terrainDiffraction, 1.5, 0.0));
  EXPECT_EQ(result.bearingSamples.size(), 36u);
  for (const std::string& path : paths) {
    EXPECT_EQ(server.requestCount(path), 1) << path;
  }
  EXPECT_EQ(server.totalRequestCount(), 4);
}

// ---------------------------------------------------------------- disk cache

TEST_F(SRTMElevationProviderServer, AValidCacheFileIsUsedWithoutARequestAndReadOnce) {
  files::writeFileAtomically(cacheFile("N34W118"), testing::makeUniformHgtBytes(tileSide, 555));
  auto provider = makeProvider();
  EXPECT_EQ(provider->elevationMeters(losAngeles), 555.0);
  fs::remove(cacheFile("N34W118"));
  EXPECT_EQ(provider->elevationMeters({34.6, -117.4}), 555.0);
  EXPECT_EQ(server.totalRequestCount(), 0);
}

// Whether `file` is mapped into this process (a line of /proc/self/maps names it).
bool isMapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string name = fs::canonical(file).string();
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) return true;
  }
  return false;
}

// The provider's own files are written read-only and mapped where they lie; a file
// anyone may write (put there by hand) is copied as it is opened, so that shortening
// it afterwards takes nothing from the tile (a mapped page lost so would end the
// process with SIGBUS).
TEST_F(SRTMElevationProviderServer, MapsItsOwnReadOnlyFilesAndCopiesFilesOthersMayWrite) {
  server.respond(losAngelesPath, {200, gzipTile(432)});
  {
    auto provider = makeProvider();
    EXPECT_EQ(provider->elevationMeters(losAngeles), 432.0);
  }
  const fs::perms written = fs::status(cacheFile("N34W118")).permissions();
  EXPECT_EQ(written & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
  {
    auto provider = makeProvider();
    EXPECT_EQ(provider->elevationMeters({34.6, -117.4}), 432.0);
    EXPECT_TRUE(isMapped(cacheFile("N34W118")));
  }
  EXPECT_FALSE(isMapped(cacheFile("N34W118")));
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);

  const fs::path byHand = cacheFile("N35W118");
  files::writeFileAtomically(byHand, testing::makeUniformHgtBytes(tileSide, 777));
  ASSERT_NE(fs::status(byHand).permissions() & fs::perms::owner_write, fs::perms::none);
  auto provider = makeProvider();
  EXPECT_EQ(provider->elevationMeters({35.5, -117.5}), 777.0);
  EXPECT_FALSE(isMapped(byHand));
  fs::resize_file(byHand, 1000);
  EXPECT_EQ(provider->elevationMeters({35.99, -117.01}), 777.0);
  EXPECT_EQ(server.totalRequestCount(), 1);
}

TEST_F(SRTMElevationProviderServer, AnInterruptedCacheWriteLeavesNoFileAndStillReturnsTheTile) {
  server.respond(losAngelesPath, {200, gzipTile(321)});
  {
    FileSizeLimit limit(1024 * 1024);  // the 1201 × 1201 tile takes 2.9 MB
    auto provider = makeProvider();
    EXPECT_EQ(provider->elevationMeters(losAngeles), 321.0);
  }
  EXPECT_TRUE(namesIn(cache.path()).empty());
  // No truncated file fails the next provider: it downloads again.
  auto provider = makeProvider();
  EXPECT_EQ(provider->elevationMeters(losAngeles), 321.0);
  EXPECT_EQ(server.requestCount(losAngelesPath), 2);
  EXPECT_EQ(fs::file_size(cacheFile("N34W118")), 2884802u);
}

TEST_F(SRTMElevationProviderServer, AnUnusableCacheFolderStillReturnsTiles) {
  server.respond(losAngelesPath, {200, gzipTile(64)});
  std::ofstream(cache.path() / "plain-file") << "not a folder";
  SRTMElevationProvider provider(cache.path() / "plain-file" / "cache", std::make_shared<CurlHttpClient>(clientOptions()),
                                 {.tileServerURL = server.baseURL()});
  EXPECT_EQ(provider.elevationMeters(losAngeles), 64.0);
  EXPECT_EQ(provider.elevationMeters(losAngeles), 64.0);
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
}

// ---------------------------------------------------------------- memory bound

TEST_F(SRTMElevationProviderServer, TheMemoryBoundDropsTheLeastRecentlyUsedTileAndTheDiskGivesItBack) {
  server.respond(losAngelesPath, {200, gzipTile(100)});
  server.respond("/N35/N35W118.hgt.gz", {200, gzipTile(200)});
  // Room for less than one tile: only the tile just stored stays.
  auto provider = makeProvider(1);
  EXPECT_EQ(provider->elevationMeters(losAngeles), 100.0);
  // Changing the file shows whether a later lookup comes from memory or from disk.
  files::writeFileAtomically(cacheFile("N34W118"), testing::makeUniformHgtBytes(tileSide, 111));
  EXPECT_EQ(provider->elevationMeters(losAngeles), 100.0);  // still in memory

  EXPECT_EQ(provider->elevationMeters({35.5, -117.5}), 200.0);  // drops N34W118
  EXPECT_EQ(provider->elevationMeters(losAngeles), 111.0);      // read back from disk
  EXPECT_EQ(server.totalRequestCount(), 2);
}

TEST_F(SRTMElevationProviderServer, TheMemoryBoundKeepsRecentlyUsedTiles) {
  const std::uint64_t tileBytes = tileSide * tileSide * 2;
  for (const char* path : {"/N34/N34W118.hgt.gz", "/N35/N35W118.hgt.gz", "/N36/N36W118.hgt.gz"}) {
    server.respond(path, {200, gzipTile(10)});
  }
  auto provider = makeProvider(2 * tileBytes);
  provider->elevationMeters({34.5, -117.5});
  provider->elevationMeters({35.5, -117.5});
  provider->elevationMeters({34.5, -117.5});  // N34 is now the most recent
  provider->elevationMeters({36.5, -117.5});  // drops N35
  fs::remove(cacheFile("N34W118"));
  fs::remove(cacheFile("N35W118"));
  EXPECT_EQ(provider->elevationMeters({34.5, -117.5}), 10.0);  // from memory, no request
  EXPECT_EQ(server.totalRequestCount(), 3);
  provider->elevationMeters({35.5, -117.5});  // gone from memory and disk: downloaded
  EXPECT_EQ(server.requestCount("/N35/N35W118.hgt.gz"), 2);
}

// ---------------------------------------------------------------- the globe's edges

// Heights that tell rows and columns apart: 1000 + row, + 2000 in the west column.
std::vector<std::uint8_t> rowsAndWestColumn() {
  return testing::makeHgtBytes(tileSide, [](int row, int column) {
    return static_cast<std::int16_t>(1000 + row + (column == 0 ? 2000 : 0));
  });
}

// No tile lies north of 90 or east of 180: the pole is the top row of N89 (beyond
// SRTM's survey, so read from a file the user put there), and the meridian 180 is
// -180, the west column of W180.
TEST_F(SRTMElevationProviderServer, ThePoleAndTheAntimeridianAreReadFromTheTilesThatExist) {
  files::writeFileAtomically(cacheFile("N89E010"), rowsAndWestColumn());
  server.respond("/N45/N45W180.hgt.gz", {200, testing::asString(testing::gzipCompress(rowsAndWestColumn()))});
  auto provider = makeProvider();
  EXPECT_EQ(provider->elevationMeters({90.0, 10.5}), 1000.0);
  EXPECT_EQ(provider->elevationMeters({89.0, 10.5}), 1000.0 + (tileSide - 1));
  // Half-way down the tile, the west column: 1000 + 600 + 2000.
  EXPECT_EQ(provider->elevationMeters({45.5, 180.0}), 3600.0);
  EXPECT_EQ(provider->elevationMeters({45.5, -180.0}), 3600.0);
  EXPECT_EQ(server.requestCount("/N45/N45W180.hgt.gz"), 1);
  EXPECT_EQ(server.totalRequestCount(), 1);
  EXPECT_TRUE(provider->missingTileKeys().empty());
}

// A site typed at longitude 180 is the site at -180: the same run, bit for bit.
TEST(SRTMElevationProviderEdges, ARunAtLongitude180IsTheRunAtMinus180) {
  TemporaryDirectory cache;
  for (const SRTMCell cell : {SRTMCell(45, -180), SRTMCell(45, 179)}) {
    files::writeFileAtomically(cache.path() / cell.fileName(),
                               testing::makeHgtBytes(tileSide, [&](int row, int column) {
                                 return static_cast<std::int16_t>(200 + (row * 7 + column * 13) % 900 +
                                                                  cell.westLongitudeDegrees());
                               }));
  }
  auto client = std::make_shared<RecordingClient>();
  const auto run = [&](double longitude) {
    CoverageCalculator calculator(std::make_shared<SRTMElevationProvider>(cache.path(), client));
    calculator.bearingCount = 36;
    calculator.samplesPerBearing = 50;
    return calculator.computeCoverage(SiteParameters({45.5, longitude}, 30.0, 6.0, 50.0, 146.52, 8.0,
                                                     PropagationModelType::terrainDiffraction, 1.5, 0.0));
  };
  const CoverageResult east = run(180.0);
  const CoverageResult west = run(-180.0);
  ASSERT_EQ(east.bearingSamples.size(), west.bearingSamples.size());
  for (std::size_t i = 0; i < east.bearingSamples.size(); ++i) {
    EXPECT_EQ(east.bearingSamples[i].bandBoundaries, west.bearingSamples[i].bandBoundaries) << i;
  }
  EXPECT_TRUE(client->urls.empty()) << client->urls.front();
}

// ---------------------------------------------------------------- batches and data gaps

// A batch reads every point as its tile does, the tile found once per batch: the
// heights are those of the tile's own interpolation, bit for bit, in any order and
// across tiles, with a missing tile read as 0 m.
TEST_F(SRTMElevationProviderServer, ABatchReadsEveryPointAsItsTileDoes) {
  const auto hills = [](int row, int column) {
    return static_cast<std::int16_t>(((row * 31 + column * 17) % 1500) - 100);
  };
  const std::vector<std::uint8_t> bytes = testing::makeHgtBytes(tileSide, hills);
  server.respond(losAngelesPath, {200, testing::asString(testing::gzipCompress(bytes))});
  server.respond("/N35/N35W118.hgt.gz", {200, testing::asString(testing::gzipCompress(bytes))});
  const ElevationTile south = *ElevationTile::fromRawBigEndianData(34, -118, bytes);
  const ElevationTile north = *ElevationTile::fromRawBigEndianData(35, -118, bytes);

  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> latitude(34.0, 36.0);
  std::uniform_real_distribution<double> longitude(-118.0, -116.5);  // beyond -117: N34W117, missing
  std::vector<GeoCoordinate> points;
  for (int i = 0; i < 3000; ++i) points.emplace_back(latitude(random), longitude(random));
  points.emplace_back(36.0, -117.5);  // the northern edge of N35W118 is the south row of N36W118
  points.emplace_back(35.0, -117.5);

  auto provider = makeProvider();
  std::vector<double> heights(points.size(), -1.0);
  provider->elevationsMeters(points, heights);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SRTMCell cell = SRTMCell::containing(points[i]);
    double expected = 0.0;
    if (cell == SRTMCell(34, -118)) expected = south.interpolatedElevation(points[i].latitude, points[i].longitude);
    if (cell == SRTMCell(35, -118)) expected = north.interpolatedElevation(points[i].latitude, points[i].longitude);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(heights[i]), std::bit_cast<std::uint64_t>(expected))
        << points[i].latitude << ", " << points[i].longitude;
  }
  EXPECT_EQ(server.requestCount(losAngelesPath), 1);
  EXPECT_EQ(server.requestCount("/N35/N35W118.hgt.gz"), 1);
  EXPECT_EQ(provider->missingTileKeys(), (std::vector<std::string>{"N34W117", "N35W117", "N36W118"}));
}

// Samples that lean on a void are counted per tile over the provider's life; heights
// stay as they are (voids read 0 m).
TEST_F(SRTMElevationProviderServer, CountsTheSamplesThatFellInDataGapsPerTile) {
  // The western half of N34W118 is a data gap; the rest stands at 500 m.
  const auto halfVoid = testing::makeHgtBytes(tileSide, [](int, int column) {
    return static_cast<std::int16_t>(column < 600 ? ElevationTile::voidSample : 500);
  });
  server.respond(losAngelesPath, {200, testing::asString(testing::gzipCompress(halfVoid))});
  server.respond("/N35/N35W118.hgt.gz", {200, gzipTile(300)});
  auto provider = makeProvider();
  EXPECT_EQ(provider->dataGapCounts().terrainSampleCount, 0u);

  const std::vector<GeoCoordinate> points = {
      {34.5, -117.9},   // in the gap
      {34.5, -117.25},  // on solid ground
      {34.5, -117.5},   // column 600: on the first solid column, no weight across it
      {34.5, -117.5 - 0.5 / 1200.0},  // half-way between the last void column and it
      {35.5, -117.9},   // in the solid tile
      {34.5, -116.5},   // N34W117: missing, read as 0 m but no gap
  };
  std::vector<double> heights(points.size());
  provider->elevationsMeters(points, heights);
  const std::vector<double> expected = {0.0, 500.0, 500.0, 250.0, 300.0, 0.0};
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(heights[i], expected[i], 1e-6) << i;
  EXPECT_EQ(provider->elevationMeters({34.2, -117.95}), 0.0);

  const DataGapCounts counts = provider->dataGapCounts();
  EXPECT_EQ(counts.terrainSampleCount, points.size() + 1);
  EXPECT_EQ(counts.gapSampleCountByTileKey, (std::map<std::string, std::uint64_t>{{"N34W118", 3}}));
}

// Many batches at once over tiles that are being read from the disk and dropped
// from a memory cache of one tile: every height is the tile's own, every fetch of a
// tile runs once at a time. Run under ThreadSanitizer this covers the lock-free
// reads of the tiles and the hand-over of a fetch to its waiters.
TEST(SRTMElevationProviderConcurrency, BatchesReadTilesBeingLoadedAndDroppedWithoutARace) {
  TemporaryDirectory cache;
  std::vector<ElevationTile> reference;
  for (const SRTMCell cell : {SRTMCell(34, -118), SRTMCell(34, -117), SRTMCell(35, -118), SRTMCell(35, -117)}) {
    const auto bytes = testing::makeHgtBytes(tileSide, [&](int row, int column) {
      return static_cast<std::int16_t>(cell.westLongitudeDegrees() + 4 * cell.southLatitudeDegrees() + row + column);
    });
    files::writeFileAtomically(cache.path() / cell.fileName(), bytes);
    reference.push_back(*ElevationTile::fromRawBigEndianData(cell.southLatitudeDegrees(), cell.westLongitudeDegrees(),
                                                            bytes));
  }
  const std::uint64_t oneTile = std::uint64_t{tileSide} * tileSide * 2;
  SRTMElevationProvider provider(cache.path(), std::make_shared<RecordingClient>(),
                                 {.tileServerURL = "http://127.0.0.1:9/", .memoryCacheLimitBytes = oneTile});
  std::vector<std::future<std::size_t>> workers;
  for (int worker = 0; worker < 8; ++worker) {
    workers.push_back(std::async(std::launch::async, [&, worker] {
      std::mt19937_64 random(static_cast<std::uint64_t>(worker));
      std::uniform_real_distribution<double> latitude(34.0, 35.999);
      std::uniform_real_distribution<double> longitude(-118.0, -116.001);
      std::size_t mismatches = 0;
      for (int batch = 0; batch < 12; ++batch) {
        std::vector<GeoCoordinate> points;
        for (int i = 0; i < 200; ++i) points.emplace_back(latitude(random), longitude(random));
        std::vector<double> heights(points.size());
        provider.elevationsMeters(points, heights);
        for (std::size_t i = 0; i < points.size(); ++i) {
          const SRTMCell cell = SRTMCell::containing(points[i]);
          const std::size_t index = static_cast<std::size_t>(cell.southLatitudeDegrees() - 34) * 2 +
                                    static_cast<std::size_t>(cell.westLongitudeDegrees() + 118);
          mismatches += heights[i] != reference[index].interpolatedElevation(points[i].latitude, points[i].longitude);
        }
      }
      return mismatches;
    }));
  }
  for (auto& worker : workers) EXPECT_EQ(worker.get(), 0u);
  EXPECT_EQ(provider.dataGapCounts().terrainSampleCount, 8u * 12u * 200u);
  EXPECT_TRUE(provider.unusableCacheFiles().empty());
}

// ---------------------------------------------------------------- HTTPS

class SRTMElevationProviderTls : public ::testing::Test {
 protected:
  TemporaryDirectory folder;
  TemporaryDirectory cache;
  testing::TestCertificates certificates = testing::TestCertificates::create(folder.path());
  LocalHttpServer server{certificates.serverCertificate, certificates.serverKey};

  SRTMElevationProvider providerTrusting(const fs::path& caFile) {
    CurlHttpClient::Options options;
    options.connectTimeout = std::chrono::seconds(5);
    options.idleTimeout = std::chrono::seconds(1);
    options.caFile = caFile;
    return SRTMElevationProvider(cache.path(), std::make_shared<CurlHttpClient>(options),
                                 {.tileServerURL = server.baseURL()});
  }
};

TEST_F(SRTMElevationProviderTls, DownloadsFromATrustedServer) {
  server.respond(losAngelesPath, {200, gzipTile(900)});
  SRTMElevationProvider provider = providerTrusting(certificates.caCertificate);
  EXPECT_EQ(provider.elevationMeters(losAngeles), 900.0);
}

TEST_F(SRTMElevationProviderTls, AnUntrustedCertificateIsANetworkError) {
  server.respond(losAngelesPath, {200, gzipTile(900)});
  SRTMElevationProvider provider = providerTrusting(certificates.otherCaCertificate);
  try {
    provider.elevationMeters(losAngeles);
    FAIL() << "the lookup succeeded";
  } catch (const ElevationError& error) {
    EXPECT_EQ(error.kind(), ElevationError::Kind::network);
    EXPECT_FALSE(error.transportErrorDescription().empty());
  }
  EXPECT_TRUE(namesIn(cache.path()).empty());
}

}  // namespace
}  // namespace vantorel
