#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "core/elevation/ElevationSource.h"
#include "core/reports/ReportComparison.h"
#include "core/reports/SignalReport.h"
#include "core/units/UnitSystem.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

class CoverageInputs;
class CoverageRun;
class UserMessages;

// The measured signal reports of a window and their comparison with its
// predictions (core/reports). Loading reads the file and predicts every report off
// the main thread, with the window's inputs as a run checks them (its direction:
// the level a report is compared with) (an S-meter reading
// is read on the scale of the frequency then); the reports stay, whatever the inputs
// do, until another file or clear(), and are predicted again after every finished
// run, and in the new direction, with the inputs compared before, when another is
// picked. Only the latest request's outcome is kept: one that arrives for an earlier
// request is dropped.
//
// The outcomes go to the window's messages: "Loaded 412 reports from drive.csv (3
// left out)." or "Couldn't load reports: …". What keeps the reports from being
// compared (the line-of-sight model predicts no level; inputs a run refuses) is the
// note, shown beside them.
//
// Thread safety: main thread only; the background work reports back through
// main-thread jobs that hold this object weakly.
class SignalReports final : public QObject {
  Q_OBJECT

 public:
  // The parts must outlive this object (the view model owns them all).
  SignalReports(CoverageInputs& inputs, const CoverageRun& run, UserMessages& messages,
                const ElevationSource& elevation, QObject* parent = nullptr);
  // Cancels the work under way.
  ~SignalReports() override;

  // Reads `filePath` and compares its reports; returns at once.
  void loadFile(const QString& filePath);
  // Predicts the reports again with the window's inputs as they are now.
  void compareAgain();
  // Forgets the reports and their comparison.
  void clear();
  // Sets the window's calibration offset to the one the comparison fits: the offset
  // its predictions carried plus the fitted correction, so the next run's
  // predictions lose the bias. False (and nothing changes) without reports compared.
  bool applyOffset();

  bool hasReports() const { return reports_ != nullptr; }
  // The file's name (without its folder), empty without reports.
  const QString& fileName() const { return fileName_; }
  // The name of the file being read (without its folder): empty unless a file is
  // being loaded, when fileName() is still that of the reports before it.
  const QString& readingFileName() const { return readingFileName_; }
  const std::shared_ptr<const SignalReportSet>& reports() const { return reports_; }
  // The latest comparison; none before the first, or while none can be made.
  const std::optional<ReportComparison>& comparison() const { return comparison_; }
  bool isBusy() const { return isBusy_; }
  // Why the reports are not compared; empty when they are.
  const QString& note() const { return note_; }
  // The offset applyOffset() would set, in dB; none without a comparison to fit.
  std::optional<double> fittedOffsetDb() const;

  // A report's tooltip on the map: "Line 12\nMeasured: -96.5 dBm\nPredicted:
  // -83.7 dBm\nError: +12.8 dB\nDistance: 5.72 mi" (the distance in the unit system
  // shown, the numbers in the user's format), or for a report not compared its line
  // and its level alone.
  static QString describe(const ComparedReport& report, UnitSystem unitSystem);
  static QString describe(const SignalReport& report);

 signals:
  // After each change of the reports, the comparison, the state or the note.
  void changed();

 private:
  // What a request takes from the window when it starts.
  struct Request;
  std::optional<Request> requestFromInputs();
  void start(std::optional<QString> filePath);
  void launch(std::optional<QString> filePath, std::optional<Request> inputs);
  void finishLoad(std::uint64_t request, const QString& fileName, std::shared_ptr<const SignalReportSet> reports,
                  std::optional<ReportComparison> comparison, const QString& failure);

  CoverageInputs& inputs_;
  const CoverageRun& run_;
  UserMessages& messages_;
  const ElevationSource& elevation_;
  QString fileName_;
  QString readingFileName_;
  std::shared_ptr<const SignalReportSet> reports_;
  std::optional<ReportComparison> comparison_;
  bool isBusy_ = false;
  QString note_;
  std::uint64_t latestRequest_ = 0;
  // What the latest request compares with (none when the inputs could not be
  // compared): another direction is compared with these.
  std::shared_ptr<const Request> comparedWith_;
  // The work under way's: cancelled when newer work starts or the reports go.
  tasks::CancellationToken cancellation_;
};

}  // namespace vantorel
