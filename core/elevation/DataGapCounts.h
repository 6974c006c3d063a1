#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vantorel {

// How many terrain samples fell in data gaps of the SRTM tiles: points whose height
// leaned on a void sample (-32768), which reads as 0 m, so the ground there is lower
// than it is and the coverage optimistic. Counted by the tile provider over its life.
struct DataGapCounts {
  // Every terrain sample the provider answered, gaps or not, missing tiles included.
  std::uint64_t terrainSampleCount = 0;
  // Per tile key ("N36W085"), the samples that leaned on a void; only tiles with any.
  std::map<std::string, std::uint64_t> gapSampleCountByTileKey;

  // The samples counted after `earlier`, a reading of the same counts taken before:
  // what one run added to a provider that answered others before it.
  DataGapCounts since(const DataGapCounts& earlier) const {
    DataGapCounts added;
    added.terrainSampleCount = terrainSampleCount - earlier.terrainSampleCount;
    for (const auto& [key, count] : gapSampleCountByTileKey) {
      const auto before = earlier.gapSampleCountByTileKey.find(key);
      const std::uint64_t fresh = count - (before == earlier.gapSampleCountByTileKey.end() ? 0 : before->second);
      if (fresh > 0) {
        added.gapSampleCountByTileKey.emplace(key, fresh);
      }
    }
    return added;
  }
};

}  // namespace vantorel
