#include "core/reports/ErrorColorRamp.h"

#include <cmath>

namespace vantorel::ErrorColorRamp {

ColorRGBA colorAt(double errorDb) {
  if (std::isnan(errorDb)) {
    return stops[stops.size() / 2].color;
  }
  if (errorDb <= stops.front().errorDb) {
    return stops.front().color;
  }
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (errorDb <= stops[i].errorDb) {
      const Stop& low = stops[i - 1];
      const Stop& high = stops[i];
      const double t = (errorDb - low.errorDb) / (high.errorDb - low.errorDb);
      const auto mix = [t](double a, double b) { return a + (b - a) * t; };
      return {mix(low.color.r, high.color.r), mix(low.color.g, high.color.g), mix(low.color.b, high.color.b),
              mix(low.color.a, high.color.a)};
    }
  }
  return stops.back().color;
}

}  // namespace vantorel::ErrorColorRamp
