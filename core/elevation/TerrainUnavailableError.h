#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/elevation/SRTMCell.h"
#include "core/elevation/UnusableCacheFile.h"

namespace vantorel {

// Tiles a run needs could not be had (no network, a server failure). The message
// starts with the elevation error's own description and names the tiles and the
// folder where .hgt files make the run work without the network:
//   "Network error fetching elevation tile: Could not resolve host: example.org;
//    tile N44W071 (put N44W071.hgt into /home/ann/.cache/Vantorel/ElevationCache to
//    work offline)"
// (one line), "tiles N43W072, N44W071 (put N43W072.hgt and N44W071.hgt into …)" for
// several. A file of one of those tiles that was there but not used is named with
// why, so that a user who did put a file there learns what was wrong with it:
//   "… to work offline; the N44W071.hgt there was not used: it is empty; it was
//    set aside as N44W071.hgt.bad-20250101T120000Z)"
class TerrainUnavailableError : public std::runtime_error {
 public:
  // `cells` sorted, not empty; `causeDescription` the description of the first
  // failure.
  TerrainUnavailableError(std::string causeDescription, std::vector<SRTMCell> cells,
                          std::filesystem::path cacheDirectory, std::vector<UnusableCacheFile> unusedFiles = {});

  const std::string& causeDescription() const { return causeDescription_; }
  const std::vector<SRTMCell>& cells() const { return cells_; }
  const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
  const std::vector<UnusableCacheFile>& unusedFiles() const { return unusedFiles_; }

 private:
  std::string causeDescription_;
  std::vector<SRTMCell> cells_;
  std::filesystem::path cacheDirectory_;
  std::vector<UnusableCacheFile> unusedFiles_;
};

}  // namespace vantorel
