#pragma once

// Stand-ins for the view model's two platform collaborators, a view model on them,
// and a helper to wait for background runs.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/elevation/ElevationSource.h"
#include "core/engine/ElevationProviding.h"
#include "platform/qt/LocationManager.h"
#include "platform/qt/MainThreadJobs.h"
#include "ui/state/CoverageViewModel.h"

namespace vantorel::testing {

// Ground heights from a function; optionally fails at one lookup and optionally
// holds every lookup until released.
class FakeElevationSource final : public ElevationProviding {
 public:
  explicit FakeElevationSource(std::function<double(const GeoCoordinate&)> height =
                                   [](const GeoCoordinate&) { return 100.0; })
      : height_(std::move(height)) {}

  // Lookup number `index` (0-based, in call order) throws `error`.
  void failAt(long index, std::function<void()> thrower) {
    failIndex_ = index;
    thrower_ = std::move(thrower);
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Lookups that have started waiting while held.
  long waiting() const { return waiting_.load(); }
  long calls() const { return calls_.load(); }

  double elevationMeters(const GeoCoordinate& coordinate) override {
    const long index = calls_.fetch_add(1);
    {
      std::unique_lock lock(mutex_);
      if (held_) {
        waiting_.fetch_add(1);
        changed_.wait(lock, [this] { return !held_; });
      }
    }
    if (thrower_ && index == failIndex_) {
      thrower_();
    }
    return height_(coordinate);
  }

 private:
  std::function<double(const GeoCoordinate&)> height_;
  std::atomic<long> calls_{0};
  std::atomic<long> waiting_{0};
  long failIndex_ = -1;
  std::function<void()> thrower_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
};

// A location manager driven by the test: a settable status, counted requests, and
// notifications sent on demand (from any thread).
class FakeLocationManager final : public LocationManager {
 public:
  LocationAuthorizationStatus status = LocationAuthorizationStatus::authorizedWhenInUse;
  int authorizationRequests = 0;
  int locationRequests = 0;
  // Called inside requestWhenInUseAuthorization / requestLocation, for answers that
  // come back at once.
  std::function<void(FakeLocationManager&)> onAuthorizationRequest;
  std::function<void(FakeLocationManager&)> onLocationRequest;

  LocationAuthorizationStatus authorizationStatus() const override { return status; }
  void requestWhenInUseAuthorization() override {
    ++authorizationRequests;
    if (onAuthorizationRequest) {
      onAuthorizationRequest(*this);
    }
  }
  void requestLocation() override {
    ++locationRequests;
    if (onLocationRequest) {
      onLocationRequest(*this);
    }
  }

  void sendAuthorizationChange() { delegate()->locationManagerDidChangeAuthorization(*this); }
  void sendLocations(const std::vector<LocationFix>& fixes) {
    delegate()->locationManagerDidUpdateLocations(*this, fixes);
  }
  void sendFailure(const QString& text, bool accessDenied = false) {
    delegate()->locationManagerDidFail(*this, LocationFailure{accessDenied, text});
  }
};

// A window's view model on `terrain` (flat ground unless given) and a fake location
// manager.
inline std::unique_ptr<CoverageViewModel> makeViewModel(
    std::shared_ptr<ElevationProviding> terrain = std::make_shared<FakeElevationSource>()) {
  return std::make_unique<CoverageViewModel>(plainElevationSource(std::move(terrain)),
                                             std::make_unique<FakeLocationManager>());
}

// Waits until every background run has ended, then runs the main-thread jobs they
// posted.
inline void finishBackgroundRuns() {
  qt::waitForBackgroundRuns();
  QCoreApplication::processEvents();
}

}  // namespace vantorel::testing
