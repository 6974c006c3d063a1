#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/antenna/AntennaPattern.h"
#include "core/elevation/ElevationSource.h"
#include "core/engine/CoverageResult.h"
#include "platform/tasks/Cancellation.h"
#include "ui/state/CoverageInputs.h"

namespace vantorel {

class UserMessages;

// A window's coverage run: started from the inputs, checked as every run is checked
// (RunRefusals), computed off the main thread on the window's terrain source (its
// tiles fetched first, CoverageRunner), with its downloads, progress and outcome
// brought back to the main thread, and cancellable.
//
// Each signal is emitted after its value changed, never for an equal write; a
// published result always counts as a change (every finished run is news to the
// map). Thread safety: main thread only. The background work reports back through
// main-thread jobs that hold this object weakly and name their run: a run whose
// window has closed, or that was cancelled, never touches it again, and keeps alive
// what it uses (the terrain source).
class CoverageRun final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isCalculating READ isCalculating WRITE setIsCalculating NOTIFY isCalculatingChanged)
  Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
  Q_PROPERTY(QString downloadStatus READ downloadStatus NOTIFY downloadStatusChanged)
  Q_PROPERTY(QStringList missingTileKeys READ missingTileKeys NOTIFY missingTileKeysChanged)
  Q_PROPERTY(QStringList terrainNotes READ terrainNotes NOTIFY terrainNotesChanged)
  Q_PROPERTY(bool resultIsOutdated READ resultIsOutdated NOTIFY resultIsOutdatedChanged)

 public:
  // `inputs` and `messages` must outlive this object.
  CoverageRun(const CoverageInputs& inputs, UserMessages& messages, ElevationSource terrain,
              QObject* parent = nullptr);
  // Cancels a run under way: no window is left to show it.
  ~CoverageRun() override;

  bool isCalculating() const { return isCalculating_; }  // false
  void setIsCalculating(bool calculating);
  // Fraction 0…1 of the running calculation.
  double progress() const { return progress_; }  // 0.0
  void setProgress(double fraction);
  // The last successful run's result; none before the first and while one runs.
  const std::optional<CoverageResult>& coverageResult() const { return coverageResult_; }
  // A result set from outside a run counts as made from the antenna the inputs have now.
  void setCoverageResult(std::optional<CoverageResult> result);
  // The result as the window shows it: in the direction the inputs pick
  // (CoverageInputs::linkDirection), which a window's run always computed; a
  // result without that direction (one set from outside) as it is. None without a
  // result. shownResultChanged follows a change of either.
  std::optional<CoverageResult> shownResult() const;
  // Whether a result is shown that the inputs no longer describe: its siteParameters
  // differ from currentParameters (which a site that does not read never matches),
  // or the directional antenna does (the pattern by its content, the azimuth and the
  // downtilt while a pattern is set), or the terrain's files (the elevation files, the land cover), or, for a Longley-Rice result, its settings, or, for a result
  // that kept its scores, the Detail's fan. The unit system and the band preset are views of the inputs,
  // not inputs, and never make a result outdated. False without a result.
  bool resultIsOutdated() const { return resultIsOutdated_; }
  // While the run's tiles download, the line that says so ("Downloading terrain
  // N44W071 — 12 of 25 MB (2 of 4 tiles)", TileDownloadProgress); empty otherwise.
  const QString& downloadStatus() const { return downloadStatus_; }  // ""
  // With it, the share 0…1 of the run's downloads received so far (its tiles
  // download side by side, each counted by its own bytes); none while no tile's
  // size is known yet, and without downloads. downloadStatusChanged follows a change
  // of either.
  const std::optional<double>& downloadProgress() const { return downloadProgress_; }  // none
  void setDownloadStatus(const QString& status, std::optional<double> progress = std::nullopt);
  // Keys of the result's tiles that have no data ("N36W118"), sorted: those areas
  // were read as sea level. The result's own, empty while a run is under way.
  const QStringList& missingTileKeys() const { return missingTileKeys_; }  // empty
  void setMissingTileKeys(const QStringList& keys);
  // What else the result's terrain lacked, a sentence each (TerrainNotes): the cache
  // files set aside and fetched again, then the share of the samples that fell in
  // data gaps and were read as 0 m. The result's own, empty while a run is under way.
  const QStringList& terrainNotes() const { return terrainNotes_; }  // empty
  void setTerrainNotes(const QStringList& notes);

  // Validates the inputs and starts a run off the main thread, or sets the error.
  // Returns at once; not refused while a run is under way (the panel disables its
  // button).
  void runCoverageCalculation();
  // Stops the run under way: its downloads are abandoned and its work ends soon on
  // its own; the result it replaced comes back, and statusMessage says
  // "Calculation cancelled.". Nothing happens while no run is under way.
  void cancelCoverageCalculation();

 signals:
  void isCalculatingChanged();
  void progressChanged();
  void coverageResultChanged();
  void shownResultChanged();
  void downloadStatusChanged();
  void missingTileKeysChanged();
  void terrainNotesChanged();
  void resultIsOutdatedChanged();

 private:
  // The directional antenna of a run: none for an omnidirectional one.
  struct Antenna {
    std::shared_ptr<const AntennaPattern> pattern;
    double azimuthDegrees = 0.0;
    double downtiltDegrees = 0.0;
  };
  struct Outcome {
    std::optional<CoverageResult> result;
    QStringList missingTileKeys;
    QStringList terrainNotes;
    Antenna antenna;  // the one the result was made with
    CoverageInputs::TerrainPaths terrain;  // the files it was made on
  };

  Antenna currentAntenna() const;
  void publish(std::optional<CoverageResult> result, Antenna antenna,
               CoverageInputs::TerrainPaths terrain);
  void finish(Outcome outcome, const QString& failureDescription);
  void showTerrainOf(const Outcome& outcome);
  void refreshOutdated();

  const CoverageInputs& inputs_;
  UserMessages& messages_;
  ElevationSource terrain_;
  bool isCalculating_ = false;
  double progress_ = 0.0;
  std::optional<CoverageResult> coverageResult_;
  Antenna resultAntenna_;
  CoverageInputs::TerrainPaths resultTerrain_;
  bool resultIsOutdated_ = false;
  QString downloadStatus_;
  std::optional<double> downloadProgress_;
  QStringList missingTileKeys_;
  QStringList terrainNotes_;
  // The run under way: its number (the posted jobs of any other are stale), its
  // cancellation, and what it cleared from view, which cancelling it brings back.
  std::uint64_t runNumber_ = 0;
  tasks::CancellationToken cancellation_;
  Outcome replaced_;
};

}  // namespace vantorel
