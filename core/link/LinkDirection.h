#pragma once

#include <array>
#include <string_view>

#include "core/support/RawValueEnum.h"

namespace vantorel {

// Which way a link is asked about. The repeater talks out to the user's station and
// hears the station talk in; a point is worth having where both work. The raw value
// is the command line's word and the stored form ("out", "in", "both").
enum class LinkDirection {
  talkOut,   // the repeater's transmitter heard by the station
  talkIn,    // the station's transmitter heard by the repeater's receiver
  bothWays,  // the weaker of the two: a point is worked both ways where both reach it
};

template <>
struct EnumCases<LinkDirection> {
  static constexpr std::array all{LinkDirection::talkOut, LinkDirection::talkIn, LinkDirection::bothWays};
};

std::string_view rawValue(LinkDirection direction);
// "Talk-out", "Talk-in", "Both ways": the window's picker, legends and file labels.
std::string_view displayName(LinkDirection direction);

}  // namespace vantorel
