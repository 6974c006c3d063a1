/*
 * Turns what a run recorded about its terrain into sentences for the user: tiles that do not
 * exist, samples that fell in data gaps, and cache files that had to be replaced. Where there is
 * nothing to report, no note is made.
 */
#include "core/run/TerrainNotes.h"

#include <cstdint>
#include <cstdio>

#include "core/elevation/TileKeyList.h"

namespace vantorel::TerrainNotes {

namespace {

// `whole` must not be zero; dataGaps() returns early in that case. Shares that would round to a
// misleading 0 % or 100 % are worded instead: 3 of 1000 gives "under 1 %", 996 of 1000 "over 99
// %".
std::string percentOf(std::uint64_t part, std::uint64_t whole) {
  const double percent = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  if (part > 0 && percent < 0.5) {
    return "under 1 %";
  }
  if (part < whole && percent >= 99.5) {
    return "over 99 %";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", percent);
  return text;
}

}  // namespace

std::optional<std::string> dataGaps(const DataGapCounts& counts) {
  if (counts.gapSampleCountByTileKey.empty() || counts.terrainSampleCount == 0) {
    return std::nullopt;
  }
  const std::uint64_t whole = counts.terrainSampleCount;
  if (counts.gapSampleCountByTileKey.size() == 1) {
    const auto& [key, gaps] = *counts.gapSampleCountByTileKey.begin();
    return percentOf(gaps, whole) + " of the terrain samples fell in data gaps of " + key + " and were read as 0 m.";
  }
  std::uint64_t allGaps = 0;
  std::string perTile;
  std::size_t listed = 0;
  for (const auto& [key, gaps] : counts.gapSampleCountByTileKey) {
    allGaps += gaps;
    // Every tile adds to the total and the count, but only the first mostListed are named; the
    // surplus becomes "and N more".
    if (listed++ < TileKeyList::mostListed) {
      perTile += (perTile.empty() ? "" : ", ") + percentOf(gaps, whole) + " in " + key;
    }
  }
  if (listed > TileKeyList::mostListed) {
    perTile += " and " + std::to_string(listed - TileKeyList::mostListed) + " more";
  }
  return percentOf(allGaps, whole) + " of the terrain samples fell in data gaps and were read as 0 m: " + perTile + ".";
}

std::optional<std::string> missingTiles(const std::vector<std::string>& missingTileKeys) {
  if (missingTileKeys.empty()) {
    return std::nullopt;
  }
  return "No elevation data exists for " + TileKeyList::joined(missingTileKeys) +
         (missingTileKeys.size() == 1 ? "; that area was" : "; those areas were") + " read as sea level (0 m).";
}

std::vector<std::string> ofRun(const std::vector<std::string>& missingTileKeys, const DataGapCounts& dataGaps) {
  std::vector<std::string> notes;
  if (auto note = missingTiles(missingTileKeys)) {
    notes.push_back(std::move(*note));
  }
  // Qualified because the parameter `dataGaps` hides the function of that name.
  if (auto note = TerrainNotes::dataGaps(dataGaps)) {
    notes.push_back(std::move(*note));
  }
  return notes;
}

std::string unusableCacheFile(const UnusableCacheFile& file) {
  std::string note = "the cache file " + file.path.string() + " was no usable tile (" + file.problem + ")";
  // Only the new file name is given here; the sentence already holds the full old path.
  if (file.movedTo) {
    return note + "; it was moved to " + file.movedTo->filename().string() + " and the tile downloaded again.";
  }
  return note + " and could not be moved aside; the tile was downloaded again.";
}

}  // namespace vantorel::TerrainNotes
