#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/antenna/AntennaPattern.h"
#include "core/engine/PathProfile.h"
#include "core/run/AnalysisDetail.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/units/UnitSystem.h"
#include "ui/state/CoverageInputs.h"

namespace vantorel {

class CoverageViewModel;

// The state of a window's path profile: the point asked for, the profile once
// computed, and the message when it could not be. A request takes the window's
// current inputs, checked as a run checks them, and the window's own elevation
// provider; the heights are looked up on a background thread (tiles may have to be
// downloaded), so a request returns at once. Only the latest request's outcome is
// kept: one that arrives for an earlier request is dropped. Each finished coverage
// run asks for the profile to the same point again, with the inputs of then; an
// input changed meanwhile marks the profile outdated (isOutdated) until it is asked
// for again.
//
// Thread safety: main thread only; the background work reports back through
// main-thread jobs that hold this object weakly.
class PathProfileViewModel final : public QObject {
  Q_OBJECT

 public:
  // `coverage` supplies the inputs, the unit system and the provider; it must outlive
  // this object (the window's content owns both).
  explicit PathProfileViewModel(CoverageViewModel* coverage, QObject* parent = nullptr);

  // Validates the inputs and starts the profile to `destination`, or sets
  // errorMessage to the run's refusal ("Enter a valid latitude …").
  void requestProfile(const GeoCoordinate& destination);
  // The profile to a typed point ("lat, lon" in either notation, LocalCoordinateText),
  // or errorMessage saying it does not read; false then, and nothing else changes.
  bool requestProfileTo(const QString& typedDestination);
  // The profile to the same point with the inputs as they are now.
  void refresh();

  const std::optional<GeoCoordinate>& destination() const { return destination_; }
  const std::optional<PathProfile>& profile() const { return profile_; }
  bool isComputing() const { return isComputing_; }
  // Whether the profile (shown or under way) was asked for with other inputs than the
  // window holds now: the site, radio, model, its settings, the Detail or the
  // directional antenna. False without a profile.
  bool isOutdated() const { return isOutdated_; }
  // The latest failure: the refusal of the inputs, the destination's problem, or
  // "Path profile failed: " and the elevation error.
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  UnitSystem unitSystem() const;
  CoverageViewModel* coverage() const { return coverage_; }

 signals:
  // Emitted after each change of the destination, profile, state or message.
  void changed();
  // The unit system of the window changed; distances and heights are shown in it.
  void unitSystemChanged();

 private:
  void finish(std::uint64_t request, std::optional<PathProfile> profile, const QString& failure);
  // What a profile is made of; two requests with equal inputs give the same profile.
  struct Inputs {
    std::optional<SiteParameters> parameters;
    ModelSettings modelSettings;
    AnalysisDetail detail = AnalysisDetail::standard;
    std::shared_ptr<const AntennaPattern> pattern;
    double azimuthDegrees = 0.0;
    double downtiltDegrees = 0.0;
    CoverageInputs::TerrainPaths terrain;
  };
  Inputs currentInputs() const;
  void refreshOutdated();

  CoverageViewModel* coverage_;
  std::optional<GeoCoordinate> destination_;
  std::optional<PathProfile> profile_;
  bool isComputing_ = false;
  std::optional<QString> errorMessage_;
  std::uint64_t latestRequest_ = 0;
  Inputs requested_;  // of the latest request
  bool isOutdated_ = false;
};

}  // namespace vantorel
