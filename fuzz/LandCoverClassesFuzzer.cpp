// Reading a land-cover class file either gives a legend whose every class maps to
// one of the clutter kinds, or fails with LandCoverClassesError naming the source;
// no other exception and no crash, whatever the bytes. Read again, the same text
// gives the same legend.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/terrain/LandCoverMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vantorel::LandCoverLegend legend;
  try {
    legend = vantorel::LandCoverLegend::parse(text, "classes.csv");
  } catch (const vantorel::LandCoverClassesError& error) {
    if (std::string_view(error.what()).rfind("classes.csv: ", 0) != 0) {
      std::abort();
    }
    return 0;
  }
  const vantorel::LandCoverLegend again = vantorel::LandCoverLegend::parse(text, "classes.csv");
  for (const std::int64_t landCoverClass : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{10}, std::int64_t{50},
                                            std::int64_t{255}, INT64_MIN, INT64_MAX}) {
    const vantorel::Clutter clutter = legend.clutterOf(landCoverClass);
    if (rawValue(clutter).empty() || clutter != again.clutterOf(landCoverClass)) {
      std::abort();
    }
  }
  return 0;
}
