#pragma once

// Helpers shared by the command-line tests: a run of runCommandLine() captured into
// strings, an elevation source factory that records what it was asked for, and a
// temporary folder that cleans up after itself.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CoverageCommand.h"
#include "core/engine/ElevationProviding.h"
#include "tests/support/TemporaryFolder.h"

namespace vantorel::testing {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline CliRun runCli(const std::vector<std::string>& arguments, const cli::CommandEnvironment& environment) {
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.exitCode = cli::runCommandLine(arguments, out, err, environment);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Hands out one fixed elevation source and remembers every request for one. Its
// prefetch reports `downloads` and says `missingTiles` have no tile.
class RecordingSourceFactory {
 public:
  explicit RecordingSourceFactory(std::shared_ptr<ElevationProviding> provider,
                                  std::vector<std::string> missingTiles = {},
                                  std::vector<TileDownloadProgress> downloads = {}, DataGapCounts gaps = {},
                                  std::vector<UnusableCacheFile> unusable = {})
      : provider_(std::move(provider)),
        missingTiles_(std::move(missingTiles)),
        downloads_(std::move(downloads)),
        gaps_(std::move(gaps)),
        unusable_(std::move(unusable)) {}

  cli::CommandEnvironment environment(bool terminal = false) {
    cli::CommandEnvironment environment;
    environment.defaultTileServerURL = "https://tiles.invalid/skadi/";
    environment.standardErrorIsTerminal = terminal;
    environment.makeElevationSource = [this](const ElevationSourceOptions& options) {
      requests.push_back(options);
      ElevationSource source;
      source.provider = provider_;
      const auto missing = missingTiles_;
      source.missingTileKeys = [missing] { return missing; };
      // The gaps and the files set aside are counted once the tiles are fetched, as a
      // real provider finds them during the run.
      auto fetched = std::make_shared<bool>(false);
      source.prefetchTiles = [missing, fetched, downloads = downloads_](std::span<const SRTMCell>,
                                                                        const TileDownloadProgressCallback& onDownload,
                                                                        const tasks::CancellationToken&) {
        for (const TileDownloadProgress& download : downloads) {
          if (onDownload) onDownload(download);
        }
        *fetched = true;
        return missing;
      };
      source.dataGapCounts = [fetched, gaps = gaps_] { return *fetched ? gaps : DataGapCounts{}; };
      source.unusableCacheFiles = [fetched, unusable = unusable_] {
        return *fetched ? unusable : std::vector<UnusableCacheFile>{};
      };
      return source;
    };
    return environment;
  }

  std::vector<ElevationSourceOptions> requests;

 private:
  std::shared_ptr<ElevationProviding> provider_;
  std::vector<std::string> missingTiles_;
  std::vector<TileDownloadProgress> downloads_;
  DataGapCounts gaps_;
  std::vector<UnusableCacheFile> unusable_;
};

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace vantorel::testing
