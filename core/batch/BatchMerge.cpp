/*
 * Puts the separately computed sites of a batch together into one network result. The manifest is
 * read first and each listed site's record is checked against it; what is wrong is gathered over
 * the whole list and refused at once, before a result or signal map is opened. Then the shared
 * options are decoded, the map is planned and the sites' files are read in parallel, with a mutex
 * around the failures and the progress count. A site's index in the manifest ties its entry,
 * record, result and place in the composer together, so these must stay in the same order.
 */
#include "core/batch/BatchMerge.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/batch/BatchFolder.h"
#include "core/batch/BatchOptions.h"
#include "core/batch/SiteRecord.h"
#include "core/engine/PropagationModelType.h"
#include "core/export/CoverageReaders.h"
#include "core/export/SignalRasterWriters.h"
#include "core/network/NetworkRunner.h"
#include "core/support/ErrorText.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// A list names at most this many sites; the rest are counted.
constexpr std::size_t namedSitesAtMost = 20;

// The break goes before a line, once there is text to part it from: "a" and "b" give "a", a line
// break, "b", with none at the end.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// `"Alpha" (row 1), "Bravo" (row 2) and 3 more`.
std::string named(const std::vector<std::size_t>& indices, const BatchManifest& manifest) {
  std::string text;
  // With 23 indices the loop names positions 0 to 19 and the tail below adds "and 3 more"; with
  // exactly 20 there is no tail.
  for (std::size_t position = 0; position < indices.size() && position < namedSitesAtMost; ++position) {
    const std::size_t index = indices[position];
    // Rows count from 1, so index 0 is shown as row 1.
    text += (position == 0 ? "" : ", ") + ("\"" + manifest.sites[index].name + "\" (row " +
                                           std::to_string(index + 1) + ")");
  }
  if (indices.size() > namedSitesAtMost) {
    text += " and " + std::to_string(indices.size() - namedSitesAtMost) + " more";
  }
  return text;
}

// "2 of 3 sites are", "1 of 3 sites is": the count and the verb that agrees with it.
std::string ofSites(std::size_t count, std::size_t total, std::string_view one, std::string_view more) {
  // The noun follows the total and the verb the count: 1 of 3 gives "1 of 3 sites is", 1 of 1
  // gives "1 of 1 site is".
  return std::to_string(count) + " of " + std::to_string(total) + (total == 1 ? " site " : " sites ") +
         std::string(count == 1 ? one : more);
}

