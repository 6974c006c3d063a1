#include "core/raster/BandRaster.h"

#include <algorithm>

#include "core/support/Precondition.h"

namespace vantorel {

std::vector<CoverageBand> bandsByStrength(std::span<const CoverageBand> bands) {
  std::vector<CoverageBand> sorted(bands.begin(), bands.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.strength < b.strength; });
  return sorted;
}

std::uint8_t bandIndexOf(double score, std::span<const CoverageBand> bandsAscending) {
  std::uint8_t index = BandRaster::noBand;
  for (std::size_t b = 0; b < bandsAscending.size(); ++b) {
    // NaN meets no threshold.
    if (score >= bandsAscending[b].minimumScore) {
      index = static_cast<std::uint8_t>(b + 1);
    }
  }
  return index;
}

BandRaster BandRaster::classify(const SignalRaster& raster, std::span<const CoverageBand> bands) {
  VANTOREL_PRECONDITION(bands.size() <= 255, "a band raster holds at most 255 bands");
  BandRaster classified;
  classified.layout = raster.layout;
  classified.bands = bandsByStrength(bands);
  classified.cells.resize(raster.values.size(), noBand);
  for (std::size_t i = 0; i < raster.values.size(); ++i) {
    const float value = raster.values[i];
    if (value != SignalRaster::noDataValue) {
      classified.cells[i] = bandIndexOf(value, classified.bands);
    }
  }
  return classified;
}

}  // namespace vantorel
