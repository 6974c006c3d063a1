/*
 * Computes one shard of a batch and leaves each computed site's record, result and signal map in a
 * folder of its own. The whole network is listed first and its manifest written, then the shard's
 * share is worked through in parallel. A site whose folder already holds results of the same
 * digest is skipped, which lets a stopped batch be run again and go on where it was. A failed site
 * is tallied while the others continue; a cancellation is rethrown and ends the run. Workers share
 * the listed sites and the manifest read-only and report through a locked tally.
 */
#include "core/batch/BatchRunner.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/batch/BatchFolder.h"
#include "core/batch/SiteRecord.h"
#include "core/elevation/SRTMCell.h"
#include "core/export/CoverageWriters.h"
#include "core/export/NetworkWriters.h"
#include "core/export/SignalRasterWriters.h"
#include "core/network/NetworkRunner.h"
#include "core/support/ErrorText.h"
#include "core/support/Precondition.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/AtomicFolder.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Every site with its pattern read into it, or why that failed: each file read once
// however many sites name it.
struct ListedSite {
  std::optional<NetworkSite> site;  // its pattern held; none when it could not be read
  // Filled when the site is empty; it becomes the reason in the site's failed report.
  std::string failure;
  std::string digest;  // empty without the site
};

std::vector<ListedSite> listSites(const std::vector<NetworkSite>& sites, const nlohmann::json& options) {
  // Per file, the pattern or why it did not read (AntennaPatternError's sentence).
  std::map<fs::path, std::pair<std::optional<AntennaPattern>, std::string>> patterns;
  // Sized up front so that the indices match those of the input. A site whose pattern does not
  // read keeps its slot, with an empty digest.
  std::vector<ListedSite> listed(sites.size());
  for (std::size_t index = 0; index < sites.size(); ++index) {
    NetworkSite site = sites[index];
    if (site.antennaPatternFile) {
      // fresh is true for the first site that names the file. A failed read stays in the map too,
      // so a bad file named by ten sites is opened once and its problem told for each of the ten.
      auto [entry, fresh] = patterns.try_emplace(*site.antennaPatternFile);
      auto& [pattern, problem] = entry->second;
      if (fresh) {
        try {
          pattern = AntennaPattern::readFile(*site.antennaPatternFile);
        } catch (const AntennaPatternError& error) {
          problem = error.what();
        }
      }
      if (!pattern) {
        listed[index].failure = SitePatternError(site.name, *site.antennaPatternFile, problem).what();
        continue;
      }
      // The pattern is copied, as later sites may need it too. It replaces the file's path before
      // the digest is taken, so the digest is given the pattern itself and no path.
      site.antennaPattern = pattern;
      site.antennaPatternFile.reset();
    }
    listed[index].digest = SiteRecords::digestOf(site, options, SiteRecords::programVersion());
    listed[index].site = std::move(site);
  }
  return listed;
}

// Whether the folder holds a site's results for exactly these inputs: a record of
// the digest beside its two files. Anything that does not read is no result.
bool holdsResults(const fs::path& folder, const std::string& digest) {
  // Asked twice for a site: before it is computed, and again on commit about a folder that is
  // there by then. The two files are checked for being there, not opened.
  try {
    const std::optional<SiteRecord> record = BatchFolder::readRecord(folder);
    return record && record->digest == digest && fs::is_regular_file(folder / BatchFolder::resultFileName) &&
           fs::is_regular_file(folder / BatchFolder::signalMapFileName);
  } catch (const std::exception&) {
    return false;
  }
}

// The shard's reports, passed on one at a time, and its tally.
class Tally {
 public:
  // The callback is held by reference, so it has to outlive the tally; run passes its own member.
  Tally(std::size_t shareCount, const std::function<void(const BatchSiteReport&)>& onSite)
      : shareCount_(shareCount), onSite_(onSite) {}

  void add(BatchSiteReport report) {
    // Numbering and calling back under one lock make the reports arrive as 1, 2, 3 of the share. A
    // slow callback holds up the other workers, and one that led back into add would deadlock.
    const std::lock_guard lock(mutex_);
    report.done = ++done_;
    report.shareCount = shareCount_;
    switch (report.outcome) {
      case BatchSiteReport::Outcome::computed: ++summary_.computed; break;
      case BatchSiteReport::Outcome::skipped: ++summary_.skipped; break;
      case BatchSiteReport::Outcome::failed:
        ++summary_.failed;
        summary_.failures.push_back(report);
        break;
    }
    if (onSite_) onSite_(report);
  }

  void addMissingTiles(const std::vector<std::string>& keys) {
    const std::lock_guard lock(mutex_);
    missing_.insert(keys.begin(), keys.end());
  }