// The sites' records, or the refusal naming every site that is not as the list says.
std::vector<SiteRecord> checkedRecords(const fs::path& folder, const BatchManifest& manifest) {
  const fs::path sitesFolder = BatchFolder::sitesFolder(folder);
  const std::size_t total = manifest.sites.size();
  // One slot per listed site, in the list's order. A slot left empty leads to a problem below and
  // so to the refusal, which is why the slots can be unwrapped at the end without a test.
  std::vector<std::optional<SiteRecord>> records(total);
  std::vector<std::size_t> missing;
  std::vector<std::size_t> outOfDate;
  std::vector<std::string> unreadable;
  // Per difference from the list's options (and version), the sites that show it.
  std::map<std::string, std::vector<std::size_t>> otherOptions;
  // A site falls into one group at most, by the first test it fails: unreadable, missing, other
  // options, out of date. The digest comes last because it is made from the site, the options and
  // the version together; compared earlier, a change of options would be told as a changed row.
  for (std::size_t index = 0; index < total; ++index) {
    const BatchManifest::Site& listed = manifest.sites[index];
    const fs::path siteFolder = sitesFolder / listed.folder;
    try {
      records[index] = BatchFolder::readRecord(siteFolder);
    } catch (const SiteRecordError& error) {
      unreadable.push_back("site \"" + listed.name + "\" (row " + std::to_string(index + 1) + "): its record " +
                           (siteFolder / BatchFolder::recordFileName).string() + " does not read: " + error.what());
      continue;
    } catch (const fs::filesystem_error& error) {
      unreadable.push_back("site \"" + listed.name + "\" (row " + std::to_string(index + 1) + "): Couldn't read " +
                           (siteFolder / BatchFolder::recordFileName).string() + ": " + error.code().message());
      continue;
    }
    const std::optional<SiteRecord>& record = records[index];
    // An empty digest in the list means the site's pattern could not be read when the list was
    // written, so a record left by an earlier run does not count either. The name is compared
    // because the folder might hold another site's record.
    if (!record || listed.digest.empty() || record->site.name != listed.name) {
      missing.push_back(index);
      continue;
    }
    std::vector<std::string> differences = BatchOptionsJSON::differences(record->options, manifest.options);
    if (record->version != manifest.version) {
      differences.insert(differences.begin(), "version: " + record->version + ", not " + manifest.version);
    }
    if (!differences.empty()) {
      std::string text;
      for (const std::string& difference : differences) text += (text.empty() ? "" : "; ") + difference;
      // Sites with the same differences share one entry: 50 sites computed with another range make
      // one problem with 50 indices, not 50 problems.
      otherOptions[text].push_back(index);
      continue;
    }
    if (record->digest != listed.digest) outOfDate.push_back(index);
  }

  std::vector<std::string> problems;
  for (const auto& [difference, indices] : otherOptions) {
    problems.push_back(ofSites(indices.size(), total, "was", "were") +
                       " computed with other options than those batch.json lists, the last run's (" + difference +
                       "): " + named(indices, manifest));
  }
  if (!missing.empty()) {
    problems.push_back(ofSites(missing.size(), total, "is", "are") + " missing: " + named(missing, manifest));
  }
  if (!outOfDate.empty()) {
    problems.push_back(ofSites(outOfDate.size(), total, "was", "were") +
                       " computed from other rows of the sites file than batch.json lists: " +
                       named(outOfDate, manifest));
  }
  problems.insert(problems.end(), unreadable.begin(), unreadable.end());
  if (!problems.empty()) {
    // The advice is added to the last problem, so it is given once however many there are. One
    // site with other options is enough to change its wording.
    problems.back() += otherOptions.empty() ? "; run vantorel-cli batch again for them"
                                            : "; run vantorel-cli batch again with one set of options for every site";
    throw BatchMergeRefusal(std::move(problems));
  }
  std::vector<SiteRecord> checked;
  checked.reserve(total);
  for (std::optional<SiteRecord>& record : records) checked.push_back(std::move(*record));
  return checked;
}

}  // namespace

// The base class is initialised before the member, so joined reads the vector while it is still
// whole and the move comes after.
BatchMergeRefusal::BatchMergeRefusal(std::vector<std::string> problems)
    : std::runtime_error(joined(problems)), problems_(std::move(problems)) {}

