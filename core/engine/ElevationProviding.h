#pragma once

#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// A source of ground heights. elevationMeters() may block (a tile may be
// downloading) and may throw (the tile provider throws ElevationError); callers pass
// its exceptions on unchanged.
//
// Thread safety: implementations must accept any number of concurrent calls.
class ElevationProviding {
 public:
  virtual ~ElevationProviding() = default;
  // Ground height above sea level at `coordinate`, metres.
  virtual double elevationMeters(const GeoCoordinate& coordinate) = 0;
};

}  // namespace vantorel
