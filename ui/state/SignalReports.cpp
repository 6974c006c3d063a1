#include "ui/state/SignalReports.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <utility>

#include <QFile>
#include <QFileInfo>

#include "core/reports/SignalReportReader.h"
#include "core/run/AnalysisDetail.h"
#include "core/support/ErrorText.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "platform/files/Files.h"
#include "platform/qt/MainThreadJobs.h"
#include "platform/tasks/Cancellation.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/CoverageRun.h"
#include "ui/state/LocalNumberText.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

struct SignalReports::Request {
  ElevationSource source;  // the window's, with its elevation files in front
  std::shared_ptr<const StationSurroundings> stationSurroundings;
  SiteParameters parameters;
  ModelSettings modelSettings;
  AntennaOffsets antenna;
  std::int64_t bearingCount;
  std::int64_t samplesPerBearing;
  LinkDirection direction;
};

namespace {

// What a request found, carried back to the main thread.
struct Outcome {
  std::shared_ptr<const SignalReportSet> reports;  // read this time; none when only compared
  std::optional<ReportComparison> comparison;
  QString failure;
};

// The fitted offset is shown and stored to a tenth of a dB: far finer than any
// measurement, and a value the field and a profile show as it is.
double toTenthOfDb(double offsetDb) { return std::round(offsetDb * 10.0) / 10.0; }

}  // namespace

SignalReports::SignalReports(CoverageInputs& inputs, const CoverageRun& run, UserMessages& messages,
                             const ElevationSource& elevation, QObject* parent)
    : QObject(parent), inputs_(inputs), run_(run), messages_(messages), elevation_(elevation) {
  // Each finished run predicts the reports again, so they tell of the map now shown.
  connect(&run_, &CoverageRun::coverageResultChanged, this, [this] {
    if (hasReports() && run_.coverageResult()) {
      compareAgain();
    }
  });
  // Another direction picked: the map shows the same result in it at once, so the
  // reports are compared in it too, with the inputs they were compared with.
  connect(&inputs_, &CoverageInputs::linkDirectionChanged, this, [this] {
    if (hasReports() && comparedWith_) {
      Request request = *comparedWith_;
      request.direction = inputs_.linkDirection();
      launch(std::nullopt, std::move(request));
    }
  });
}

SignalReports::~SignalReports() { cancellation_.cancel(); }

std::optional<SignalReports::Request> SignalReports::requestFromInputs() {
  RunRefusal refusal{};
  const auto parameters = inputs_.validatedRunParameters(refusal);
  // The terrain and the station's surroundings of the path profile, so each report
  // is predicted as the profile to its place would be.
  const auto elevationFiles = parameters ? inputs_.openElevationFiles(refusal) : std::nullopt;
  const auto landCover = elevationFiles ? inputs_.openLandCover(*parameters, refusal) : std::nullopt;
  if (!parameters || !elevationFiles || !landCover) {
    note_ = QStringLiteral("Not compared: ") + messageText(refusal.message);
    return std::nullopt;
  }
  if (parameters->propagationModel == PropagationModelType::simpleLineOfSight) {
    note_ = QStringLiteral("Not compared: the line-of-sight model predicts no level. Choose Knife-Edge Diffraction "
                           "or Longley-Rice to compare the reports.");
    return std::nullopt;
  }
  note_.clear();
  const AnalysisDetail detail = inputs_.analysisDetail();
  return Request{withElevationFiles(elevation_, *elevationFiles),
                 *landCover,
                 *parameters,
                 inputs_.modelSettings(),
                 inputs_.antennaOffsets(),
                 bearingCount(detail),
                 samplesPerBearing(detail),
                 inputs_.linkDirection()};
}

void SignalReports::loadFile(const QString& filePath) {
  // A named pipe nobody writes would hold its reader, and the program's end, for
  // good; the reports before stay.
  if (files::isPipeOrDevice(std::filesystem::path(QFile::encodeName(filePath).toStdString()))) {
    messages_.setErrorMessage(QStringLiteral("Couldn't load reports: %1: %2")
                                  .arg(QFileInfo(filePath).fileName(), pipeOrDeviceReason()));
    return;
  }
  start(filePath);
}

void SignalReports::compareAgain() {
  if (hasReports()) {
    start(std::nullopt);
  }
}

void SignalReports::start(std::optional<QString> filePath) { launch(std::move(filePath), requestFromInputs()); }

