#pragma once

// The site the engine and profile tests run from, and the station the window starts
// with there, written out once so that a test's expected numbers and files rest on
// one set of inputs.

#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel::testing {

inline const GeoCoordinate testSite{36.578581, -118.291995};

// The window's starting station at `testSite`: a 30.48 m antenna of 6 dBi with 50 W
// at 146.52 MHz, a receiver 1.5 m up with 0 dBi and no feed line loss, scored with
// `model` out to `rangeKm` (40.2336 km is the window's 25 miles).
inline SiteParameters testSiteParameters(PropagationModelType model, double rangeKm = 40.2336) {
  return SiteParameters(testSite, 30.48, 6.0, 50.0, 146.52, rangeKm, model, 1.5, 0.0);
}

}  // namespace vantorel::testing
