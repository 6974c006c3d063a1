// The downloads before a run, against a tile server on 127.0.0.1: only what is not
// at hand, a few at a time, each reported; cancelled without a trace in the cache
// folder; and a failure that names every tile it could not get and the folder.

#include "core/elevation/TilePrefetcher.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include "core/elevation/TerrainUnavailableError.h"
#include "core/elevation/TileKeyList.h"
#include "platform/http/CurlHttpClient.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/RefusingPort.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/FolderContents.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using testing::RefusingPort;
using testing::LocalHttpServer;
using testing::ScriptedResponse;
using testing::TemporaryDirectory;
using testing::namesIn;

// ---------------------------------------------------------------- the progress line

struct ProgressCase {
  const char* name;
  TileDownloadProgress progress;
  const char* text;
};

class TileDownloadProgressText : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TileDownloadProgressText, ReadsAsTabled) { EXPECT_EQ(GetParam().progress.text(), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TileDownloadProgressText,
    ::testing::Values(
        ProgressCase{"fullTile", {"N44W071", 2, 4, 12'400'000, 25'100'000},
                     "Downloading terrain N44W071 \u2014 12 of 25 MB (2 of 4 tiles)"},
        ProgressCase{"roundsToTheNearest", {"N44W071", 1, 4, 12'500'000, 25'934'402},
                     "Downloading terrain N44W071 \u2014 12 of 26 MB (1 of 4 tiles)"},
        ProgressCase{"smallTile", {"S01E000", 3, 3, 420'000, 2'884'802},
                     "Downloading terrain S01E000 \u2014 0.4 of 2.9 MB (3 of 3 tiles)"},
        ProgressCase{"sizeUnknown", {"N34W118", 1, 2, 12'000'000, std::nullopt},
                     "Downloading terrain N34W118 \u2014 12 MB (1 of 2 tiles)"},
        ProgressCase{"nothingYet", {"N34W118", 1, 1, 0, std::nullopt},
                     "Downloading terrain N34W118 \u2014 0.0 MB (1 of 1 tile)"},
        ProgressCase{"neverBeyondTheSize", {"N34W118", 1, 1, 30'000'000, 25'000'000},
                     "Downloading terrain N34W118 \u2014 25 of 25 MB (1 of 1 tile)"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- tiles in a note

TEST(TileKeyList, ListsAFewAndCountsTheRest) {
  EXPECT_EQ(TileKeyList::joined({}), "");
  EXPECT_EQ(TileKeyList::joined({"N36W118"}), "N36W118");
  EXPECT_EQ(TileKeyList::joined({"N36W118", "N37W118"}), "N36W118, N37W118");
  std::vector<std::string> twenty;
  std::string listed;
  for (int i = 0; i < 20; ++i) {
    twenty.push_back(SRTMCell(89, -180 + i).key());
    listed += (i == 0 ? "" : ", ") + twenty.back();
  }
  EXPECT_EQ(TileKeyList::joined(twenty), listed);
  std::vector<std::string> pole;
  for (const SRTMCell& cell : SRTMCell::touchedByCircle({89.9, 0.0}, 40233.6)) {
    pole.push_back(cell.key());
  }
  EXPECT_EQ(TileKeyList::joined(pole), listed + " and 340 more");
}

// ---------------------------------------------------------------- against a server

// The four cells of the window's 25 mi circle around 44.270833, −71.303333.
const std::vector<SRTMCell> fourCells = {{43, -72}, {43, -71}, {44, -72}, {44, -71}};

std::string pathOf(const SRTMCell& cell) { return "/" + cell.remotePath(); }

std::string gzipTile(std::int16_t height) {
  return testing::asString(testing::gzipCompress(testing::makeUniformHgtBytes(1201, height)));
}

// About 3 MB that gzip cannot shrink, so a transfer takes many pieces.
std::string largeGzipTile() {
  std::uint32_t state = 12345;
  return testing::asString(testing::gzipCompress(testing::makeHgtBytes(1201, [&state](int, int) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int16_t>(state >> 16);
  })));
}

// Every progress report, and a wait for one that matches.
class ProgressLog {
 public:
  TileDownloadProgressCallback callback() {
    return [this](const TileDownloadProgress& progress) {
      std::lock_guard lock(mutex_);
      reports_.push_back(progress);
      changed_.notify_all();
    };
  }
  template <class Predicate>
  void waitFor(Predicate&& matches) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::any_of(reports_.begin(), reports_.end(), matches); });
  }
  std::vector<TileDownloadProgress> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TileDownloadProgress> reports_;
};

class TilePrefetcherServer : public ::testing::Test {
 protected:
  TemporaryDirectory cache;
  LocalHttpServer server;

