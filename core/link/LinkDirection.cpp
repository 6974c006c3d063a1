#include "core/link/LinkDirection.h"

namespace vantorel {

std::string_view rawValue(LinkDirection direction) {
  switch (direction) {
    case LinkDirection::talkOut:
      return "out";
    case LinkDirection::talkIn:
      return "in";
    case LinkDirection::bothWays:
      return "both";
  }
  return "out";
}

std::string_view displayName(LinkDirection direction) {
  switch (direction) {
    case LinkDirection::talkOut:
      return "Talk-out";
    case LinkDirection::talkIn:
      return "Talk-in";
    case LinkDirection::bothWays:
      return "Both ways";
  }
  return "Talk-out";
}

}  // namespace vantorel
