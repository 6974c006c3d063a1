#pragma once

#include <vector>

#include <QString>

namespace vantorel {

// What the platform says about the program's permission to learn the computer's
// position. Values as the platform numbers them; every value from 3 on means
// authorized (3 always, 4 while in use).
enum class LocationAuthorizationStatus : int {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorizedAlways = 3,
  authorizedWhenInUse = 4,
};

// One position report, degrees (north and east positive).
struct LocationFix {
  double latitude = 0.0;
  double longitude = 0.0;
};

// A failed request as the platform words it.
struct LocationFailure {
  // The system or the user refused location access (on Linux: GeoClue denied it).
  bool accessDenied = false;
  QString localizedDescription;
};

class LocationManager;

// Receiver of a manager's answers. A manager may call these on any thread, also
// from inside one of its own operations; receivers must only schedule work.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void locationManagerDidChangeAuthorization(LocationManager& manager) = 0;
  // Oldest first; may be empty.
  virtual void locationManagerDidUpdateLocations(LocationManager& manager,
                                                 const std::vector<LocationFix>& locations) = 0;
  virtual void locationManagerDidFail(LocationManager& manager, const LocationFailure& failure) = 0;
};

// The platform's location service, reduced to what the program needs: the
// authorization status, a request for authorization, a one-time position request,
// and answers through the delegate. Answers arrive later, never as return values.
//
// Thread safety: operations are called on the main thread only.
class LocationManager {
 public:
  virtual ~LocationManager() = default;

  virtual LocationAuthorizationStatus authorizationStatus() const = 0;
  // Asks the user; the answer arrives as an authorization notification.
  virtual void requestWhenInUseAuthorization() = 0;
  // One position; the answer arrives as a locations or a failure notification.
  virtual void requestLocation() = 0;

  // Not owned; the delegate outlives the manager or clears itself first.
  void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
  LocationManagerDelegate* delegate() const { return delegate_; }

 private:
  LocationManagerDelegate* delegate_ = nullptr;
};

}  // namespace vantorel