  std::shared_ptr<SRTMElevationProvider> makeProvider(const std::string& tileServerURL) {
    CurlHttpClient::Options options;
    options.connectTimeout = std::chrono::seconds(5);
    // Long enough that a paused transfer ends only as the test decides.
    options.idleTimeout = std::chrono::seconds(60);
    return std::make_shared<SRTMElevationProvider>(cache.path(), std::make_shared<CurlHttpClient>(options),
                                                   SRTMElevationProvider::Settings{.tileServerURL = tileServerURL});
  }
  std::shared_ptr<SRTMElevationProvider> makeProvider() { return makeProvider(server.baseURL()); }

  void putInCache(const SRTMCell& cell, std::int16_t height) {
    std::ofstream(cache.path() / cell.fileName(), std::ios::binary)
        << testing::asString(testing::makeUniformHgtBytes(1201, height));
  }
};

TEST_F(TilePrefetcherServer, DownloadsWhatIsNotAtHandAFewAtATime) {
  const std::vector<SRTMCell> cells = {{43, -73}, {43, -72}, {43, -71}, {44, -73}, {44, -72}, {44, -71}, {70, 0}};
  putInCache({43, -73}, 5);
  for (const SRTMCell& cell : cells) {
    if (cell != SRTMCell(43, -73) && cell != SRTMCell(44, -72)) {
      server.respond(pathOf(cell), {200, gzipTile(100)});
    }
  }  // N44W072 answers 404; N70E000 lies beyond the survey
  server.holdAnswers();
  auto provider = makeProvider();
  const TilePrefetcher prefetcher(provider);
  auto prefetch = std::async(std::launch::async, [&] { return prefetcher.prefetch(cells, {}, {}); });
  server.waitForRequests(4);  // four held at once
  server.releaseAnswers();
  EXPECT_EQ(prefetch.get(), (std::vector<std::string>{"N44W072", "N70E000"}));

  EXPECT_EQ(server.mostConcurrentRequests(), 4);
  EXPECT_EQ(server.totalRequestCount(), 5);
  EXPECT_EQ(server.requestCount(pathOf({43, -73})), 0) << "the cached tile is not asked for";
  EXPECT_EQ(server.requestCount(pathOf({70, 0})), 0) << "nor the cell beyond the survey";
  EXPECT_EQ(namesIn(cache.path()),
            (std::vector<std::string>{"N43W071.hgt", "N43W072.hgt", "N43W073.hgt", "N44W071.hgt", "N44W073.hgt"}));

  // Everything is at hand now: no request, the same tiles without data.
  EXPECT_EQ(prefetcher.prefetch(cells, {}, {}), (std::vector<std::string>{"N44W072", "N70E000"}));
  EXPECT_EQ(server.totalRequestCount(), 5);
  EXPECT_EQ(provider->elevationMeters({43.5, -71.5}), 100.0);
  EXPECT_EQ(server.totalRequestCount(), 5);
}

TEST_F(TilePrefetcherServer, NamesTheTileItIsDownloadingWithItsBytes) {
  const std::string large = largeGzipTile();
  server.respond(pathOf(fourCells[0]), {200, gzipTile(1)});
  server.respond(pathOf(fourCells[1]), {200, large, ScriptedResponse::Behaviour::pauseMidBody});
  auto provider = makeProvider();
  ProgressLog log;
  const TilePrefetcher prefetcher(provider);
  const std::vector<SRTMCell> cells(fourCells.begin(), fourCells.begin() + 2);
  auto prefetch = std::async(std::launch::async, [&] { return prefetcher.prefetch(cells, log.callback(), {}); });
  const TileDownloadProgress halfway{"N43W071", 2, 2, large.size() / 2, large.size()};
  log.waitFor([&halfway](const TileDownloadProgress& progress) { return progress == halfway; });
  server.resumeBodies();
  EXPECT_TRUE(prefetch.get().empty());

  const std::vector<TileDownloadProgress> reports = log.reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().tileKey, "N43W072");
  EXPECT_EQ(reports.front().tileNumber, 1u);
  EXPECT_EQ(reports.front().tileCount, 2u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end(),
                             [](const auto& a, const auto& b) { return a.tileNumber < b.tileNumber; }))
      << "the first tile is named until it is in";
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_NE(reports[i].text(), reports[i - 1].text()) << "only changes of the line are reported";
  }
  EXPECT_EQ(reports.back(), (TileDownloadProgress{"N43W071", 2, 2, large.size(), large.size()}));
}

