#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/engine/CoverageCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageViewModel.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::FakeLocationManager;
using vantorel::testing::finishBackgroundRuns;

namespace {

// No loss within ±60° of boresight, 25 dB behind, a slope between.
double sectorLoss(int degree) {
  const int offBoresight = degree <= 180 ? degree : 360 - degree;
  if (offBoresight <= 60) return 0.0;
  if (offBoresight >= 90) return 25.0;
  return 25.0 * (offBoresight - 60) / 30.0;
}

QByteArray sectorFile(const QByteArray& header = "NAME Sector 120\nGAIN 10 dBi\n") {
  QByteArray text = header + "HORIZONTAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    text += QByteArray::number(degree) + ' ' + QByteArray::number(sectorLoss(degree), 'f', 2) + '\n';
  }
  return text;
}

// The sector with a vertical cut that loses 1.5 dB a degree off the horizon ahead,
// either way, up to 30 dB.
QByteArray tiltableFile() {
  QByteArray text = sectorFile("NAME Tiltable\n") + "VERTICAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    const int off = degree <= 180 ? std::min(degree, 180 - degree) : std::min(degree - 180, 360 - degree);
    text += QByteArray::number(degree) + ' ' + QByteArray::number(std::min(1.5 * off, 30.0), 'f', 2) + '\n';
  }
  return text;
}

// Same bearings, same reach on every band, bit for bit.
bool sameCoverage(const CoverageResult& a, const CoverageResult& b) {
  if (a.bearingSamples.size() != b.bearingSamples.size()) return false;
  for (std::size_t i = 0; i < a.bearingSamples.size(); ++i) {
    if (a.bearingSamples[i].bearingDegrees != b.bearingSamples[i].bearingDegrees ||
        a.bearingSamples[i].bandBoundaries != b.bearingSamples[i].bandBoundaries) {
      return false;
    }
  }
  return true;
}

}  // namespace

