#pragma once

#include <array>
#include <string_view>

#include "core/support/RawValueEnum.h"

namespace vantorel {

// What stands on the ground around a station, as ITU-R P.2108's height gain terminal
// correction tells the kinds apart. Open ground and water are `none`: the
// propagation models handle them themselves. The raw value is the class's name in a
// land-cover class file ("none", "suburban", "urban", "trees", "denseUrban").
enum class Clutter {
  none,
  suburban,
  urban,
  trees,  // trees and forest
  denseUrban,
};

template <>
struct EnumCases<Clutter> {
  static constexpr std::array all{Clutter::none, Clutter::suburban, Clutter::urban, Clutter::trees,
                                  Clutter::denseUrban};
};

std::string_view rawValue(Clutter clutter);

}  // namespace vantorel
