#include "ui/state/CoverageRun.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>

#include "core/run/CoverageRunner.h"
#include "core/run/TerrainNotes.h"
#include "core/support/ErrorText.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "platform/qt/MainThreadJobs.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/StoredValue.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

namespace {

// The share of a run's downloads received, from the reports of its tiles: several
// download side by side, and each report tells one tile's bytes. A tile not yet
// reported counts as nothing received; a tile of unknown size as well, and while no
// reported tile has a known size there is no share to tell.
class DownloadShare {
 public:
  std::optional<double> add(const TileDownloadProgress& download) {
    if (download.totalBytes && *download.totalBytes > 0) {
      received_[download.tileKey] =
          std::min(1.0, static_cast<double>(download.receivedBytes) / static_cast<double>(*download.totalBytes));
    }
    if (received_.empty()) {
      return std::nullopt;
    }
    double sum = 0.0;
    for (const auto& [key, fraction] : received_) {
      sum += fraction;
    }
    return std::min(1.0, sum / static_cast<double>(std::max<std::size_t>(download.tileCount, 1)));
  }

 private:
  std::map<std::string, double> received_;
};

QStringList toQStringList(const std::vector<std::string>& keys) {
  QStringList list;
  for (const std::string& key : keys) {
    list << QString::fromStdString(key);
  }
  return list;
}

QStringList terrainNotesOf(const CoverageRunOutcome& finished) {
  QStringList notes;
  for (const UnusableCacheFile& file : finished.unusableCacheFiles) {
    // The sentence goes on from the command line's "note: "; here it starts a line.
    QString sentence = QString::fromStdString(TerrainNotes::unusableCacheFile(file));
    sentence[0] = sentence[0].toUpper();
    notes << sentence;
  }
  if (auto gaps = TerrainNotes::dataGaps(finished.dataGaps)) {
    notes << QString::fromStdString(*gaps);
  }
  return notes;
}

// What the result of a run of the current inputs says of the antenna's vertical plane.
std::optional<AntennaTilt> resultTiltOf(const CoverageInputs& inputs, PropagationModelType model) {
  const std::optional<DirectionalAntenna> antenna = inputs.directionalAntenna();
  return antenna ? antennaTiltOf(*antenna, true, model) : std::nullopt;
}

}  // namespace

CoverageRun::CoverageRun(const CoverageInputs& inputs, UserMessages& messages, ElevationSource terrain,
                         QObject* parent)
    : QObject(parent), inputs_(inputs), messages_(messages), terrain_(std::move(terrain)) {
  connect(&inputs_, &CoverageInputs::currentParametersChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::antennaPatternChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::antennaAzimuthDegreesChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::antennaDowntiltDegreesChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::longleyRiceSettingsChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::calibrationOffsetDbChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::analysisDetailChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::elevationFilePathsChanged, this, &CoverageRun::refreshOutdated);
  connect(&inputs_, &CoverageInputs::landCoverChanged, this, &CoverageRun::refreshOutdated);
  // The picker shows another direction of the same result.
  connect(&inputs_, &CoverageInputs::linkDirectionChanged, this, [this] {
    if (coverageResult_) {
      emit shownResultChanged();
    }
  });
}

CoverageRun::~CoverageRun() { cancellation_.cancel(); }

void CoverageRun::setIsCalculating(bool calculating) {
  if (storeIfChanged(isCalculating_, calculating)) {
    emit isCalculatingChanged();
  }
}

void CoverageRun::setProgress(double fraction) {
  if (storeIfChanged(progress_, fraction)) {
    emit progressChanged();
  }
}

void CoverageRun::setCoverageResult(std::optional<CoverageResult> result) {
  publish(std::move(result), currentAntenna(), inputs_.terrainPaths());
}

CoverageRun::Antenna CoverageRun::currentAntenna() const {
  return Antenna{inputs_.antennaPattern(), inputs_.antennaAzimuthDegrees(), inputs_.antennaDowntiltDegrees()};
}

void CoverageRun::publish(std::optional<CoverageResult> result, Antenna antenna,
                          CoverageInputs::TerrainPaths terrain) {
  if (!coverageResult_ && !result) {
    return;
  }
  coverageResult_ = std::move(result);
  resultAntenna_ = std::move(antenna);
  resultTerrain_ = std::move(terrain);
  emit coverageResultChanged();
  emit shownResultChanged();
  refreshOutdated();
}