void SignalReports::launch(std::optional<QString> filePath, std::optional<Request> inputs) {
  const std::uint64_t request = ++latestRequest_;  // an earlier request's outcome is now stale
  cancellation_.cancel();
  cancellation_ = tasks::CancellationToken();
  comparedWith_ = inputs ? std::make_shared<const Request>(*inputs) : nullptr;
  readingFileName_ = filePath ? QFileInfo(*filePath).fileName() : QString();
  if (!filePath && !inputs) {
    isBusy_ = false;
    comparison_.reset();
    emit changed();
    return;
  }
  isBusy_ = true;
  emit changed();

  // The comparer holds the terrain source, so the work keeps it alive if the window
  // closes meanwhile; this object is held only weakly. An S-meter reading is read on
  // the scale of the frequency typed, whether or not the inputs can be run.
  const QPointer<SignalReports> self(this);
  const double frequencyMHz = inputs_.frequencyMHz();
  qt::startBackgroundRun([self, request, filePath, frequencyMHz, inputs = std::move(inputs), reports = reports_,
                          cancellation = cancellation_] {
    Outcome outcome;
    std::shared_ptr<const SignalReportSet> set = reports;
    try {
      if (filePath) {
        set = std::make_shared<const SignalReportSet>(SignalReportReader::readFile(
            std::filesystem::path(QFile::encodeName(*filePath).toStdString()), frequencyMHz));
        outcome.reports = set;
      }
      if (inputs) {
        const ReportComparer comparer{inputs->source, inputs->bearingCount, inputs->samplesPerBearing,
                                      inputs->direction, inputs->stationSurroundings};
        outcome.comparison =
            comparer.compare(inputs->parameters, inputs->modelSettings, inputs->antenna, *set, {}, cancellation)
                .comparison;
      }
    } catch (const std::filesystem::filesystem_error& error) {
      outcome.failure = messageText(error.code().message());
    } catch (const std::exception& error) {
      outcome.failure = messageText(errorText(error));
    } catch (...) {
      outcome.failure = QStringLiteral("An unexpected error occurred.");
    }
    const QString fileName = filePath ? QFileInfo(*filePath).fileName() : QString();
    qt::postToMainThread(self, [request, fileName, outcome = std::move(outcome)](SignalReports& model) mutable {
      model.finishLoad(request, fileName, std::move(outcome.reports), std::move(outcome.comparison), outcome.failure);
    });
  });
}

void SignalReports::finishLoad(std::uint64_t request, const QString& fileName,
                               std::shared_ptr<const SignalReportSet> reports,
                               std::optional<ReportComparison> comparison, const QString& failure) {
  if (request != latestRequest_) {
    return;
  }
  isBusy_ = false;
  readingFileName_.clear();
  const bool loading = !fileName.isEmpty();
  if (loading && !reports) {
    // The reports loaded before stay, compared as they were.
    messages_.setErrorMessage(QStringLiteral("Couldn't load reports: ") + failure);
    emit changed();
    return;
  }
  if (loading) {
    reports_ = std::move(reports);
    fileName_ = fileName;
    messages_.reportSuccess(QStringLiteral("Loaded %1 reports from %2 (%3 left out).")
                                .arg(reports_->reports.size())
                                .arg(fileName_)
                                .arg(reports_->skipped.size()));
  }
  comparison_ = std::move(comparison);
  if (!failure.isEmpty()) {
    note_ = QStringLiteral("Comparison failed: ") + failure;
  }
  emit changed();
}

void SignalReports::clear() {
  ++latestRequest_;  // a request under way no longer counts
  cancellation_.cancel();
  reports_.reset();
  comparison_.reset();
  comparedWith_.reset();
  fileName_.clear();
  readingFileName_.clear();
  note_.clear();
  isBusy_ = false;
  emit changed();
}

std::optional<double> SignalReports::fittedOffsetDb() const {
  if (!comparison_ || comparison_->overall.count == 0) {
    return std::nullopt;
  }
  const double carried =
      appliedCalibrationOffsetDb(comparison_->siteParameters.propagationModel, comparison_->modelSettings)
          .value_or(0.0);
  return toTenthOfDb(carried + comparison_->overall.calibrationOffsetDb);
}

bool SignalReports::applyOffset() {
  const std::optional<double> offset = fittedOffsetDb();
  if (!offset) {
    return false;
  }
  inputs_.setCalibrationOffsetDb(*offset);
  messages_.reportSuccess(QStringLiteral("Calibration offset set to %1 dB; calculate again to apply it.")
                              .arg(LocalNumberText::signedFixed(*offset, 1)));
  return true;
}

namespace {
QString decimals(double value, int digits) { return LocalNumberText::fixed(value, digits); }
}  // namespace

QString SignalReports::describe(const ComparedReport& compared, UnitSystem unitSystem) {
  return QStringLiteral("Line %1\nMeasured: %2 dBm\nPredicted: %3 dBm\nError: %4 dB\nDistance: %5 %6%7")
      .arg(compared.report.lineNumber)
      .arg(decimals(compared.report.measuredDbm, 1))
      .arg(decimals(compared.predictedDbm, 1))
      .arg(LocalNumberText::signedFixed(compared.errorDb, 1))
      .arg(decimals(distanceFromKilometers(unitSystem, compared.distanceKm), 2))
      .arg(QString::fromUtf8(distanceUnitLabel(unitSystem).data(), static_cast<qsizetype>(distanceUnitLabel(unitSystem).size())))
      .arg(compared.beyondAnalysisRange ? QStringLiteral(" (beyond the radius)") : QString());
}

QString SignalReports::describe(const SignalReport& report) {
  return QStringLiteral("Line %1\nMeasured: %2 dBm\n(not compared)")
      .arg(report.lineNumber)
      .arg(decimals(report.measuredDbm, 1));
}

}  // namespace vantorel
