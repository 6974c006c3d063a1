#pragma once

// The AVX2 bodies of the scans of PathScans.h, for PathScans.cpp alone. They live in
// a translation unit of their own, the only one compiled for AVX2, and are called
// only after the processor check. Their interface is plain numbers and pointers:
// that unit includes no header that defines inline code shared with the rest of the
// program, so no function compiled for AVX2 can stand in for a portable one at link
// time.
//
// `pointPairs` is the profile as (distance, ground) pairs, point i at
// pointPairs[2 i]. Each body walks points [from, from + 4 × groups) and returns the
// best of that range with the lowest index among equals (index -1: none counted);
// the caller merges it with what precedes and continues with the plain loop after.
// The bulge divisor is passed in (GeoMath::earthBulgeDivisorMeters) because its
// header is one of those this unit must not include.

#include <cstdint>

namespace vantorel::scan::avx2 {

struct Extreme {
  double value;
  std::int64_t index;
};

// The least clearance (percent) over the range; value is the largest double when
// none counted.
Extreme clearanceBody(const double* pointPairs, std::int64_t from, std::int64_t groups, double bulgeDivisorMeters,
                      double totalDistanceMeters, double transmitterHeightASL, double receiverHeightASL,
                      double wavelengthMeters);

// The greatest height above the line over the range; value is minus the largest
// double when none counted.
Extreme edgeBody(const double* pointPairs, std::int64_t from, std::int64_t groups, double bulgeDivisorMeters,
                 double lowDistanceMeters, double highDistanceMeters, double lowHeightASL, double highHeightASL);

// The highest of a_i + (x_i − x0) s over the range with its lowest index, and the
// highest over every other point; both minus the largest double when the range
// keeps no value. Distances and intercepts are given side by side (x_i =
// distances[i], a_i = intercepts[i]).
struct TwoExtremes {
  double value;
  std::int64_t index;
  double second;
};
TwoExtremes twoHighestBody(const double* distances, const double* intercepts, std::int64_t from, std::int64_t groups,
                           double originDistanceMeters, double slope);

}  // namespace vantorel::scan::avx2