std::optional<CoverageResult> CoverageRun::shownResult() const {
  if (!coverageResult_) {
    return std::nullopt;
  }
  const LinkDirection direction = inputs_.linkDirection();
  return coverageResult_->hasDirection(direction) ? coverageResult_->inDirection(direction) : *coverageResult_;
}

void CoverageRun::refreshOutdated() {
  bool outdated = false;
  if (coverageResult_) {
    const auto parameters = inputs_.currentParameters();
    const Antenna now = currentAntenna();
    const bool samePattern = now.pattern == resultAntenna_.pattern ||
                             (now.pattern && resultAntenna_.pattern && *now.pattern == *resultAntenna_.pattern);
    // Without a pattern the azimuth points nothing and the tilt leans nothing, so
    // their values do not matter.
    const bool sameAzimuth = !now.pattern || now.azimuthDegrees == resultAntenna_.azimuthDegrees;
    const bool sameDowntilt = !now.pattern || now.downtiltDegrees == resultAntenna_.downtiltDegrees;
    // A model reads only its own settings: the others' changes do not matter.
    const PropagationModelType model = coverageResult_->siteParameters.propagationModel;
    const ModelSettings settings = inputs_.modelSettings();
    const ModelSettings& ran = coverageResult_->modelSettings;
    const bool sameModelSettings =
        (model != PropagationModelType::longleyRice || settings.longleyRice == ran.longleyRice) &&
        appliedCalibrationOffsetDb(model, settings) == appliedCalibrationOffsetDb(model, ran);
    // The fan is known from the scores the run kept; another detail casts another.
    const auto& grid = coverageResult_->signalGrid;
    const AnalysisDetail detail = inputs_.analysisDetail();
    const bool sameFan = !grid || (grid->bearingCount() == bearingCount(detail) &&
                                   grid->samplesPerBearing() == samplesPerBearing(detail));
    // Other terrain gives other wedges.
    const bool sameTerrain = inputs_.terrainPaths() == resultTerrain_;
    outdated = !parameters || !(*parameters == coverageResult_->siteParameters) || !samePattern || !sameAzimuth ||
               !sameDowntilt || !sameModelSettings || !sameFan || !sameTerrain;
  }
  if (storeIfChanged(resultIsOutdated_, outdated)) {
    emit resultIsOutdatedChanged();
  }
}

void CoverageRun::setDownloadStatus(const QString& status, std::optional<double> progress) {
  const bool statusChanged = storeIfChanged(downloadStatus_, status);
  if (storeIfChanged(downloadProgress_, status.isEmpty() ? std::nullopt : progress) || statusChanged) {
    emit downloadStatusChanged();
  }
}

void CoverageRun::setMissingTileKeys(const QStringList& keys) {
  if (storeIfChanged(missingTileKeys_, keys)) {
    emit missingTileKeysChanged();
  }
}

void CoverageRun::setTerrainNotes(const QStringList& notes) {
  if (storeIfChanged(terrainNotes_, notes)) {
    emit terrainNotesChanged();
  }
}

void CoverageRun::showTerrainOf(const Outcome& outcome) {
  setMissingTileKeys(outcome.missingTileKeys);
  setTerrainNotes(outcome.terrainNotes);
}

