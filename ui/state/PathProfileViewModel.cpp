#include "ui/state/PathProfileViewModel.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/engine/PathProfileCalculator.h"
#include "core/run/AnalysisDetail.h"
#include "core/run/PathProfileRunner.h"
#include "core/support/ErrorText.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "platform/qt/MainThreadJobs.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/LocalCoordinateText.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

PathProfileViewModel::PathProfileViewModel(CoverageViewModel* coverage, QObject* parent)
    : QObject(parent), coverage_(coverage) {
  connect(&coverage_->inputs(), &CoverageInputs::unitSystemChanged, this, &PathProfileViewModel::unitSystemChanged);
  // A finished run may have another model or other inputs than the chart: the
  // profile is asked for again, so it tells of the wedges the map now shows.
  connect(&coverage_->run(), &CoverageRun::coverageResultChanged, this, [this] {
    if (destination_ && coverage_->run().coverageResult()) {
      requestProfile(*destination_);
    }
  });
  // Another direction picked: the profile scores in it, as the map shows it.
  connect(&coverage_->inputs(), &CoverageInputs::linkDirectionChanged, this, [this] {
    if (destination_) {
      requestProfile(*destination_);
    }
  });
  CoverageInputs& inputs = coverage_->inputs();
  for (const auto changed :
       {&CoverageInputs::currentParametersChanged, &CoverageInputs::longleyRiceSettingsChanged,
        &CoverageInputs::calibrationOffsetDbChanged, &CoverageInputs::analysisDetailChanged,
        &CoverageInputs::antennaPatternChanged, &CoverageInputs::antennaAzimuthDegreesChanged,
        &CoverageInputs::antennaDowntiltDegreesChanged, &CoverageInputs::elevationFilePathsChanged,
        &CoverageInputs::landCoverChanged}) {
    connect(&inputs, changed, this, &PathProfileViewModel::refreshOutdated);
  }
}

PathProfileViewModel::Inputs PathProfileViewModel::currentInputs() const {
  const CoverageInputs& inputs = coverage_->inputs();
  return Inputs{inputs.currentParameters(),      inputs.modelSettings(),           inputs.analysisDetail(),
                inputs.antennaPattern(),         inputs.antennaAzimuthDegrees(),   inputs.antennaDowntiltDegrees(),
                inputs.terrainPaths()};
}

void PathProfileViewModel::refreshOutdated() {
  bool outdated = false;
  if (destination_ && (profile_ || isComputing_)) {
    const Inputs now = currentInputs();
    const bool sameParameters = now.parameters && requested_.parameters && *now.parameters == *requested_.parameters;
    // A model reads only its own settings (the line-of-sight model no offset);
    // without a pattern the azimuth points nothing and the tilt leans nothing.
    const PropagationModelType model =
        now.parameters ? now.parameters->propagationModel : PropagationModelType::terrainDiffraction;
    const bool sameModelSettings =
        (model != PropagationModelType::longleyRice ||
         now.modelSettings.longleyRice == requested_.modelSettings.longleyRice) &&
        appliedCalibrationOffsetDb(model, now.modelSettings) ==
            appliedCalibrationOffsetDb(model, requested_.modelSettings);
    const bool samePattern = now.pattern == requested_.pattern ||
                             (now.pattern && requested_.pattern && *now.pattern == *requested_.pattern);
    const bool sameAzimuth = !now.pattern || now.azimuthDegrees == requested_.azimuthDegrees;
    const bool sameDowntilt = !now.pattern || now.downtiltDegrees == requested_.downtiltDegrees;
    outdated = !sameParameters || !sameModelSettings || now.detail != requested_.detail || !samePattern ||
               !sameAzimuth || !sameDowntilt || now.terrain != requested_.terrain;
  }
  if (outdated != isOutdated_) {
    isOutdated_ = outdated;
    emit changed();
  }
}

bool PathProfileViewModel::requestProfileTo(const QString& typedDestination) {
  const auto destination = LocalCoordinateText::parse(typedDestination);
  if (!destination) {
    errorMessage_ = "Couldn't parse \"" + typedDestination + "\" as the end point's coordinates. Expected something "
                    "like " + LocalCoordinateText::format(GeoCoordinate(36.6, -118.2)) + ".";
    emit changed();
    return false;
  }
  requestProfile(*destination);
  return true;
}

void PathProfileViewModel::refresh() {
  if (destination_) {
    requestProfile(*destination_);
  }
}

UnitSystem PathProfileViewModel::unitSystem() const { return coverage_->inputs().unitSystem(); }

void PathProfileViewModel::requestProfile(const GeoCoordinate& destination) {
  const std::uint64_t request = ++latestRequest_;  // an earlier request's outcome is now stale
  destination_ = destination;
  profile_.reset();
  requested_ = currentInputs();
  isOutdated_ = false;
  RunRefusal refusal{};
  const auto parameters = coverage_->inputs().validatedRunParameters(refusal);
  const auto elevationFiles =
      parameters ? coverage_->inputs().openElevationFiles(refusal) : std::nullopt;
  const auto landCover = elevationFiles ? coverage_->inputs().openLandCover(*parameters, refusal) : std::nullopt;
  if (!parameters || !elevationFiles || !landCover) {
    isComputing_ = false;
    errorMessage_ = QString::fromStdString(refusal.message);
    emit changed();
    return;
  }
  errorMessage_.reset();
  isComputing_ = true;
  emit changed();

  // The runner holds the terrain source, so the work keeps it alive if the window
  // closes meanwhile; this object is held only weakly. The spacing is that of the
  // runs the Detail makes, so the profile samples where the wedges were sampled.
  const AnalysisDetail detail = coverage_->inputs().analysisDetail();
  const QPointer<PathProfileViewModel> self(this);
  PathProfileRunner runner{withElevationFiles(coverage_->elevationSource(), *elevationFiles), bearingCount(detail),
                           samplesPerBearing(detail), coverage_->inputs().linkDirection()};
  runner.stationSurroundings = *landCover;
  qt::startBackgroundRun([runner = std::move(runner),
                          parameters = *parameters, modelSettings = coverage_->inputs().modelSettings(),
                          offsets = coverage_->inputs().antennaOffsets(), destination, self, request] {
    std::optional<PathProfile> profile;
    QString failure;
    try {
      // The run's offsets on the path's bearing, so the profile agrees with the
      // wedges. The source's downloads end when the program quits.
      profile = runner.run(parameters, modelSettings, destination, offsets, {}, tasks::CancellationToken());
    } catch (const PathProfileError& error) {
      failure = messageText(error.what());
    } catch (const std::exception& error) {
      failure = "Path profile failed: " + messageText(errorText(error));
    } catch (...) {
      failure = QStringLiteral("Path profile failed: An unexpected error occurred.");
    }
    qt::postToMainThread(self, [request, profile = std::move(profile), failure](PathProfileViewModel& model) mutable {
      model.finish(request, std::move(profile), failure);
    });
  });
}

void PathProfileViewModel::finish(std::uint64_t request, std::optional<PathProfile> profile, const QString& failure) {
  if (request != latestRequest_) {
    return;
  }
  isComputing_ = false;
  profile_ = std::move(profile);
  if (!profile_) {
    errorMessage_ = failure;
  }
  emit changed();
}

}  // namespace vantorel