TEST_F(TilePrefetcherServer, CancellingAbandonsTheDownloadsAndLeavesNoPartOfATile) {
  for (const SRTMCell& cell : fourCells) {
    server.respond(pathOf(cell), {200, largeGzipTile(), ScriptedResponse::Behaviour::pauseMidBody});
  }
  auto provider = makeProvider();
  ProgressLog log;
  const TilePrefetcher prefetcher(provider);
  tasks::CancellationToken cancellation;
  auto prefetch = std::async(std::launch::async, [&] { return prefetcher.prefetch(fourCells, log.callback(), cancellation); });
  log.waitFor([](const TileDownloadProgress& progress) { return progress.receivedBytes > 0; });
  cancellation.cancel();
  EXPECT_THROW(prefetch.get(), tasks::OperationCancelled);
  EXPECT_TRUE(namesIn(cache.path()).empty());

  // Cancelled before it starts: not one request more.
  const int requests = server.totalRequestCount();
  EXPECT_THROW(prefetcher.prefetch(fourCells, {}, cancellation), tasks::OperationCancelled);
  EXPECT_EQ(server.totalRequestCount(), requests);
}

// Offline and failing runs: which tiles the failure names, and the text it starts
// with. Unscripted tiles answer 404, which is no failure.
struct FailureCase {
  const char* name;
  bool serverAbsent;
  std::vector<SRTMCell> cached;
  std::map<SRTMCell, ScriptedResponse> answers;
  std::vector<std::string> failedKeys;  // empty: the prefetch succeeds
  std::string causeStart;
};

