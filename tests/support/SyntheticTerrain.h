#pragma once

// In-memory elevation sources for engine tests and benchmarks: exact, cheap and
// free of I/O, so a coverage run over them measures the engine alone.

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/engine/ElevationProviding.h"
#include "core/geodesy/GeoMath.h"

namespace vantorel::testing {

// Ground at a constant height everywhere.
class FlatTerrain final : public ElevationProviding {
 public:
  explicit FlatTerrain(double heightMeters = 0.0) : heightMeters_(heightMeters) {}
  double elevationMeters(const GeoCoordinate&) override {
    ++lookups;
    return heightMeters_;
  }
  std::atomic<long> lookups{0};

 private:
  double heightMeters_;
};

// A round hill (cosine-shaped) of the given height and radius on flat ground.
class HillTerrain final : public ElevationProviding {
 public:
  HillTerrain(GeoCoordinate summit, double baseMeters, double hillHeightMeters, double radiusMeters)
      : summit_(summit), base_(baseMeters), height_(hillHeightMeters), radius_(radiusMeters) {}
  double elevationMeters(const GeoCoordinate& c) override {
    const double d = GeoMath::distanceMeters(summit_, c);
    if (d >= radius_) return base_;
    return base_ + height_ * 0.5 * (1.0 + std::cos(GeoMath::pi * d / radius_));
  }

 private:
  GeoCoordinate summit_;
  double base_, height_, radius_;
};

// A straight north–south ridge at a fixed longitude, with rolling ground elsewhere:
// blocks every bearing with an eastward component beyond it.
class RidgeTerrain final : public ElevationProviding {
 public:
  RidgeTerrain(double ridgeLongitude, double ridgeHeightMeters, double halfWidthDegrees)
      : longitude_(ridgeLongitude), height_(ridgeHeightMeters), halfWidth_(halfWidthDegrees) {}
  double elevationMeters(const GeoCoordinate& c) override {
    const double rolling = 50.0 + 30.0 * std::sin(c.latitude * 40.0) * std::cos(c.longitude * 35.0);
    const double off = std::fabs(c.longitude - longitude_);
    return off < halfWidth_ ? rolling + height_ * (1.0 - off / halfWidth_) : rolling;
  }

 private:
  double longitude_, height_, halfWidth_;
};

// The error a FailingTerrain throws; tests check it arrives unchanged.
class SyntheticLookupError : public std::runtime_error {
 public:
  SyntheticLookupError(std::string message, long id) : std::runtime_error(std::move(message)), id(id) {}
  long id;
};

// Delegates to a function, so a test can fail, delay or count chosen points.
class ScriptedTerrain final : public ElevationProviding {
 public:
  explicit ScriptedTerrain(std::function<double(const GeoCoordinate&)> answer) : answer_(std::move(answer)) {}
  double elevationMeters(const GeoCoordinate& c) override {
    ++lookups;
    return answer_(c);
  }
  std::atomic<long> lookups{0};

 private:
  std::function<double(const GeoCoordinate&)> answer_;
};

}  // namespace vantorel::testing
