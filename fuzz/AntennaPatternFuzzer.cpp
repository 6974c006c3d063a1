// Reading a pattern file either gives a pattern of 360 finite, non-negative losses
// (and, with a vertical block, 360 more) that a profile carries and reads back
// equal, tilted or not, or fails with AntennaPatternError; no other exception and no
// crash, whatever the bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/antenna/AntennaPattern.h"
#include "core/profile/RepeaterProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
  vantorel::AntennaPattern pattern;
  try {
    pattern = vantorel::AntennaPattern::parse(bytes);
  } catch (const vantorel::AntennaPatternError&) {
    return 0;
  }
  for (const double loss : pattern.horizontalLossDb) {
    if (!std::isfinite(loss) || loss < 0.0) {
      std::abort();
    }
  }
  for (const double angle : {-720.5, -0.25, 0.0, 359.5, 359.999999, 1e9}) {
    const double loss = pattern.lossDb(angle);
    if (!std::isfinite(loss) || loss < 0.0) {
      std::abort();
    }
  }
  if (pattern.verticalLossDb) {
    for (const double loss : *pattern.verticalLossDb) {
      if (!std::isfinite(loss) || loss < 0.0) {
        std::abort();
      }
    }
    for (const double angle : {-90.0, -0.25, 0.0, 8.7, 90.0, 359.999999, 1e9}) {
      const double loss = pattern.verticalCutLossDb(angle);
      if (!std::isfinite(loss) || loss < 0.0) {
        std::abort();
      }
    }
  }

  // The name is UTF-8 (the reader converts Latin-1), so a profile can always hold it.
  vantorel::RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.unitSystemRawValue = "Metric (m, km)";
  profile.parameters.location = vantorel::GeoCoordinate(0.0, 0.0);
  for (const double downtilt : {0.0, 6.0}) {
    profile.directionalAntenna = vantorel::DirectionalAntenna{pattern, 0.0, downtilt};
    const std::string written = profile.writeJSON();
    const auto again = vantorel::RepeaterProfile::readJSON(std::span<const char>(written.data(), written.size()));
    if (!(again.directionalAntenna == profile.directionalAntenna)) {
      std::abort();
    }
  }
  return 0;
}