class TilePrefetcherFailure : public TilePrefetcherServer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TilePrefetcherFailure, NamesTheTilesItCouldNotGetAndTheFolder) {
  const FailureCase& c = GetParam();
  for (const SRTMCell& cell : c.cached) {
    putInCache(cell, 50);
  }
  for (const auto& [cell, answer] : c.answers) {
    server.respond(pathOf(cell), answer);
  }
  RefusingPort refusing;
  const TilePrefetcher prefetcher(makeProvider(c.serverAbsent ? refusing.baseURL() : server.baseURL()));
  try {
    prefetcher.prefetch(fourCells, {}, {});
    EXPECT_TRUE(c.failedKeys.empty()) << "the prefetch succeeded";
  } catch (const TerrainUnavailableError& error) {
    std::vector<std::string> keys;
    for (const SRTMCell& cell : error.cells()) {
      keys.push_back(cell.key());
    }
    EXPECT_EQ(keys, c.failedKeys);
    EXPECT_TRUE(error.causeDescription().starts_with(c.causeStart)) << error.causeDescription();
    EXPECT_EQ(error.cacheDirectory(), cache.path());
    EXPECT_TRUE(std::string(error.what()).starts_with(error.causeDescription() + "; tile")) << error.what();
    EXPECT_NE(std::string(error.what()).find(" into " + cache.path().string() + " to work offline)"),
              std::string::npos)
        << error.what();
  }
  for (const auto& entry : fs::directory_iterator(cache.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TilePrefetcherFailure,
    ::testing::Values(
        FailureCase{"offlineWithOneTileCached", true, {{44, -71}}, {}, {"N43W072", "N43W071", "N44W072"},
                    "Network error fetching elevation tile: "},
        FailureCase{"offlineWithNone", true, {}, {}, {"N43W072", "N43W071", "N44W072", "N44W071"},
                    "Network error fetching elevation tile: "},
        FailureCase{"offlineWithAll", true, {{43, -72}, {43, -71}, {44, -72}, {44, -71}}, {}, {}, ""},
        FailureCase{"serverFailsOne",
                    false,
                    {},
                    {{{43, -72}, {200, gzipTile(1)}}, {{43, -71}, {200, gzipTile(2)}}, {{44, -71}, {503, "busy"}}},
                    {"N44W071"},
                    "Elevation server returned HTTP 503"},
        FailureCase{"serverRefusesTwo",
                    false,
                    {{43, -72}},
                    {{{43, -71}, {403, "no"}}, {{44, -72}, {200, "not gzip"}}},
                    {"N43W071", "N44W072"},
                    "Elevation server returned HTTP 403"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- tiles kept by hand

// A zip archive holding `bytes` as `entry`, made with GDAL's own writer.
void writeZip(const fs::path& archive, const std::string& entry, const std::vector<std::uint8_t>& bytes) {
  VSILFILE* file = VSIFOpenL(("/vsizip/" + archive.string() + "/" + entry).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(VSIFCloseL(file), 0);
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct HandKeptCase {
  const char* name;
  const char* fileName;
  enum { plain, gzip, zip } form;
  const char* zipEntry;
};

class TilesKeptByHand : public TilePrefetcherServer, public ::testing::WithParamInterface<HandKeptCase> {};

// Offline, a tile kept as a user downloads it is read, and kept as the provider's
// own .hgt for later runs and the relief; the user's file stays.
TEST_P(TilesKeptByHand, AreReadOfflineAndKeptAsTheProvidersOwn) {
  const HandKeptCase& c = GetParam();
  const std::vector<std::uint8_t> tile = testing::makeUniformHgtBytes(1201, 321);
  const fs::path file = cache.path() / c.fileName;
  switch (c.form) {
    case HandKeptCase::plain: writeBytes(file, tile); break;
    case HandKeptCase::gzip: writeBytes(file, testing::gzipCompress(tile)); break;
    case HandKeptCase::zip: writeZip(file, c.zipEntry, tile); break;
  }
  for (const SRTMCell& cell : {SRTMCell{43, -72}, SRTMCell{43, -71}, SRTMCell{44, -72}}) putInCache(cell, 50);
  RefusingPort offline;
  const auto provider = makeProvider(offline.baseURL());
  EXPECT_EQ(TilePrefetcher(provider).prefetch(fourCells, {}, {}), std::vector<std::string>{});
  EXPECT_EQ(provider->elevationMeters({44.5, -70.5}), 321.0);
  EXPECT_TRUE(fs::exists(file));
  ASSERT_TRUE(fs::exists(cache.path() / "N44W071.hgt"));
  EXPECT_EQ(fs::file_size(cache.path() / "N44W071.hgt"), tile.size());
  EXPECT_TRUE(provider->unusableCacheFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TilesKeptByHand,
    ::testing::Values(HandKeptCase{"lowerCase", "n44w071.hgt", HandKeptCase::plain, ""},
                      HandKeptCase{"gzip", "N44W071.hgt.gz", HandKeptCase::gzip, ""},
                      HandKeptCase{"gzipLowerCase", "n44w071.hgt.gz", HandKeptCase::gzip, ""},
                      HandKeptCase{"zip", "N44W071.hgt.zip", HandKeptCase::zip, "N44W071.hgt"},
                      HandKeptCase{"zipWithAFolderInside", "n44w071.hgt.zip", HandKeptCase::zip, "tiles/n44w071.hgt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Offline with a file there that is no tile: the failure says what was wrong with it
// and where it went, so a user who did put a file there knows why it was not used.
TEST_F(TilePrefetcherServer, AnUnusedFileIsNamedWithWhyInTheOfflineFailure) {
  const std::vector<SRTMCell> oneCell{{44, -71}};
  const struct {
    const char* fileName;
    std::vector<std::uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"N44W071.hgt", std::vector<std::uint8_t>(1000, 7),
       "the N44W071.hgt there was not used: it holds 1000 bytes, which is no SRTM tile"},
      {"N44W071.hgt.gz", std::vector<std::uint8_t>(100, 7), "the N44W071.hgt.gz there was not used: it is no gzip file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    for (const auto& entry : fs::directory_iterator(cache.path())) fs::remove_all(entry.path());
    writeBytes(cache.path() / c.fileName, c.bytes);
    RefusingPort offline;
    try {
      TilePrefetcher(makeProvider(offline.baseURL())).prefetch(oneCell, {}, {});
      ADD_FAILURE() << "no failure";
    } catch (const TerrainUnavailableError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.why), std::string::npos) << message;
      EXPECT_NE(message.find("; it was set aside as " + std::string(c.fileName) + ".bad-"), std::string::npos)
          << message;
      EXPECT_TRUE(message.ends_with(")")) << message;
    }
  }
  // A zip without the tile in it: the archive is read for the entry's name only.
  for (const auto& entry : fs::directory_iterator(cache.path())) fs::remove_all(entry.path());
  writeZip(cache.path() / "N44W071.hgt.zip", "readme.txt", {'h', 'i'});
  RefusingPort offline;
  try {
    TilePrefetcher(makeProvider(offline.baseURL())).prefetch(oneCell, {}, {});
    ADD_FAILURE() << "no failure";
  } catch (const TerrainUnavailableError& error) {
    EXPECT_NE(std::string(error.what()).find("the N44W071.hgt.zip there was not used: it holds no N44W071.hgt"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace vantorel
