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
    model().runCoverageCalculation();
    QVERIFY(model().isCalculating());
    QTRY_VERIFY_WITH_TIMEOUT(!model().isCalculating(), 60000);
    QCOMPARE(model().errorMessage(), std::nullopt);
    QVERIFY(model().coverageResult().has_value());
  }

 private slots:
  void init() {
    // Gently rising ground, so the diffraction edges differ from bearing to bearing.
    source_ = std::make_shared<FakeElevationSource>(
        [](const GeoCoordinate& c) { return 100.0 + 2000.0 * std::fabs(c.latitude - 36.578581); });
    model_ = std::make_unique<CoverageViewModel>(source_, std::make_unique<FakeLocationManager>());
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
    QVERIFY(!model().antennaPattern());
    QCOMPARE(model().antennaAzimuthDegrees(), 0.0);
  }

  void loadingAPatternFile() {
    QSignalSpy changed(&model(), &CoverageViewModel::antennaPatternChanged);
    model().setErrorMessage(QStringLiteral("an older failure"));
    model().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(model().antennaPattern());
    QCOMPARE(QString::fromStdString(model().antennaPattern()->name), QStringLiteral("Sector 120"));
    QCOMPARE(model().antennaPattern()->horizontalLossDb[180], 25.0);
    QCOMPARE(model().statusMessage(), std::optional<QString>(QStringLiteral("Loaded antenna pattern \"Sector 120\".")));
    QCOMPARE(model().errorMessage(), std::nullopt);

    model().clearAntennaPattern();
    QVERIFY(!model().antennaPattern());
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
    QTest::newRow("no horizontal block")
        << "header.ant" << QByteArray("NAME Only a header\r\nGAIN 3\r\n")
        << "Couldn't load antenna pattern header.ant: line 2: (end of file) the file has no HORIZONTAL 360 block";
    QTest::newRow("missing file") << "" << QByteArray()
                                  << "Couldn't load antenna pattern absent.ant: can't open the file: No such file or "
                                     "directory";
  }
  void aBadPatternFileChangesNothing() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(QString, expectedError);
    model().loadAntennaPattern(write(QStringLiteral("good.ant"), sectorFile()));
    const std::shared_ptr<const AntennaPattern> before = model().antennaPattern();
    model().setAntennaAzimuthDegrees(45.0);
    model().setStatusMessage(QStringLiteral("Saved profile to a.json."));
    QSignalSpy changed(&model(), &CoverageViewModel::antennaPatternChanged);

    const QString path =
        fileName.isEmpty() ? QDir(folder_->path()).filePath(QStringLiteral("absent.ant")) : write(fileName, contents);
    model().loadAntennaPattern(path);

    QCOMPARE(model().errorMessage(), std::optional<QString>(expectedError));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model().antennaPattern(), before);
    QCOMPARE(model().antennaAzimuthDegrees(), 45.0);
    QCOMPARE(model().statusMessage(), std::optional<QString>(QStringLiteral("Saved profile to a.json.")));
  }

  void withoutAPatternTheRunIsThePlainOne() {
    model().setAntennaAzimuthDegrees(720.0);  // not used without a pattern, so not checked
    runToTheEnd();
    const CoverageResult expected = CoverageCalculator(source_).computeCoverage(*model().currentParameters());
    QVERIFY(sameCoverage(*model().coverageResult(), expected));
  }

  void aPatternShapesTheRunByItsAzimuth() {
    model().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().setAntennaAzimuthDegrees(90.0);
    runToTheEnd();
    const SiteParameters parameters = *model().currentParameters();
    QVERIFY(model().coverageResult()->siteParameters == parameters);  // the gain as entered

    const CoverageCalculator calculator(source_);
    const auto diffraction = PropagationModelFactory::make(parameters.propagationModel);
    const CoverageResult expected =
        calculator.computeCoverage(parameters, *diffraction, bands(parameters.propagationModel),
                                   makeGainOffsetFunction(model().antennaPattern(), 90.0), {});
    QVERIFY(sameCoverage(*model().coverageResult(), expected));

    // Behind the antenna (bearing 270) the weakest band ends short of the
    // omnidirectional reach; in front (bearing 90) it is the same.
    const CoverageResult omni = calculator.computeCoverage(parameters);
    const std::string weakest = omni.bands.front().id;
    const auto reach = [&weakest](const CoverageResult& result, std::size_t index) {
      return result.bearingSamples[index].bandBoundaries.at(weakest);
    };
    QCOMPARE(reach(*model().coverageResult(), 18), reach(omni, 18));
    QVERIFY(reach(*model().coverageResult(), 54) < reach(omni, 54));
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
    model().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().setAntennaAzimuthDegrees(azimuth);
    model().runCoverageCalculation();
    QCOMPARE(model().errorMessage(),
             std::optional<QString>(QStringLiteral("Antenna azimuth must be at least 0 and less than 360 degrees.")));
    QVERIFY(!model().isCalculating());
    finishBackgroundRuns();
    QCOMPARE(source_->calls(), 0L);
  }

  void thePatternAndAzimuthTravelInTheProfile() {
    model().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().setAntennaAzimuthDegrees(271.5);
    model().beginSaveProfile();
    QVERIFY(model().profileDocumentToExport().has_value());
    const QString path = QDir(folder_->path()).filePath(QStringLiteral("site.json"));
    QVERIFY(model().profileDocumentToExport()->writeFile(path).succeeded());

    CoverageViewModel other(source_, std::make_unique<FakeLocationManager>());
    other.handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other.errorMessage(), std::nullopt);
    QVERIFY(other.antennaPattern());
    QVERIFY(*other.antennaPattern() == *model().antennaPattern());
    QCOMPARE(other.antennaAzimuthDegrees(), 271.5);
  }

  void aProfileWithoutAPatternLoadsOmnidirectional() {
    // Saved before any pattern was set: the file of an omnidirectional site.
    model().beginSaveProfile();
    const QString path = QDir(folder_->path()).filePath(QStringLiteral("omni.json"));
    QVERIFY(model().profileDocumentToExport()->writeFile(path).succeeded());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(!saved.readAll().contains("antennaPattern"));

    model().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().setAntennaAzimuthDegrees(90.0);
    model().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(model().errorMessage(), std::nullopt);
    QVERIFY(!model().antennaPattern());
    QCOMPARE(model().antennaAzimuthDegrees(), 0.0);
  }

  void aProfileWithAMalformedPatternChangesNothing() {
    model().loadAntennaPattern(write(QStringLiteral("sector.ant"), sectorFile()));
    model().setAntennaAzimuthDegrees(90.0);
    model().beginSaveProfile();
    QByteArray contents = model().profileDocumentToExport()->fileContents();
    contents.replace("\"azimuthDegrees\": 90.0", "\"azimuthDegrees\": 400.0");
    QVERIFY(contents.contains("400.0"));
    const QString path = write(QStringLiteral("broken.json"), contents);

    model().clearAntennaPattern();
    model().setAntennaGainDbi(3.0);
    model().handleImportResult(FileDialogOutcome::success(path));
    QVERIFY(model().errorMessage().has_value());
    QVERIFY(model().errorMessage()->startsWith(QStringLiteral("Couldn't load profile: ")));
    QVERIFY(!model().antennaPattern());
    QCOMPARE(model().antennaGainDbi(), 3.0);
  }
};

QTEST_GUILESS_MAIN(AntennaPatternViewModelTests)
#include "AntennaPatternViewModelTests.moc"
