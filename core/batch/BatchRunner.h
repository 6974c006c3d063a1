#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/batch/BatchOptions.h"
#include "core/batch/BatchShard.h"
#include "core/elevation/DataGapCounts.h"
#include "core/elevation/ElevationSource.h"
#include "core/elevation/UnusableCacheFile.h"
#include "core/engine/StationSurroundings.h"
#include "core/network/NetworkSite.h"
#include "core/raster/SignalRaster.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// What one process of a batch computes: its shard of the network's sites, into the
// batch's folder (BatchFolder).
struct BatchPlan {
  std::vector<NetworkSite> sites;  // the whole network's, in its order, as listed (patterns not read)
  BatchOptions options;
  SignalRasterLayout layout;       // the whole network's map (NetworkRunner::planMap)
  BatchShard shard;
  std::filesystem::path folder;
};

// How one site of the shard ended.
struct BatchSiteReport {
  enum class Outcome {
    computed,  // its folder now holds its results for its inputs now
    skipped,   // it already did: computed before, or by another process meanwhile
    failed,    // it could not be computed or written; nothing of it is taken as done
  };

  std::size_t index = 0;  // its 0-based row
  std::string name;
  Outcome outcome = Outcome::computed;
  std::string reason;       // why it failed, a sentence; empty otherwise
  double seconds = 0.0;     // the time it took, its computation and files
  std::size_t done = 0;     // the shard's sites ended so far, this one included
  std::size_t shareCount = 0;  // the shard's sites
};

struct BatchSummary {
  std::size_t computed = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::vector<BatchSiteReport> failures;  // in the sites' order
  // What the computed sites' terrain lacked: their cells without a tile (sorted),
  // the samples in data gaps and the cache files set aside, this run's.
  std::vector<std::string> missingTileKeys;
  DataGapCounts dataGaps;
  std::vector<UnusableCacheFile> unusableCacheFiles;
};

// A batch process: the shard's sites computed side by side, each as `network`
// computes it (NetworkRunner::runSite on the whole network's map), each written
// into a folder of its own that appears whole (files::AtomicFolder) with the record
// of what it was computed from (SiteRecord). A site whose folder already holds its
// results for the same inputs (the same digest) is skipped; one whose inputs
// changed is computed again and its folder replaced. A site that fails (its
// pattern unreadable, its tiles not to be had, its folder not written) fails alone:
// the others go on.
//
// Before any site it lists every site of the network in the batch's folder
// (BatchManifest; each process writes the same), which needs every site's pattern
// read for its digest: a pattern that cannot be read fails only the site that
// names it, in its own shard.
//
// Thread safety: a runner is not changed by a run; several runs may share one.
struct BatchRunner {
  ElevationSource source;
  // What stands around the receiving station, for every site's run
  // (NetworkRunner::stationSurroundings); none: bare ground.
  std::shared_ptr<const StationSurroundings> stationSurroundings = {};
  // After each site of the shard, one call at a time, from worker threads.
  std::function<void(const BatchSiteReport&)> onSite;

  // Blocks until every site of the shard has ended. Throws
  // std::filesystem::filesystem_error, before any site, when the batch's folder
  // cannot be made or its list written, and tasks::OperationCancelled once
  // `cancellation` is cancelled (the sites under way abandoned, nothing of them
  // left as done). Preconditions: the sites not empty and checked
  // (NetworkSites::check), the layout planned for them.
  BatchSummary run(const BatchPlan& plan, const tasks::CancellationToken& cancellation) const;
};

}  // namespace vantorel
