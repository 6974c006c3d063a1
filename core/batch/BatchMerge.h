#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/CoverageResult.h"
#include "core/network/NetworkResult.h"
#include "core/network/NetworkInputs.h"
#include "core/network/NetworkMap.h"

namespace vantorel {

// A batch's sites put together as `network` has them once it has run them: the
// products of the network are written from this, by the same writers.
struct MergedNetwork {
  // The sites' inputs, the map when composed, their results when kept, and the run.
  NetworkResult network;
  std::string version;  // of the program that computed the sites
  // Sorted keys of the tiles the sites' terrain lacked, all sites together.
  std::vector<std::string> missingTileKeys;
};

// A batch's folder that cannot be merged as it stands: sites are missing, out of
// date or unreadable, or were computed with other options than the batch's. Each
// problem is a sentence naming the sites (problems()); what() is them all, one a
// line.
class BatchMergeRefusal : public std::runtime_error {
 public:
  explicit BatchMergeRefusal(std::vector<std::string> problems);
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

// A file of a batch's folder that could not be read although the sites are all
// there: what() is "Couldn't read FILE: " and the reason.
class BatchMergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The merge of a batch's folder (BatchFolder): every site of its list (the
// manifest) taken from its own folder, none computed. Each site's record must carry
// the digest the list gives it now and the list's options; then its result and its
// values on the map are read back and the map is composed (NetworkComposer) on the
// cells `network` plans for the same sites (NetworkRunner::planMap), so the
// products are those `network` writes for the same sites and options, byte for
// byte (a KMZ's entries carry the time it was written).
//
// Thread safety: a merge is not changed by a run; several may share one.
struct BatchMerge {
  bool composesMap = true;    // NetworkRunner::composesMap
  bool keepsResults = false;  // NetworkRunner::keepsResults
  // The sites read so far of the whole; one call at a time, from worker threads.
  std::function<void(std::size_t sitesRead, std::size_t siteCount)> onProgress;

  // Throws BatchMergeRefusal for a folder without a list of sites, a site missing
  // (no folder, no record, a pattern that could not be read), out of date (its
  // record's digest not the list's: its row changed) or unreadable (a record that
  // does not read), and for sites computed with other options or by another
  // version than the list's, naming the sites and what differs; BatchMergeError for
  // a list, result or signal map that cannot be read, or a site's window that does
  // not fit the map.
  MergedNetwork merge(const std::filesystem::path& folder) const;
};

}  // namespace vantorel
