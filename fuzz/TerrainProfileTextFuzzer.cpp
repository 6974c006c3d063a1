// Reading a terrain profile text (any form path-loss reads: the published layout, the
// path profile's CSV, distance,height pairs) either gives a profile of at least two finite
// heights at a positive finite spacing, which the Longley-Rice model then takes, or
// fails with TerrainProfileTextError naming a line of the text; no other exception
// and no crash, whatever the bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/TerrainProfileText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vantorel::EvenlySpacedElevations profile;
  try {
    profile = vantorel::readAnyTerrainProfileText(text).profile;
  } catch (const vantorel::TerrainProfileTextError& error) {
    std::int64_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    if (error.line() < 1 || error.line() > lines) {
      std::abort();
    }
    return 0;
  }
  if (!(profile.spacingMeters > 0.0 && std::isfinite(profile.spacingMeters)) ||
      profile.elevationsMeters.size() < 2) {
    std::abort();
  }
  for (const double height : profile.elevationsMeters) {
    if (!std::isfinite(height)) {
      std::abort();
    }
  }
  (void)vantorel::LongleyRice::pointToPoint(vantorel::LongleyRiceSettings{}, 146.52, 30.0, 2.0, profile.spacingMeters,
                                            profile.elevationsMeters);
  return 0;
}