MergedNetwork BatchMerge::merge(const fs::path& folder) const {
  std::optional<BatchManifest> manifest;
  try {
    manifest = BatchFolder::readManifest(folder);
  } catch (const BatchManifestError& error) {
    throw BatchMergeError("Couldn't read " + BatchFolder::manifestPath(folder).string() + ": " + error.what());
  } catch (const fs::filesystem_error& error) {
    throw BatchMergeError("Couldn't read " + BatchFolder::manifestPath(folder).string() + ": " +
                          error.code().message());
  }
  // A list without sites is refused like an absent one; the code below takes the first site's
  // model and so needs at least one.
  if (!manifest || manifest->sites.empty()) {
    throw BatchMergeRefusal({"there is no batch in it: no " + std::string(BatchFolder::manifestFileName) +
                             " lists its sites (vantorel-cli batch writes one)"});
  }
  const std::vector<SiteRecord> records = checkedRecords(folder, *manifest);

  BatchOptions options;
  std::vector<NetworkSite> listed;
  listed.reserve(records.size());
  // The sites come from their records, since the manifest holds no more than name, folder and
  // digest.
  for (const SiteRecord& record : records) listed.push_back(record.site);
  MergedNetwork merged;
  try {
    options = BatchOptionsJSON::read(manifest->options);
    merged.network.sites = NetworkSites::resolve(listed, options.shared);
  } catch (const std::exception& error) {
    throw BatchMergeError("Couldn't read " + BatchFolder::manifestPath(folder).string() + ": " + errorText(error));
  }
  merged.network.settings = NetworkRunSettings{options.shared.modelSettings, options.shared.bearingCount,
                                               options.shared.samplesPerBearing, options.direction, options.clutter};
  merged.version = manifest->version;
  std::set<std::string> missingTiles;
  // The set drops the keys that neighbouring sites both lack and leaves the rest sorted.
  for (const SiteRecord& record : records) missingTiles.insert(record.missingTileKeys.begin(), record.missingTileKeys.end());
  merged.missingTileKeys.assign(missingTiles.begin(), missingTiles.end());

  std::optional<SignalRasterLayout> layout;
  std::optional<NetworkComposer> composer;
  if (composesMap) {
    layout = NetworkRunner::planMap(merged.network.sites, options.shared.samplesPerBearing, options.cellSizeMeters);
    // The first site's model gives the unit and the bands for the whole map.
    const PropagationModelType model = merged.network.sites.front().parameters.propagationModel;
    composer.emplace(*layout, signalUnit(model), bands(model), merged.network.sites.size());
  }
  // Sized before the loop, so that workers write to separate elements without a lock and the
  // vector does not move under them.
  if (keepsResults) merged.network.results.resize(merged.network.sites.size());

  const fs::path sitesFolder = BatchFolder::sitesFolder(folder);
  std::mutex mutex;
  std::size_t read = 0;
  std::map<std::size_t, std::string> failures;  // by site, so the first in order is told
  // A grain of 1 lets a worker take a single site. Results are stored and composer->add is called
  // outside the mutex, so add has to allow calls from several threads at once.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, records.size(), 1), [&](const auto& range) {
    for (std::size_t index = range.begin(); index != range.end(); ++index) {
      const fs::path siteFolder = sitesFolder / manifest->sites[index].folder;
      // Declared outside the try so that the handlers can name the file that was being read.
      fs::path file;
      try {
        if (keepsResults) {
          file = siteFolder / BatchFolder::resultFileName;
          merged.network.results[index] =
              readCoverageJSON(BatchFolder::readSiteFile(file, BatchFolder::maximumResultBytes));
        }
        if (composer) {
          file = siteFolder / BatchFolder::signalMapFileName;
          const SiteWindowPlace& place = records[index].window;
          // The record's window was placed when the site was computed, the layout is planned anew
          // here; the two are compared before the window's size is used to read the values.
          if (!place.fitsIn(*layout)) {
            throw BatchMergeError("Couldn't read " + file.string() + ": its window lies outside the network's map");
          }
          SiteRaster raster;
          raster.window = place.on(*layout);
          raster.values = readSignalGeoTIFFValues(file, place.columnCount, place.rowCount);
          composer->add(index, raster);
        }
      } catch (const BatchMergeError& error) {
        const std::lock_guard lock(mutex);
        failures.emplace(index, error.what());
      } catch (const SignalRasterReadError& error) {
        const std::lock_guard lock(mutex);
        failures.emplace(index, error.what());
      } catch (const fs::filesystem_error& error) {
        const std::lock_guard lock(mutex);
        failures.emplace(index, "Couldn't read " + file.string() + ": " + error.code().message());
      } catch (const std::exception& error) {
        const std::lock_guard lock(mutex);
        failures.emplace(index, "Couldn't read " + file.string() + ": " + errorText(error));
      }
      // A failed site is counted too, so the progress still reaches the total. The callback runs
      // under the mutex, which keeps its calls apart and its count rising, but makes the other
      // workers wait for it.
      const std::lock_guard lock(mutex);
      ++read;
      if (onProgress) onProgress(read, records.size());
    }
  });
  if (!failures.empty()) {
    // A failed site does not stop the others, and the map is ordered by index: when sites 7 and 2
    // both fail, site 2's message is thrown, whichever thread came first.
    throw BatchMergeError(failures.begin()->second);
  }
  if (composer) merged.network.map = std::move(*composer).finish();
  return merged;
}

}  // namespace vantorel
