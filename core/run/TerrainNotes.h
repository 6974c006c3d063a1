#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/elevation/DataGapCounts.h"
#include "core/elevation/UnusableCacheFile.h"

// The sentences that tell a user what a run's terrain lacked, as the window shows
// them and the command line prints them (after its "note: ").
namespace vantorel::TerrainNotes {

// "41 % of the terrain samples fell in data gaps of N36W085 and were read as 0 m.",
// or for several tiles the whole share and then each tile's (the first
// TileKeyList::mostListed, then a count). Shares are whole percent, never rounded to
// 0 or 100 when they are neither. None when no sample fell in a gap.
std::optional<std::string> dataGaps(const DataGapCounts& counts);

// "the cache file /…/N34W118.hgt was no usable tile (it is empty); it was moved to
// N34W118.hgt.bad-… and the tile downloaded again."
std::string unusableCacheFile(const UnusableCacheFile& file);

// "No elevation data exists for N36W118; that area was read as sea level (0 m).",
// "… for N36W118 and N36W119; those areas …" (TileKeyList::joined); none for none.
std::optional<std::string> missingTiles(const std::vector<std::string>& missingTileKeys);

// What a run's result lacked: missingTiles() then dataGaps(), those that apply. The
// files of the result carry them (CoverageResult::terrainNotes).
std::vector<std::string> ofRun(const std::vector<std::string>& missingTileKeys, const DataGapCounts& dataGaps);

}  // namespace vantorel::TerrainNotes