void CoverageRun::runCoverageCalculation() {
  RunRefusal refusal{};
  const auto parameters = inputs_.validatedRunParameters(refusal);
  const auto elevationFiles = parameters ? inputs_.openElevationFiles(refusal) : std::nullopt;
  const auto landCover = elevationFiles ? inputs_.openLandCover(*parameters, refusal) : std::nullopt;
  if (!parameters || !elevationFiles || !landCover) {
    messages_.setErrorMessage(QString::fromStdString(refusal.message), refusal.input);
    return;
  }

  // A run started over one under way replaces it: the earlier one is cancelled,
  // and what it replaced is what this one replaces.
  if (isCalculating_) {
    cancellation_.cancel();
  } else {
    replaced_ = Outcome{coverageResult_, missingTileKeys_, terrainNotes_, resultAntenna_, resultTerrain_};
  }
  const std::uint64_t number = ++runNumber_;
  cancellation_ = tasks::CancellationToken();

  messages_.clearError();
  setIsCalculating(true);
  setProgress(0.0);
  setCoverageResult(std::nullopt);
  setDownloadStatus(QString());
  showTerrainOf(Outcome{});

  // The runner holds the terrain source, so the run keeps it alive even when the
  // window closes meanwhile; this object itself is held only weakly.
  const QPointer<CoverageRun> self(this);
  // Every job names its run and is dropped when another is current by then.
  const auto post = [self, number](auto job) {
    qt::postToMainThread(self, [number, job = std::move(job)](CoverageRun& run) mutable {
      if (run.runNumber_ == number && run.isCalculating_) {
        job(run);
      }
    });
  };
  const AnalysisDetail detail = inputs_.analysisDetail();
  // Every direction at once: the picker then shows any of them without a new run,
  // for hardly more than one costs (the loss of each sample is found once).
  CoverageRunner runner{withElevationFiles(terrain_, *elevationFiles), bearingCount(detail), samplesPerBearing(detail),
                        true, LinkDirection::bothWays};
  runner.stationSurroundings = *landCover;
  qt::startBackgroundRun([runner = std::move(runner), terrainPaths = inputs_.terrainPaths(),
                          parameters = *parameters, modelSettings = inputs_.modelSettings(),
                          offsets = inputs_.antennaOffsets(), tilt = resultTiltOf(inputs_, parameters->propagationModel),
                          antenna = currentAntenna(),
                          cancellation = cancellation_, post] {
    CoverageRunner::Callbacks callbacks;
    // The callbacks come one at a time, so the share needs no lock.
    callbacks.onDownload = [post, share = std::make_shared<DownloadShare>()](const TileDownloadProgress& download) {
      post([status = QString::fromStdString(download.text()), progress = share->add(download)](CoverageRun& run) {
        run.setDownloadStatus(status, progress);
      });
    };
    callbacks.onTerrainReady = [post] { post([](CoverageRun& run) { run.setDownloadStatus(QString()); }); };
    callbacks.onProgress = [post](double fraction) {
      post([fraction](CoverageRun& run) { run.setProgress(fraction); });
    };
    Outcome outcome;
    QString failure;
    try {
      // Empty offsets (no pattern) are the omnidirectional run.
      CoverageRunOutcome finished = runner.run(parameters, modelSettings, offsets, callbacks, cancellation);
      finished.result.antennaTilt = tilt;
      // The antenna the run started with: the inputs may have moved on meanwhile.
      outcome = Outcome{std::move(finished.result), toQStringList(finished.missingTileKeys), terrainNotesOf(finished),
                        antenna, terrainPaths};
    } catch (const tasks::OperationCancelled&) {
      return;  // whoever cancelled has already put the window right
    } catch (const std::exception& error) {
      // ElevationError: its user-facing description; TerrainUnavailableError: that
      // and the tiles it could not get.
      failure = messageText(errorText(error));
    } catch (...) {
      failure = QStringLiteral("An unexpected error occurred.");
    }
    post([outcome = std::move(outcome), failure](CoverageRun& run) mutable {
      run.finish(std::move(outcome), failure);
    });
  });
}

void CoverageRun::cancelCoverageCalculation() {
  if (!isCalculating_) {
    return;
  }
  cancellation_.cancel();
  ++runNumber_;  // whatever the cancelled run still posts is stale
  Outcome replaced = std::exchange(replaced_, Outcome{});
  setDownloadStatus(QString());
  publish(std::move(replaced.result), std::move(replaced.antenna), std::move(replaced.terrain));
  showTerrainOf(replaced);
  messages_.setStatusMessage(QStringLiteral("Calculation cancelled."), UserMessages::StatusTopic::run);
  setIsCalculating(false);
}

void CoverageRun::finish(Outcome outcome, const QString& failureDescription) {
  replaced_ = Outcome{};
  setDownloadStatus(QString());
  if (outcome.result) {
    publish(std::move(outcome.result), std::move(outcome.antenna), std::move(outcome.terrain));
    showTerrainOf(outcome);
  } else {
    messages_.setErrorMessage("Coverage calculation failed: " + failureDescription);
  }
  setIsCalculating(false);
}

}  // namespace vantorel