  BatchSummary finish() && {
    // Workers finish in no fixed order; sorting by index makes the list of failures independent of
    // it. Finishing moves the summary out, so it is the last call on a tally.
    std::sort(summary_.failures.begin(), summary_.failures.end(),
              [](const BatchSiteReport& a, const BatchSiteReport& b) { return a.index < b.index; });
    summary_.missingTileKeys.assign(missing_.begin(), missing_.end());
    return std::move(summary_);
  }

 private:
  std::mutex mutex_;
  std::size_t shareCount_;
  const std::function<void(const BatchSiteReport&)>& onSite_;
  std::size_t done_ = 0;
  BatchSummary summary_;
  std::set<std::string> missing_;
};

}  // namespace

BatchSummary BatchRunner::run(const BatchPlan& plan, const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(!plan.sites.empty(), "a batch needs a site");
  const fs::path sitesFolder = BatchFolder::sitesFolder(plan.folder);
  std::error_code created;
  // A folder that already exists is no error here, which matters when several processes of a batch
  // start on the same one.
  fs::create_directories(sitesFolder, created);
  if (created) {
    throw fs::filesystem_error("cannot create folder", sitesFolder, created);
  }
  files::removeStaleFolders(sitesFolder, files::staleTemporaryFileAge);

  // Written once and used for the digests, the manifest and the records alike, so that the merge
  // finds the same object in all three.
  const nlohmann::json options = BatchOptionsJSON::write(plan.options);
  const std::vector<ListedSite> listed = listSites(plan.sites, options);
  BatchManifest manifest;
  manifest.version = SiteRecords::programVersion();
  manifest.options = options;
  std::set<std::string> folders;
  for (std::size_t index = 0; index < plan.sites.size(); ++index) {
    BatchManifest::Site site{plan.sites[index].name, BatchFolder::siteFolderName(plan.sites[index].name),
                             listed[index].digest};
    // insert gives false in second for a folder already taken. This covers the whole network, not
    // just the shard, and throws before the manifest is written or a site computed.
    if (!folders.insert(site.folder).second) {
      // Twelve digits of SHA-256 apart: never met in practice, but never mixed either.
      throw std::runtime_error("two sites of the network share the folder " + site.folder +
                               "; rename one of them");
    }
    manifest.sites.push_back(std::move(site));
  }
  // Written before the first site is computed and from the whole plan, so it also names sites that
  // other shards compute and those whose pattern failed.
  BatchFolder::writeManifest(plan.folder, manifest);

  // Holds indices into plan.sites and not copies; the listed sites and the manifest are looked up
  // by the same index.
  std::vector<std::size_t> share;
  for (std::size_t index = 0; index < plan.sites.size(); ++index) {
    if (plan.shard.holds(index)) share.push_back(index);
  }

  // The source counts over its whole life: readings before and after leave this run's.
  const DataGapCounts gapsBefore = source.dataGapCounts ? source.dataGapCounts() : DataGapCounts{};
  // Kept as a count, to be used as the position in the later list from which this run's files
  // begin.
  const std::size_t unusableBefore = source.unusableCacheFiles ? source.unusableCacheFiles().size() : 0;

  // Each site's tiles are fetched through the source first, the site then runs on
  // tiles that are all at hand, as `network` runs its sites: the same results, the
  // terrain's notes those of the whole run rather than any one site's.
  NetworkRunner siteRunner;
  siteRunner.source = plainElevationSource(source.provider);
  // Elevation files read each site's blocks before it, as a run of it alone does.
  siteRunner.source.prepareDisc = source.prepareDisc;
  siteRunner.stationSurroundings = stationSurroundings;
  siteRunner.bearingCount = plan.options.shared.bearingCount;
  siteRunner.samplesPerBearing = plan.options.shared.samplesPerBearing;
  siteRunner.direction = plan.options.direction;
  const NetworkRunSettings settings{plan.options.shared.modelSettings, plan.options.shared.bearingCount,
                                    plan.options.shared.samplesPerBearing, plan.options.direction,
                                    plan.options.clutter};
  Tally tally(share.size(), onSite);

  // A site ends in one report, as failed, skipped or computed; a cancellation leaves by exception
  // and without a report.
  const auto runOne = [&](std::size_t index) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    BatchSiteReport report;
    report.index = index;
    report.name = plan.sites[index].name;
    const auto end = [&](BatchSiteReport::Outcome outcome, std::string reason = {}) {
      report.outcome = outcome;
      report.reason = std::move(reason);
      // The time runs from the start of runOne, so it includes fetching tiles and writing files; a
      // skipped site shows what the check took.
      report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      tally.add(report);
    };
    const ListedSite& entry = listed[index];
    if (!entry.site) {
      end(BatchSiteReport::Outcome::failed, entry.failure);
      return;
    }
    const fs::path folder = sitesFolder / manifest.sites[index].folder;
    // Checked before tiles are fetched, so a finished site costs no more than reading its record
    // and looking for its files.
    if (holdsResults(folder, entry.digest)) {
      end(BatchSiteReport::Outcome::skipped);
      return;
    }

    SiteProducts products;
    SiteRunInputs inputs;
    std::vector<std::string> missingTiles;
    try {
      // A span of one site gives one set of inputs, hence front. Resolving is inside the try, so
      // values that do not fit fail this site and not the run.
      inputs = NetworkSites::resolve(std::span(&*entry.site, 1), plan.options.shared).front();
      if (source.prefetchTiles) {
        // The range is in kilometres and the circle in metres: 30 km becomes 30000.0.
        const std::vector<SRTMCell> cells =
            SRTMCell::touchedByCircle(inputs.parameters.location, inputs.parameters.maxAnalysisRangeKm * 1000.0);
        missingTiles = source.prefetchTiles(cells, {}, cancellation);
      }
      products = siteRunner.runSite(inputs, plan.options.shared.modelSettings, &plan.layout, {}, cancellation);
    } catch (const tasks::OperationCancelled&) {
      // Has to come before the general handler, which would report the cancellation as a failed
      // site and let the run go on.
      throw;
    } catch (const std::exception& error) {
      end(BatchSiteReport::Outcome::failed, errorText(error));
      return;
    }
    // Reached by computed sites alone: one that failed above or was skipped adds no keys to the
    // summary.
    tally.addMissingTiles(missingTiles);

    SiteRecord record;
    record.version = SiteRecords::programVersion();
    record.digest = entry.digest;
    record.row = index + 1;
    record.site = *entry.site;
    record.options = options;
    // The window is kept as its place on the plan's layout, which the merge tests against the
    // layout it plans itself.
    record.window = SiteWindowPlace::of(plan.layout, products.raster->window);
    record.missingTileKeys = missingTiles;
    try {
      // The three files go through one AtomicFolder and are placed together by commit; leaving by
      // an exception before that skips the commit.
      files::AtomicFolder written(folder);
      written.write(BatchFolder::recordFileName, SiteRecords::write(record));
      std::ostringstream result;
      writeCoverageJSON(result, products.result);
      written.write(BatchFolder::resultFileName, result.view());
      writeSiteRasterGeoTIFF(written.pathOf(BatchFolder::signalMapFileName), plan.layout, *products.raster,
                             inputs.parameters, plan.options.direction, settings.bearingCount,
                             settings.samplesPerBearing, settings.clutter);
      // The last check before the commit, so that a run cancelled while the files were written
      // does not place them.
      cancellation.throwIfCancelled();
      // Another process may have finished the same site meanwhile. The predicate tells whether the
      // folder found there holds results of this digest; when ours was not placed, the site counts
      // as skipped although it was computed here.
      const files::AtomicFolder::Outcome placed = written.commit(
          [&entry](const fs::path& existing) { return holdsResults(existing, entry.digest); });
      end(placed == files::AtomicFolder::Outcome::placed ? BatchSiteReport::Outcome::computed
                                                         : BatchSiteReport::Outcome::skipped);
    } catch (const tasks::OperationCancelled&) {
      throw;
    } catch (const fs::filesystem_error& error) {
      // The code's message is used instead of what(), as the folder is already named in the
      // sentence.
      end(BatchSiteReport::Outcome::failed, "Couldn't write " + folder.string() + ": " + error.code().message());
    } catch (const std::exception& error) {
      end(BatchSiteReport::Outcome::failed, "Couldn't write " + folder.string() + ": " + errorText(error));
    }
  };

  // A grain of 1 lets a worker take a single site. An empty share runs nothing and still gives a
  // summary.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, share.size(), 1), [&](const auto& range) {
    for (std::size_t position = range.begin(); position != range.end(); ++position) {
      cancellation.throwIfCancelled();
      // While a worker waits for this site's bearings it takes only their tasks,
      // never another site: at most one site in hand per worker.
      tbb::this_task_arena::isolate([&] { runOne(share[position]); });
    }
  });
  // Catches a cancellation that came after the last site had begun, so a cancelled run throws
  // rather than returning a summary.
  cancellation.throwIfCancelled();

  BatchSummary summary = std::move(tally).finish();
  if (source.dataGapCounts) summary.dataGaps = source.dataGapCounts().since(gapsBefore);
  if (source.unusableCacheFiles) {
    std::vector<UnusableCacheFile> unusable = source.unusableCacheFiles();
    // The smaller of the two keeps the offset inside the list should it have shrunk: 5 files
    // before and 3 now give offset 3 and nothing to report, while 2 before and 5 now give the last
    // 3.
    const auto earlier = static_cast<std::ptrdiff_t>(std::min(unusableBefore, unusable.size()));
    summary.unusableCacheFiles.assign(unusable.begin() + earlier, unusable.end());
  }
  return summary;
}

}  // namespace vantorel
