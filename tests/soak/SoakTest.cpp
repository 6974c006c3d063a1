// Long use in one process: repeated coverage runs must not leak memory or file
// descriptors, neither over a warm cache nor when every run starts cold (a fresh
// provider downloading into an empty cache folder). Prints the figures it checks.

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/elevation/SRTMElevationProvider.h"
#include "core/engine/CoverageCalculator.h"
#include "platform/http/CurlHttpClient.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"

namespace vantorel {
namespace {

using testing::LocalHttpServer;
using testing::TemporaryDirectory;

struct ProcessFigures {
  long residentKiB = 0;
  int openFiles = 0;
};

// With one allocator arena per worker thread, free memory spreads over many arenas
// and the resident figure drifts by megabytes with nothing leaked; a single arena,
// set before any worker starts, keeps the figure a measure of what the program holds.
[[maybe_unused]] const bool singleMallocArena = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();

// Resident memory after handing every free block back to the system, so the figure
// shows what the program still holds rather than what the allocator keeps at hand.
ProcessFigures processFigures() {
  malloc_trim(0);
  ProcessFigures figures;
  long pages = 0, resident = 0;
  if (std::ifstream statm("/proc/self/statm"); statm >> pages >> resident) {
    figures.residentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
  }
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds) != nullptr) ++figures.openFiles;
    closedir(fds);
  }
  return figures;
}

// A corner site, so that the default 40 km radius reaches into four tiles.
const SiteParameters site({34.0, -118.0}, 30.48, 6.0, 50.0, 146.52, 40.2336, PropagationModelType::terrainDiffraction,
                          1.5, 0.0);

class Soak : public ::testing::Test {
 protected:
  LocalHttpServer server;

  void SetUp() override {
    for (const char* key : {"N33W119", "N33W118", "N34W119", "N34W118"}) {
      const auto hgt = testing::makeHgtBytes(1201, [](int row, int column) {
        return static_cast<std::int16_t>(200 + (row * 7 + column * 3) % 900);
      });
      server.respond(std::string("/") + std::string(key).substr(0, 3) + "/" + key + ".hgt.gz",
                     {200, testing::asString(testing::gzipCompress(hgt, 1))});
    }
  }

  std::shared_ptr<SRTMElevationProvider> freshProvider(const TemporaryDirectory& cache) {
    return std::make_shared<SRTMElevationProvider>(
        cache.path(), std::make_shared<CurlHttpClient>(CurlHttpClient::Options{}),
        SRTMElevationProvider::Settings{.tileServerURL = server.baseURL()});
  }

  static void report(const char* what, int runs, const ProcessFigures& before, const ProcessFigures& after) {
    std::printf("soak %s: %d runs, resident %ld KiB -> %ld KiB (%+ld KiB), open files %d -> %d\n", what, runs,
                before.residentKiB, after.residentKiB, after.residentKiB - before.residentKiB, before.openFiles,
                after.openFiles);
  }
};

TEST_F(Soak, TwoHundredRunsOverAWarmCacheStayFlat) {
  TemporaryDirectory cache;
  const CoverageCalculator calculator(freshProvider(cache));
  calculator.computeCoverage(site);  // fills the caches; the soak starts warm
  calculator.computeCoverage(site);
  const ProcessFigures before = processFigures();
  for (int run = 0; run < 200; ++run) {
    ASSERT_EQ(calculator.computeCoverage(site).bearingSamples.size(), 72u);
  }
  const ProcessFigures after = processFigures();
  report("warm", 200, before, after);
  // The warming downloads leave keep-alive connections to the local server open;
  // they may time out during the soak and close. A leak only ever adds files.
  EXPECT_LE(after.openFiles, before.openFiles);
  EXPECT_LT(after.residentKiB - before.residentKiB, 4 * 1024);
  EXPECT_EQ(server.totalRequestCount(), 4);
}

TEST_F(Soak, TwentyColdRunsStayFlat) {
  constexpr int warmUpRuns = 10;
  const auto coldRun = [&] {
    TemporaryDirectory cache;
    const CoverageCalculator calculator(freshProvider(cache));
    ASSERT_EQ(calculator.computeCoverage(site).bearingSamples.size(), 72u);
  };
  // The first runs grow the allocator's per-thread arenas to their working size;
  // from then on a cold run must cost nothing that stays.
  for (int run = 0; run < warmUpRuns; ++run) coldRun();
  const ProcessFigures before = processFigures();
  for (int run = 0; run < 20; ++run) coldRun();
  const ProcessFigures after = processFigures();
  report("cold", 20, before, after);
  EXPECT_LE(after.openFiles, before.openFiles);  // idle keep-alive connections may close meanwhile
  EXPECT_LT(after.residentKiB - before.residentKiB, 4 * 1024);
  EXPECT_EQ(server.totalRequestCount(), 4 * (warmUpRuns + 20));
}

}  // namespace
}  // namespace vantorel