class AntennaPatternViewModelTests : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<FakeElevationSource> source_;
  std::unique_ptr<CoverageViewModel> model_;
  std::unique_ptr<QTemporaryDir> folder_;

  CoverageViewModel& model() { return *model_; }

  QString write(const QString& name, const QByteArray& contents) {
    const QString path = QDir(folder_->path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
      qFatal("cannot write the test file");
    }
    return path;
  }

  // The run the view model starts, to completion.
  void runToTheEnd() {
    model().run().runCoverageCalculation();
    QVERIFY(model().run().isCalculating());
    QTRY_VERIFY_WITH_TIMEOUT(!model().run().isCalculating(), 60000);
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
    QVERIFY(model().run().coverageResult().has_value());
  }

 private slots:
  void init() {
    // Gently rising ground, so the diffraction edges differ from bearing to bearing.
    source_ = std::make_shared<FakeElevationSource>(
        [](const GeoCoordinate& c) { return 100.0 + 2000.0 * std::fabs(c.latitude - 36.578581); });
    model_ = vantorel::testing::makeViewModel(source_);
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }
  void cleanup() {
    finishBackgroundRuns();
    model_.reset();
    source_.reset();
    folder_.reset();
  }

  void startsOmnidirectional() {
    QVERIFY(!model().inputs().antennaPattern());
    QCOMPARE(model().inputs().antennaAzimuthDegrees(), 0.0);
  }

  void loadingAPatternFile() {
    QSignalSpy changed(&model().inputs(), &CoverageInputs::antennaPatternChanged);
    model().messages().setErrorMessage(QStringLiteral("an older failure"));
    model().files().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(model().inputs().antennaPattern());
    QCOMPARE(QString::fromStdString(model().inputs().antennaPattern()->name), QStringLiteral("Sector 120"));
    QCOMPARE(model().inputs().antennaPattern()->horizontalLossDb[180], 25.0);
    QCOMPARE(model().messages().statusMessage(),
             std::optional<QString>(QStringLiteral("Loaded antenna pattern \"Sector 120\".")));
    QCOMPARE(model().messages().errorMessage(), std::nullopt);

    model().inputs().clearAntennaPattern();
    QVERIFY(!model().inputs().antennaPattern());
    QCOMPARE(changed.count(), 2);
  }

  void aBadPatternFileChangesNothing_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expectedError");
    QByteArray badLoss = sectorFile();
    badLoss.replace("\n10 0.00\n", "\n10 zero\n");
    QTest::newRow("malformed loss") << "bad.ant" << badLoss
                                    << "Couldn't load antenna pattern bad.ant: line 14: the loss \"zero\" is not a number";
    // A byte that is not UTF-8 is shown, not replaced by U+FFFD.
    QByteArray notUtf8 = sectorFile();
    notUtf8.replace("\n10 0.00\n", "\n10 0.0\xFF\n");
    QTest::newRow("loss with a byte that is not UTF-8")
        << "latin.ant" << notUtf8
        << "Couldn't load antenna pattern latin.ant: line 14: the loss \"0.0\\xFF\" is not a number";
    QTest::newRow("no horizontal block")
        << "header.ant" << QByteArray("NAME Only a header\r\nGAIN 3\r\n")
        << "Couldn't load antenna pattern header.ant: line 2: (end of file) the file has no HORIZONTAL 360 block";
    // Refused unopened: the window reads a pattern on its main thread, and a pipe
    // nobody writes would freeze it.
    QTest::newRow("named pipe") << "pipe.ant" << QByteArray()
                                << "Couldn't load antenna pattern pipe.ant: it is a named pipe or a device, not a file";
    QTest::newRow("missing file") << "" << QByteArray()
                                  << "Couldn't load antenna pattern absent.ant: can't open the file: No such file or "
                                     "directory";
  }
  void aBadPatternFileChangesNothing() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(QString, expectedError);
    model().files().loadAntennaPattern(write(QStringLiteral("good.ant"), sectorFile()));
    const std::shared_ptr<const AntennaPattern> before = model().inputs().antennaPattern();
    model().inputs().setAntennaAzimuthDegrees(45.0);
    model().messages().setStatusMessage(QStringLiteral("Saved profile to a.json."));
    QSignalSpy changed(&model().inputs(), &CoverageInputs::antennaPatternChanged);

    QString path = QDir(folder_->path()).filePath(fileName.isEmpty() ? QStringLiteral("absent.ant") : fileName);
    if (fileName == QStringLiteral("pipe.ant")) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!fileName.isEmpty()) {
      path = write(fileName, contents);
    }
    model().files().loadAntennaPattern(path);

    QCOMPARE(model().messages().errorMessage(), std::optional<QString>(expectedError));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model().inputs().antennaPattern(), before);
    QCOMPARE(model().inputs().antennaAzimuthDegrees(), 45.0);
    QCOMPARE(model().messages().statusMessage(), std::optional<QString>(QStringLiteral("Saved profile to a.json.")));
  }

  void withoutAPatternTheRunIsThePlainOne() {
    model().inputs().setAntennaAzimuthDegrees(720.0);  // not used without a pattern, so not checked
    runToTheEnd();
    const CoverageResult expected = CoverageCalculator(source_).computeCoverage(*model().inputs().currentParameters());
    QVERIFY(sameCoverage(*model().run().shownResult(), expected));
  }

  void aPatternShapesTheRunByItsAzimuth() {
    model().files().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().inputs().setAntennaAzimuthDegrees(90.0);
    runToTheEnd();
    const SiteParameters parameters = *model().inputs().currentParameters();
    QVERIFY(model().run().coverageResult()->siteParameters == parameters);  // the gain as entered

    const CoverageCalculator calculator(source_);
    const auto diffraction = PropagationModelFactory::make(parameters.propagationModel);
    const CoverageResult expected =
        calculator.computeCoverage(parameters, *diffraction, bands(parameters.propagationModel),
                                   makeGainOffsetFunction(model().inputs().antennaPattern(), 90.0), {});
    QVERIFY(sameCoverage(*model().run().shownResult(), expected));

    // Behind the antenna (bearing 270) the weakest band ends short of the
    // omnidirectional reach; in front (bearing 90) it is the same.
    const CoverageResult omni = calculator.computeCoverage(parameters);
    const std::string weakest = omni.bands.front().id;
    const auto reach = [&weakest](const CoverageResult& result, std::size_t index) {
      return result.bearingSamples[index].bandBoundaries.at(weakest);
    };
    QCOMPARE(reach(*model().run().shownResult(), 18), reach(omni, 18));
    QVERIFY(reach(*model().run().shownResult(), 54) < reach(omni, 54));
  }

  // The vertical cut enters the window's run leaned by the tilt, and the result says
  // so; the tilt is part of what the result was made from.
  void aTiltedPatternShapesTheRunAndTheResultSaysSo() {
    model().files().loadAntennaPattern(write(QStringLiteral("tiltable.ant"), tiltableFile()));
    QVERIFY(model().inputs().antennaPattern()->verticalLossDb.has_value());
    model().inputs().setAntennaAzimuthDegrees(90.0);
    model().inputs().setAntennaDowntiltDegrees(4.0);
    runToTheEnd();
    const SiteParameters parameters = *model().inputs().currentParameters();
    const CoverageResult expected = CoverageCalculator(source_).computeCoverage(
        parameters, makeAntennaOffsets(model().inputs().antennaPattern(), 90.0, 4.0));
    QVERIFY(sameCoverage(*model().run().shownResult(), expected));
    QCOMPARE(model().run().coverageResult()->antennaTilt, std::optional(AntennaTilt{4.0, true}));
    QVERIFY(!sameCoverage(expected, CoverageCalculator(source_).computeCoverage(
                                        parameters, makeGainOffsetFunction(model().inputs().antennaPattern(), 90.0))));

    QSignalSpy outdated(&model().run(), &CoverageRun::resultIsOutdatedChanged);
    model().inputs().setAntennaDowntiltDegrees(5.0);
    QVERIFY(model().run().resultIsOutdated());
    model().inputs().setAntennaDowntiltDegrees(4.0);
    QVERIFY(!model().run().resultIsOutdated());
    QCOMPARE(outdated.count(), 2);
    // Without a pattern the tilt leans nothing.
    model().inputs().clearAntennaPattern();
    const bool outdatedWithoutPattern = model().run().resultIsOutdated();
    model().inputs().setAntennaDowntiltDegrees(9.0);
    QCOMPARE(model().run().resultIsOutdated(), outdatedWithoutPattern);
  }

  void aPatternWithoutAVerticalCutRunsAsBeforeWhateverTheTilt() {
    model().files().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().inputs().setAntennaAzimuthDegrees(90.0);
    model().inputs().setAntennaDowntiltDegrees(6.0);
    runToTheEnd();
    const SiteParameters parameters = *model().inputs().currentParameters();
    QVERIFY(sameCoverage(*model().run().shownResult(),
                         CoverageCalculator(source_).computeCoverage(
                             parameters, makeGainOffsetFunction(model().inputs().antennaPattern(), 90.0))));
    QCOMPARE(model().run().coverageResult()->antennaTilt, std::optional(AntennaTilt{6.0, false}));
  }

  void aDowntiltBeyond30IsRefused_data() {
    QTest::addColumn<double>("downtilt");
    QTest::newRow("down") << 30.5;
    QTest::newRow("up") << -45.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
  }
  void aDowntiltBeyond30IsRefused() {
    QFETCH(double, downtilt);
    model().files().loadAntennaPattern(write(QStringLiteral("tiltable.ant"), tiltableFile()));
    model().inputs().setAntennaDowntiltDegrees(downtilt);
    model().run().runCoverageCalculation();
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>(QStringLiteral("Antenna downtilt must be from -30 to 30 degrees.")));
    QCOMPARE(model().messages().errorInput(), std::optional(RunInput::antennaDowntilt));
    QVERIFY(!model().run().isCalculating());
    // Not checked without a pattern, which it would lean.
    model().inputs().clearAntennaPattern();
    runToTheEnd();
  }

  void anAzimuthOutsideTheCircleIsRefused_data() {
    QTest::addColumn<double>("azimuth");
    QTest::newRow("negative") << -0.5;
    QTest::newRow("a full turn") << 360.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
  }
  void anAzimuthOutsideTheCircleIsRefused() {
    QFETCH(double, azimuth);
    model().files().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().inputs().setAntennaAzimuthDegrees(azimuth);
    model().run().runCoverageCalculation();
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>(QStringLiteral("Antenna azimuth must be at least 0 and less than 360 degrees.")));
    QVERIFY(!model().run().isCalculating());
    finishBackgroundRuns();
    QCOMPARE(source_->calls(), 0L);
  }

  void thePatternAndAzimuthTravelInTheProfile() {
    model().files().loadAntennaPattern(write(QStringLiteral("tiltable.ant"), tiltableFile()));
    model().inputs().setAntennaAzimuthDegrees(271.5);
    model().inputs().setAntennaDowntiltDegrees(-3.5);
    const auto document = model().files().beginSaveProfile();
    QVERIFY(document.has_value());
    const QString path = QDir(folder_->path()).filePath(QStringLiteral("site.json"));
    QVERIFY(document->writeFile(path).succeeded());

    const auto other = vantorel::testing::makeViewModel(source_);
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->messages().errorMessage(), std::nullopt);
    QVERIFY(other->inputs().antennaPattern());
    QVERIFY(*other->inputs().antennaPattern() == *model().inputs().antennaPattern());
    QVERIFY(other->inputs().antennaPattern()->verticalLossDb.has_value());
    QCOMPARE(other->inputs().antennaAzimuthDegrees(), 271.5);
    QCOMPARE(other->inputs().antennaDowntiltDegrees(), -3.5);
  }

  void aProfileWithoutAPatternLoadsOmnidirectional() {
    // Saved before any pattern was set: the file of an omnidirectional site.
    const QString path = QDir(folder_->path()).filePath(QStringLiteral("omni.json"));
    QVERIFY(model().files().beginSaveProfile()->writeFile(path).succeeded());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(!saved.readAll().contains("antennaPattern"));

    model().files().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().inputs().setAntennaAzimuthDegrees(90.0);
    model().inputs().setAntennaDowntiltDegrees(6.0);
    model().files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
    QVERIFY(!model().inputs().antennaPattern());
    QCOMPARE(model().inputs().antennaAzimuthDegrees(), 0.0);
    QCOMPARE(model().inputs().antennaDowntiltDegrees(), 0.0);
  }

  void aProfileWithAMalformedPatternChangesNothing() {
    model().files().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().inputs().setAntennaAzimuthDegrees(90.0);
    QByteArray contents = model().files().beginSaveProfile()->fileContents();
    contents.replace("\"azimuthDegrees\": 90.0", "\"azimuthDegrees\": 400.0");
    QVERIFY(contents.contains("400.0"));
    const QString path = write(QStringLiteral("broken.json"), contents);

    model().inputs().clearAntennaPattern();
    model().inputs().setAntennaGainDbi(3.0);
    model().files().handleImportResult(FileDialogOutcome::success(path));
    QVERIFY(model().messages().errorMessage().has_value());
    QVERIFY(model().messages().errorMessage()->startsWith(QStringLiteral("Couldn't load profile: ")));
    QVERIFY(!model().inputs().antennaPattern());
    QCOMPARE(model().inputs().antennaGainDbi(), 3.0);
  }
};

QTEST_GUILESS_MAIN(AntennaPatternViewModelTests)
#include "AntennaPatternViewModelTests.moc"
