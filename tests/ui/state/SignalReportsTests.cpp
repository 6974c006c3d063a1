// The window's signal reports: loaded and compared off the main thread with the
// window's inputs, kept through changes and compared again after each run, a file
// that does not read leaving the reports before it, the line-of-sight model not
// compared, and the fitted offset applied.

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/engine/PathProfileCalculator.h"
#include "core/geodesy/GeoMath.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageViewModel.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::finishBackgroundRuns;

namespace {

const GeoCoordinate site{36.578581, -118.291995};  // the window's starting site

// Rolling ground, so every report has a level of its own.
double rolling(const GeoCoordinate& c) { return 1200.0 + 150.0 * std::sin(c.latitude * 90.0) * std::cos(c.longitude * 70.0); }

GeoCoordinate place(int i) { return GeoMath::destination(site, 40.0 * i, 3000.0 + 4000.0 * i); }

QString number(double value) { return QString::number(value, 'g', 17); }

}  // namespace

class SignalReportsTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CoverageViewModel> model_;
  QTemporaryDir folder_;

  CoverageViewModel& model() { return *model_; }
  SignalReports& reports() { return model_->reports(); }

  // The window's prediction for `where`, as the path profile makes it.
  double predicted(const GeoCoordinate& where) {
    RunRefusal refusal{};
    const auto parameters = model().inputs().validatedRunParameters(refusal);
    PathProfileCalculator calculator(std::make_shared<FakeElevationSource>(rolling));
    return calculator.computeProfile(*parameters, model().inputs().modelSettings(), where).score;
  }

  // A file of three reports at `offset` dB from the predictions, and a row left out.
  QString writeReports(const QString& name, double offsetDb) {
    QString text = QStringLiteral("time,Lat,Lon,RSSI (dBm)\n");
    for (int i = 0; i < 3; ++i) {
      text += QStringLiteral("t%1,%2,%3,%4\n")
                  .arg(i)
                  .arg(number(place(i).latitude))
                  .arg(number(place(i).longitude))
                  .arg(number(predicted(place(i)) + offsetDb));
    }
    text += QStringLiteral("t9,91,0,-80\n");
    return write(name, text);
  }
  QString write(const QString& name, const QString& text) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
  }
  void loadAndWait(const QString& path) {
    reports().loadFile(path);
    QVERIFY(reports().isBusy());
    finishBackgroundRuns();
    QVERIFY(!reports().isBusy());
  }

 private slots:
  void init() { model_ = vantorel::testing::makeViewModel(std::make_shared<FakeElevationSource>(rolling)); }
  void cleanup() {
    finishBackgroundRuns();
    model_.reset();
  }

  void loadingReadsAndComparesWithTheWindowsInputs() {
    QSignalSpy changed(&reports(), &SignalReports::changed);
    loadAndWait(writeReports(QStringLiteral("drive.csv"), -3.0));
    QVERIFY(changed.count() >= 2);
    QVERIFY(reports().hasReports());
    QCOMPARE(reports().fileName(), QStringLiteral("drive.csv"));
    QCOMPARE(model().messages().statusMessage(), std::optional<QString>("Loaded 3 reports from drive.csv (1 left out)."));
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
    QVERIFY(reports().comparison().has_value());
    const ReportComparison& comparison = *reports().comparison();
    QCOMPARE(comparison.reports.size(), std::size_t{3});
    QCOMPARE(comparison.skipped.size(), std::size_t{1});
    QCOMPARE(comparison.skipped.front().lineNumber, std::int64_t{5});
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(comparison.reports[static_cast<std::size_t>(i)].predictedDbm, predicted(place(i)));
    }
    QVERIFY(std::fabs(comparison.overall.meanErrorDb - 3.0) < 1e-9);
    QCOMPARE(reports().fittedOffsetDb(), std::optional<double>(-3.0));
    QVERIFY(reports().note().isEmpty());
  }

  // Nothing is lost: the reports before stay, and the message says why.
  void aFileThatDoesNotReadKeepsTheReportsBefore() {
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 0.0));
    loadAndWait(write(QStringLiteral("other.csv"), QStringLiteral("time,lat,lon,snr\n1,2,3,4\n")));
    QVERIFY(model().messages().errorMessage()->startsWith(QStringLiteral("Couldn't load reports: no level column")));
    QCOMPARE(reports().fileName(), QStringLiteral("drive.csv"));
    QCOMPARE(reports().comparison()->reports.size(), std::size_t{3});
    loadAndWait(folder_.filePath(QStringLiteral("missing.csv")));
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>("Couldn't load reports: No such file or directory"));
    QVERIFY(reports().hasReports());
  }

  // A named pipe is refused at once: its reader would wait for a writer for good.
  void aNamedPipeIsRefusedAndKeepsTheReportsBefore() {
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 0.0));
    const QString pipe = folder_.filePath(QStringLiteral("live.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    reports().loadFile(pipe);
    QVERIFY(!reports().isBusy());
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>("Couldn't load reports: live.csv: it is a named pipe or a device, not a file"));
    QCOMPARE(reports().fileName(), QStringLiteral("drive.csv"));
  }

  void theLineOfSightModelIsNotCompared() {
    model().inputs().setPropagationModel(PropagationModelType::simpleLineOfSight);
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 0.0));
    QVERIFY(reports().hasReports());
    QVERIFY(!reports().comparison().has_value());
    QVERIFY(reports().note().contains(QStringLiteral("line-of-sight model predicts no level")));
    QCOMPARE(reports().fittedOffsetDb(), std::nullopt);
    QVERIFY(!reports().applyOffset());

    model().inputs().setPropagationModel(PropagationModelType::terrainDiffraction);
    reports().compareAgain();
    finishBackgroundRuns();
    QVERIFY(reports().comparison().has_value());
    QVERIFY(reports().note().isEmpty());
  }

  // The reports stay through changes of the inputs and are predicted again when a
  // run finishes.
  void eachFinishedRunPredictsThemAgain() {
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 0.0));
    model().inputs().setTransmitPowerWatts(5.0);
    QCOMPARE(reports().comparison()->siteParameters.transmitPowerWatts, 50.0);
    model().run().runCoverageCalculation();
    finishBackgroundRuns();
    finishBackgroundRuns();  // the run, then the comparison it starts
    QVERIFY(model().run().coverageResult().has_value());
    QCOMPARE(reports().comparison()->siteParameters.transmitPowerWatts, 5.0);
    QVERIFY2(std::fabs(reports().comparison()->overall.meanErrorDb + 10.0) < 1e-9, "a tenth of the power");
  }

  // The fit is the offset the predictions carried plus the correction, to 0.1 dB.
  void applyingTheFitRemovesTheBias() {
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 4.04));
    QVERIFY(reports().applyOffset());
    QCOMPARE(model().inputs().calibrationOffsetDb(), 4.0);
    QCOMPARE(model().messages().statusMessage(),
             std::optional<QString>("Calibration offset set to +4.0 dB; calculate again to apply it."));
    QVERIFY(model().run().coverageResult() == std::nullopt);
    model().run().runCoverageCalculation();
    finishBackgroundRuns();
    finishBackgroundRuns();
    QCOMPARE(reports().comparison()->modelSettings.calibrationOffsetDb, 4.0);
    QVERIFY(std::fabs(reports().comparison()->overall.meanErrorDb + 0.04) < 1e-9);
    QCOMPARE(reports().fittedOffsetDb(), std::optional<double>(4.0));
  }

  // The level compared is that of the window's direction.
  void theWindowsDirectionIsTheOneCompared() {
    model().inputs().setLinkDirection(LinkDirection::talkIn);
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 0.0));
    const ReportComparison& comparison = *reports().comparison();
    QCOMPARE(comparison.direction, LinkDirection::talkIn);
    RunRefusal refusal{};
    const auto parameters = model().inputs().validatedRunParameters(refusal);
    PathProfileCalculator calculator(std::make_shared<FakeElevationSource>(rolling));
    calculator.direction = LinkDirection::talkIn;
    const double talkIn = calculator.computeProfile(*parameters, model().inputs().modelSettings(), place(0)).score;
    QCOMPARE(comparison.reports[0].predictedDbm, talkIn);
    QVERIFY(talkIn != predicted(place(0)));  // the talk-out level differs
  }

  // Another direction picked shows the same result in it on the map; the reports
  // follow at once, compared with the inputs they were compared with before (a
  // change since waits for the next run, as the map's result does).
  void pickingAnotherDirectionComparesInIt() {
    loadAndWait(writeReports(QStringLiteral("drive.csv"), 0.0));
    QCOMPARE(reports().comparison()->direction, LinkDirection::talkOut);
    model().inputs().setTransmitPowerWatts(5.0);  // not yet run
    model().inputs().setLinkDirection(LinkDirection::talkIn);
    QVERIFY(reports().isBusy());
    finishBackgroundRuns();
    const ReportComparison& comparison = *reports().comparison();
    QCOMPARE(comparison.direction, LinkDirection::talkIn);
    QCOMPARE(comparison.siteParameters.transmitPowerWatts, 50.0);
    PathProfileCalculator calculator(std::make_shared<FakeElevationSource>(rolling));
    calculator.direction = LinkDirection::talkIn;
    model().inputs().setTransmitPowerWatts(50.0);
    RunRefusal refusal{};
    const auto parameters = model().inputs().validatedRunParameters(refusal);
    QCOMPARE(comparison.reports[0].predictedDbm,
             calculator.computeProfile(*parameters, model().inputs().modelSettings(), place(0)).score);
  }

  void clearingForgetsTheReportsAndWhatWasUnderWay() {
    reports().loadFile(writeReports(QStringLiteral("drive.csv"), 0.0));
    reports().clear();
    finishBackgroundRuns();
    QVERIFY(!reports().hasReports());
    QVERIFY(!reports().comparison().has_value());
    QVERIFY(!reports().isBusy());
    QVERIFY(reports().fileName().isEmpty());
  }
};

QTEST_MAIN(SignalReportsTests)
#include "SignalReportsTests.moc"
