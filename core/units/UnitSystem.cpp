#include "core/units/UnitSystem.h"

namespace vantorel {

std::string_view rawValue(UnitSystem system) {
  switch (system) {
    case UnitSystem::imperial:
      return "Imperial (ft, mi)";
    case UnitSystem::metric:
      return "Metric (m, km)";
  }
  return {};
}

std::string_view heightUnitLabel(UnitSystem system) { return system == UnitSystem::imperial ? "ft" : "m"; }

std::string_view distanceUnitLabel(UnitSystem system) { return system == UnitSystem::imperial ? "mi" : "km"; }

double heightFromMeters(UnitSystem system, double meters) {
  return system == UnitSystem::imperial ? meters / metersPerFoot : meters;
}

double metersFromHeight(UnitSystem system, double height) {
  return system == UnitSystem::imperial ? height * metersPerFoot : height;
}

double distanceFromKilometers(UnitSystem system, double kilometers) {
  return system == UnitSystem::imperial ? kilometers / kilometersPerMile : kilometers;
}

double kilometersFromDistance(UnitSystem system, double distance) {
  return system == UnitSystem::imperial ? distance * kilometersPerMile : distance;
}

}  // namespace vantorel
