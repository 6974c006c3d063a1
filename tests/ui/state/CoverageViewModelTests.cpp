#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "core/run/RunDefaults.h"
#include "core/elevation/ElevationError.h"
#include "core/elevation/ElevationSource.h"
#include "platform/http/HttpModule.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/RasterFixtures.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/LocalCoordinateText.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::FakeLocationManager;
using vantorel::testing::finishBackgroundRuns;

namespace {

using Action = std::function<void(CoverageViewModel&)>;

// Every signal of every observable part of the view model, each with a spy.
class SignalRecorder {
 public:
  explicit SignalRecorder(CoverageViewModel& model) {
    for (QObject* part : std::initializer_list<QObject*>{&model.inputs(), &model.run(), &model.messages(),
                                                         &model.mail(), model.locationService()}) {
      const QMetaObject* meta = part->metaObject();
      for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal) {
          spies_.emplace(QString::fromLatin1(method.name()), std::make_unique<QSignalSpy>(part, method));
        }
      }
    }
  }
  // Names of the signals emitted so far, sorted.
  QStringList emitted() const {
    QStringList names;
    for (const auto& [name, spy] : spies_) {
      if (!spy->isEmpty()) {
        names << name;
      }
    }
    return names;
  }
  int count(const QString& name) const { return static_cast<int>(spies_.at(name)->count()); }

 private:
  std::map<QString, std::unique_ptr<QSignalSpy>> spies_;
};

// The starting values of a window or a run, the station a handheld.
const SiteParameters kInitialParameters = RunDefaults::parameters(GeoCoordinate(36.578581, -118.291995));

// A result of the starting inputs, so that it is not outdated.
CoverageResult someResult() {
  CoverageResult result;
  result.siteParameters = kInitialParameters;
  result.bands = bands(PropagationModelType::simpleLineOfSight);
  result.bearingSamples.push_back({0.0, {{"los.clear", 1000.0}, {"los.marginal", 2000.0}}});
  return result;
}


}  // namespace

class CoverageViewModelTests : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<FakeElevationSource> source_;
  std::unique_ptr<CoverageViewModel> model_;

  CoverageViewModel& model() { return *model_; }
  CoverageInputs& inputs() { return model_->inputs(); }
  CoverageRun& run() { return model_->run(); }
  UserMessages& messages() { return model_->messages(); }

 private slots:
  void init() {
    source_ = std::make_shared<FakeElevationSource>();
    model_ = vantorel::testing::makeViewModel(source_);
  }
  void cleanup() {
    if (source_) {
      source_->release();
    }
    finishBackgroundRuns();
    model_.reset();
    source_.reset();
  }

  void startsWithTheDefaultSite() {
    QCOMPARE(inputs().latitudeText(), QStringLiteral("36.578581"));
    QCOMPARE(inputs().longitudeText(), QStringLiteral("-118.291995"));
    QCOMPARE(inputs().pasteCoordinateText(), QStringLiteral("36.578581, -118.291995"));
    QCOMPARE(inputs().unitSystem(), UnitSystem::imperial);
    QCOMPARE(inputs().bandPreset(), BandPreset::vhf2m);
    QCOMPARE(inputs().propagationModel(), PropagationModelType::terrainDiffraction);
    QCOMPARE(run().isCalculating(), false);
    QCOMPARE(run().progress(), 0.0);
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QCOMPARE(messages().statusMessage(), std::nullopt);
    QVERIFY(!run().coverageResult().has_value());
    QCOMPARE(model().mail().callsign(), QString());
    QCOMPARE(model().mail().contactNotes(), QString());
    QCOMPARE(model().locationService()->state(), DeviceLocationService::State::idle());
    QCOMPARE(inputs().siteLocation(), std::optional(GeoCoordinate(36.578581, -118.291995)));
    QVERIFY(inputs().currentParameters() == kInitialParameters);
    QCOMPARE(inputs().antennaHeightDisplay(), 100.0);
    QCOMPARE(inputs().receiverHeightDisplay(), 1.5 / 0.3048);
    QCOMPARE(inputs().maxAnalysisRangeDisplay(), 25.0);
    QCOMPARE(model().elevationProvider(), std::shared_ptr<ElevationProviding>(source_));
    QCOMPARE(run().missingTileKeys(), QStringList());
    QCOMPARE(run().downloadStatus(), QString());
    QCOMPARE(model().heightFileDirectory(), QString());
  }

  // The map learns where the terrain source keeps its height files through the view
  // model.
  void theTerrainSourceReportsThroughTheViewModel() {
    ElevationSource source;
    source.provider = source_;
    source.heightFileDirectory = std::filesystem::path("/var/cache/relief");
    CoverageViewModel sourced(std::move(source), std::make_unique<FakeLocationManager>());
    QCOMPARE(sourced.heightFileDirectory(), QStringLiteral("/var/cache/relief"));
    QCOMPARE(sourced.elevationProvider(), std::shared_ptr<ElevationProviding>(source_));
  }

  // The tiles without data are the last run's own, from its prefetch: a run
  // elsewhere does not keep naming the tiles of an earlier one.
  void aRunNamesOnlyItsOwnTilesWithoutData() {
    std::vector<std::vector<std::string>> answers = {{"N36W118", "N37W118"}, {}};
    std::size_t prefetches = 0;
    ElevationSource source = plainElevationSource(source_);
    source.prefetchTiles = [&](std::span<const SRTMCell>, const TileDownloadProgressCallback&,
                               const tasks::CancellationToken&) { return answers.at(prefetches++); };
    CoverageViewModel sourced(std::move(source), std::make_unique<FakeLocationManager>());
    QSignalSpy keysChanged(&sourced.run(), &CoverageRun::missingTileKeysChanged);
    sourced.run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!sourced.run().isCalculating(), 60000);
    QCOMPARE(sourced.run().missingTileKeys(), (QStringList{"N36W118", "N37W118"}));
    sourced.run().runCoverageCalculation();
    QCOMPARE(sourced.run().missingTileKeys(), QStringList());  // none while a run goes on
    QTRY_VERIFY_WITH_TIMEOUT(!sourced.run().isCalculating(), 60000);
    QCOMPARE(sourced.run().missingTileKeys(), QStringList());
    QCOMPARE(keysChanged.count(), 2);
  }

  // The cache files set aside and the samples in data gaps are the run's own too.
  void aRunNotesItsOwnDataGapsAndCacheFilesSetAside() {
    // Readings of the source's life-long counts: before and after the first run,
    // then before and after the second, which met no gap.
    std::vector<DataGapCounts> readings(4);
    readings[1].terrainSampleCount = readings[2].terrainSampleCount = 8640;
    readings[1].gapSampleCountByTileKey = readings[2].gapSampleCountByTileKey = {{"N36W085", 3542}};
    readings[3] = readings[2];
    readings[3].terrainSampleCount = 17280;
    std::size_t reading = 0;
    std::size_t prefetches = 0;
    ElevationSource source = plainElevationSource(source_);
    source.prefetchTiles = [&](std::span<const SRTMCell>, const TileDownloadProgressCallback&,
                               const tasks::CancellationToken&) {
      ++prefetches;
      return std::vector<std::string>();
    };
    source.dataGapCounts = [&] { return readings.at(std::min(reading++, readings.size() - 1)); };
    source.unusableCacheFiles = [&] {
      return prefetches == 0 ? std::vector<UnusableCacheFile>()
                             : std::vector<UnusableCacheFile>{{"/cache/N36W085.hgt", "it is empty", std::nullopt}};
    };
    CoverageViewModel sourced(std::move(source), std::make_unique<FakeLocationManager>());
    sourced.run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!sourced.run().isCalculating(), 60000);
    const QStringList firstNotes = {
        "The cache file /cache/N36W085.hgt was no usable tile (it is empty) and could not be moved aside; the tile "
        "was downloaded again.",
        "41 % of the terrain samples fell in data gaps of N36W085 and were read as 0 m."};
    QCOMPARE(sourced.run().terrainNotes(), firstNotes);

    sourced.run().runCoverageCalculation();
    QCOMPARE(sourced.run().terrainNotes(), QStringList());  // none while a run goes on
    QTRY_VERIFY_WITH_TIMEOUT(!sourced.run().isCalculating(), 60000);
    QCOMPARE(sourced.run().terrainNotes(), QStringList());
  }

  // Elevation files: listed in order, one that does not open refused in the message
  // area, the run's heights read from them before the tiles, a result made on other
  // files outdated, and a listed file that is gone refused when the run opens it.
  void elevationFilesAnswerBeforeTheTilesAndRefuseWhatCannotServe() {
    QTemporaryDir folder;
    const std::filesystem::path good = folder.filePath(QStringLiteral("site.tif")).toStdString();
    const std::filesystem::path other = folder.filePath(QStringLiteral("other.tif")).toStdString();
    // A degree around the default site, 2000 m everywhere.
    vantorel::testing::RasterFixture fixture;
    fixture.columns = 100;
    fixture.rows = 100;
    fixture.geoTransform = {-118.8, 0.01, 0.0, 37.1, 0.0, -0.01};
    fixture.value = [](int, int) { return 2000.0; };
    vantorel::testing::writeRaster(good, fixture);
    vantorel::testing::writeRaster(other, fixture);

    inputs().addElevationFile(folder.filePath(QStringLiteral("missing.tif")).toStdString());
    QVERIFY(inputs().elevationFilePaths().empty());
    QVERIFY(messages().errorMessage()->startsWith(QStringLiteral("Couldn't use the elevation file ")));
    QCOMPARE(messages().errorInput(), std::optional(RunInput::elevationFiles));
    QSignalSpy listChanged(&inputs(), &CoverageInputs::elevationFilePathsChanged);
    inputs().addElevationFile(other);
    inputs().addElevationFile(good);
    inputs().addElevationFile(good);  // listed once
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QCOMPARE(inputs().elevationFilePaths(), (std::vector<std::filesystem::path>{other, good}));
    inputs().moveElevationFile(1, true);
    QCOMPARE(inputs().elevationFilePaths(), (std::vector<std::filesystem::path>{good, other}));
    inputs().moveElevationFile(0, true);  // already first
    inputs().removeElevationFile(1);
    QCOMPARE(inputs().elevationFilePaths(), std::vector<std::filesystem::path>{good});
    QCOMPARE(listChanged.count(), 4);

    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QCOMPARE(source_->calls(), 0L);  // the file held every point
    QVERIFY(!run().resultIsOutdated());
    inputs().removeElevationFile(0);
    QVERIFY(run().resultIsOutdated());
    inputs().addElevationFile(good);
    QVERIFY(!run().resultIsOutdated());

    // A file written anew since is read anew: the run after finds it has no data and
    // asks the tiles.
    fixture.columns = 101;
    fixture.noData = -9999.0;
    fixture.value = [](int, int) { return -9999.0; };
    vantorel::testing::writeRaster(good, fixture);
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QVERIFY(source_->calls() > 0);

    std::filesystem::remove(good);
    run().runCoverageCalculation();
    QVERIFY(!run().isCalculating());
    QVERIFY(messages().errorMessage()->startsWith(QStringLiteral("Couldn't use the elevation file ") +
                                                   QString::fromStdString(good.string()) +
                                                   QStringLiteral(": cannot be opened")));
  }

  // Land cover: chosen once it opens, its classes once they read, a run's result
  // saying its clutter was applied, a frequency the clutter loss cannot take refused,
  // and a result made without it outdated.
  void landCoverChargesTheStationAndIsRefusedWhenItCannotServe() {
    QTemporaryDir folder;
    const std::filesystem::path map = folder.filePath(QStringLiteral("cover.tif")).toStdString();
    const std::filesystem::path classes = folder.filePath(QStringLiteral("classes.csv")).toStdString();
    vantorel::testing::RasterFixture fixture;  // built-up over a degree around the default site
    fixture.columns = 100;
    fixture.rows = 100;
    fixture.geoTransform = {-118.8, 0.01, 0.0, 37.1, 0.0, -0.01};
    fixture.type = GDT_Byte;
    fixture.value = [](int, int) { return 50.0; };
    vantorel::testing::writeRaster(map, fixture);
    std::ofstream(classes) << "50,denseUrban\n";
    std::ofstream(folder.filePath(QStringLiteral("bad.csv")).toStdString()) << "50,jungle\n";

    inputs().chooseLandCover(folder.filePath(QStringLiteral("none.tif")).toStdString());
    QCOMPARE(inputs().landCoverPath(), std::nullopt);
    QVERIFY(messages().errorMessage()->startsWith(QStringLiteral("Couldn't use the land cover ")));
    QCOMPARE(messages().errorInput(), std::optional(RunInput::landCover));
    QSignalSpy changed(&inputs(), &CoverageInputs::landCoverChanged);
    inputs().chooseLandCover(map);
    inputs().chooseLandCoverClasses(folder.filePath(QStringLiteral("bad.csv")).toStdString());
    QVERIFY(messages().errorMessage()->contains(QStringLiteral("\"jungle\"")));
    // Read on the main thread: a named pipe is refused unread, or it would freeze it.
    const std::filesystem::path pipe = folder.filePath(QStringLiteral("classes.pipe")).toStdString();
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    inputs().chooseLandCoverClasses(pipe);
    QVERIFY(messages().errorMessage()->endsWith(QStringLiteral("it is a named pipe or a device, not a file")));
    inputs().chooseLandCoverClasses(classes);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(inputs().landCoverPath(), std::optional(map));
    QCOMPARE(inputs().landCoverClassesPath(), std::optional(classes));

    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QVERIFY(run().coverageResult()->clutter.has_value());
    QCOMPARE(run().coverageResult()->clutter->classes, std::string("classes.csv"));
    QVERIFY(!run().resultIsOutdated());
    inputs().clearLandCover();
    QVERIFY(run().resultIsOutdated());
    QCOMPARE(inputs().landCoverClassesPath(), std::nullopt);

    inputs().chooseLandCover(map);
    inputs().setFrequencyMHz(5800.0);
    run().runCoverageCalculation();
    QVERIFY(!run().isCalculating());
    QCOMPARE(messages().errorMessage(), std::optional(QString::fromUtf8(RunRefusals::clutterFrequencyMessage)));
    QCOMPARE(messages().errorInput(), std::optional(RunInput::frequency));
  }

  void displayPropertiesConvert_data() {
    QTest::addColumn<bool>("imperial");
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("stored");
    QTest::newRow("antenna 50 ft") << true << "antenna" << 50.0 << 15.24;
    QTest::newRow("antenna 50 m") << false << "antenna" << 50.0 << 50.0;
    QTest::newRow("receiver 10 ft") << true << "receiver" << 10.0 << 3.048;
    QTest::newRow("radius 10 mi") << true << "range" << 10.0 << 16.09344;
    QTest::newRow("radius 10 km") << false << "range" << 10.0 << 10.0;
    QTest::newRow("negative height kept") << true << "antenna" << -1.0 << -0.3048;
  }
  void displayPropertiesConvert() {
    QFETCH(bool, imperial);
    QFETCH(QString, property);
    QFETCH(double, written);
    QFETCH(double, stored);
    inputs().setUnitSystem(imperial ? UnitSystem::imperial : UnitSystem::metric);
    if (property == "antenna") {
      inputs().setAntennaHeightDisplay(written);
      QCOMPARE(inputs().antennaHeightMeters(), stored);
      QCOMPARE(inputs().antennaHeightDisplay(), imperial ? stored / 0.3048 : stored);
    } else if (property == "receiver") {
      inputs().setReceiverHeightDisplay(written);
      QCOMPARE(inputs().receiverHeightMeters(), stored);
    } else {
      inputs().setMaxAnalysisRangeDisplay(written);
      QCOMPARE(inputs().maxAnalysisRangeKm(), stored);
      QCOMPARE(inputs().maxAnalysisRangeDisplay(), written);
    }
  }

  void switchingUnitsChangesOnlyTheShownValues() {
    inputs().setUnitSystem(UnitSystem::metric);
    QCOMPARE(inputs().antennaHeightDisplay(), 30.48);
    QCOMPARE(inputs().maxAnalysisRangeDisplay(), 40.2336);
    QCOMPARE(inputs().receiverHeightDisplay(), 1.5);
    QCOMPARE(inputs().antennaHeightMeters(), 30.48);
    QCOMPARE(inputs().maxAnalysisRangeKm(), 40.2336);
    // Writable through Qt's property system as well.
    QVERIFY(inputs().setProperty("unitSystem", QVariant::fromValue(UnitSystem::imperial)));
    QCOMPARE(inputs().antennaHeightDisplay(), 100.0);
    QVERIFY(inputs().setProperty("antennaHeightDisplay", 200.0));
    QCOMPARE(inputs().antennaHeightMeters(), 60.96);
  }

  // A change notifies the readers of the value and of every derived value that moved
  // with it; a write of an equal value notifies nobody.
  void everyChangeNotifiesItsReaders_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");
    const QStringList site{"currentParametersChanged", "siteLocationChanged"};
    const QStringList displays{"antennaHeightDisplayChanged", "maxAnalysisRangeDisplayChanged",
                               "receiverHeightDisplayChanged"};
    QTest::newRow("latitude") << "latitude" << (QStringList{"latitudeTextChanged"} + site);
    QTest::newRow("latitude, equal value") << "latitude same" << QStringList{};
    QTest::newRow("latitude, other text for the same site")
        << "latitude same site" << QStringList{"latitudeTextChanged"};
    QTest::newRow("longitude") << "longitude" << (QStringList{"longitudeTextChanged"} + site);
    QTest::newRow("paste text") << "paste" << QStringList{"pasteCoordinateTextChanged"};
    QTest::newRow("unit system") << "units" << (QStringList{"unitSystemChanged"} + displays);
    QTest::newRow("unit system, equal value") << "units same" << QStringList{};
    QTest::newRow("antenna metres") << "antenna m"
                                    << QStringList{"antennaHeightDisplayChanged", "antennaHeightMetersChanged",
                                                   "currentParametersChanged"};
    QTest::newRow("antenna display") << "antenna display"
                                     << QStringList{"antennaHeightDisplayChanged", "antennaHeightMetersChanged",
                                                    "currentParametersChanged"};
    QTest::newRow("antenna display, equal value") << "antenna display same" << QStringList{};
    // The station's height, gain and power leave the handheld preset behind.
    QTest::newRow("receiver display") << "receiver display"
                                      << QStringList{"currentParametersChanged", "receiverHeightDisplayChanged",
                                                     "receiverHeightMetersChanged", "stationPresetChanged"};
    QTest::newRow("radius display") << "range display"
                                    << QStringList{"currentParametersChanged", "maxAnalysisRangeDisplayChanged",
                                                   "maxAnalysisRangeKmChanged"};
    QTest::newRow("gain") << "gain" << QStringList{"antennaGainDbiChanged", "currentParametersChanged"};
    QTest::newRow("power") << "power" << QStringList{"currentParametersChanged", "transmitPowerWattsChanged"};
    QTest::newRow("power, equal value") << "power same" << QStringList{};
    QTest::newRow("power, no number written twice")
        << "power nan twice" << QStringList{"currentParametersChanged", "transmitPowerWattsChanged"};
    QTest::newRow("frequency") << "frequency" << QStringList{"currentParametersChanged", "frequencyMHzChanged"};
    QTest::newRow("model") << "model" << QStringList{"currentParametersChanged", "propagationModelChanged"};
    QTest::newRow("receiver gain") << "receiver gain"
                                   << QStringList{"currentParametersChanged", "receiverAntennaGainDbiChanged",
                                                  "stationPresetChanged"};
    QTest::newRow("station power") << "station power"
                                   << QStringList{"currentParametersChanged", "stationPresetChanged",
                                                  "stationTransmitPowerWattsChanged"};
    QTest::newRow("mobile station") << "apply mobile"
                                    << QStringList{"currentParametersChanged", "receiverAntennaGainDbiChanged",
                                                   "stationPresetChanged", "stationTransmitPowerWattsChanged"};
    QTest::newRow("handheld station, the one there") << "apply handheld" << QStringList{};
    QTest::newRow("feed line") << "feed line" << QStringList{"currentParametersChanged", "feedLineLossDbChanged"};
    // Another direction shows the result otherwise; without one it is just picked.
    QTest::newRow("direction") << "direction" << QStringList{"linkDirectionChanged"};
    QTest::newRow("direction, equal value") << "direction same" << QStringList{};
    QTest::newRow("preset") << "preset" << QStringList{"bandPresetChanged"};
    QTest::newRow("pattern") << "pattern" << QStringList{"antennaPatternChanged"};
    QTest::newRow("no pattern, equal value") << "pattern none" << QStringList{};
    QTest::newRow("azimuth") << "azimuth" << QStringList{"antennaAzimuthDegreesChanged"};
    QTest::newRow("detail") << "detail" << QStringList{"analysisDetailChanged"};
    QTest::newRow("detail, equal value") << "detail same" << QStringList{};
    QTest::newRow("calculating") << "calculating" << QStringList{"isCalculatingChanged"};
    QTest::newRow("progress") << "progress" << QStringList{"progressChanged"};
    QTest::newRow("progress, equal value") << "progress same" << QStringList{};
    QTest::newRow("error") << "error" << QStringList{"errorMessageChanged"};
    QTest::newRow("no error, equal value") << "error none" << QStringList{};
    QTest::newRow("status") << "status" << QStringList{"statusMessageChanged"};
    QTest::newRow("result") << "result" << QStringList{"coverageResultChanged", "shownResultChanged"};
    QTest::newRow("no result, equal value") << "result none" << QStringList{};
    QTest::newRow("callsign") << "callsign" << QStringList{"callsignChanged"};
    QTest::newRow("callsign, equal value") << "callsign same" << QStringList{};
    QTest::newRow("notes") << "notes" << QStringList{"contactNotesChanged"};
    QTest::newRow("export without a result") << "export" << QStringList{"errorMessageChanged"};
    QTest::newRow("pasted pair applied")
        << "apply paste"
        << (QStringList{"latitudeTextChanged", "longitudeTextChanged", "pasteCoordinateTextChanged"} + site);
    QTest::newRow("pasted text refused") << "apply bad paste"
                                         << QStringList{"errorMessageChanged", "pasteCoordinateTextChanged"};
    QTest::newRow("device location") << "device" << (QStringList{"latitudeTextChanged", "longitudeTextChanged"} + site);
    QTest::newRow("device location at the site") << "device here" << QStringList{};
    QTest::newRow("preset with a frequency")
        << "apply gmrs" << QStringList{"bandPresetChanged", "currentParametersChanged", "frequencyMHzChanged"};
    QTest::newRow("custom preset") << "apply custom" << QStringList{"bandPresetChanged"};
  }
  void everyChangeNotifiesItsReaders() {
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::map<QString, Action> actions{
        {"latitude", [](CoverageViewModel& m) { m.inputs().setLatitudeText("12.5"); }},
        {"latitude same", [](CoverageViewModel& m) { m.inputs().setLatitudeText("36.578581"); }},
        {"latitude same site", [](CoverageViewModel& m) { m.inputs().setLatitudeText("36.5785810"); }},
        {"longitude", [](CoverageViewModel& m) { m.inputs().setLongitudeText("-100"); }},
        {"paste", [](CoverageViewModel& m) { m.inputs().setPasteCoordinateText("1, 2"); }},
        {"units", [](CoverageViewModel& m) { m.inputs().setUnitSystem(UnitSystem::metric); }},
        {"units same", [](CoverageViewModel& m) { m.inputs().setUnitSystem(UnitSystem::imperial); }},
        {"antenna m", [](CoverageViewModel& m) { m.inputs().setAntennaHeightMeters(10); }},
        {"antenna display", [](CoverageViewModel& m) { m.inputs().setAntennaHeightDisplay(10); }},
        {"antenna display same", [](CoverageViewModel& m) { m.inputs().setAntennaHeightDisplay(100); }},
        {"receiver display", [](CoverageViewModel& m) { m.inputs().setReceiverHeightDisplay(10); }},
        {"range display", [](CoverageViewModel& m) { m.inputs().setMaxAnalysisRangeDisplay(10); }},
        {"gain", [](CoverageViewModel& m) { m.inputs().setAntennaGainDbi(3); }},
        {"power", [](CoverageViewModel& m) { m.inputs().setTransmitPowerWatts(25); }},
        {"power same", [](CoverageViewModel& m) { m.inputs().setTransmitPowerWatts(50); }},
        {"power nan twice",
         [nan](CoverageViewModel& m) {
           m.inputs().setTransmitPowerWatts(nan);
           m.inputs().setTransmitPowerWatts(nan);
         }},
        {"frequency", [](CoverageViewModel& m) { m.inputs().setFrequencyMHz(147); }},
        {"model",
         [](CoverageViewModel& m) { m.inputs().setPropagationModel(PropagationModelType::simpleLineOfSight); }},
        {"receiver gain", [](CoverageViewModel& m) { m.inputs().setReceiverAntennaGainDbi(2); }},
        {"station power", [](CoverageViewModel& m) { m.inputs().setStationTransmitPowerWatts(25); }},
        {"apply mobile", [](CoverageViewModel& m) { m.inputs().applyStationPreset(StationPreset::mobile); }},
        {"apply handheld", [](CoverageViewModel& m) { m.inputs().applyStationPreset(StationPreset::handheld); }},
        {"feed line", [](CoverageViewModel& m) { m.inputs().setFeedLineLossDb(2); }},
        {"direction", [](CoverageViewModel& m) { m.inputs().setLinkDirection(LinkDirection::bothWays); }},
        {"direction same", [](CoverageViewModel& m) { m.inputs().setLinkDirection(LinkDirection::talkOut); }},
        {"preset", [](CoverageViewModel& m) { m.inputs().setBandPreset(BandPreset::gmrs); }},
        {"pattern", [](CoverageViewModel& m) { m.inputs().setAntennaPattern(std::make_shared<AntennaPattern>()); }},
        {"pattern none", [](CoverageViewModel& m) { m.inputs().clearAntennaPattern(); }},
        {"azimuth", [](CoverageViewModel& m) { m.inputs().setAntennaAzimuthDegrees(90); }},
        {"detail", [](CoverageViewModel& m) { m.inputs().setAnalysisDetail(AnalysisDetail::terrain); }},
        {"detail same", [](CoverageViewModel& m) { m.inputs().setAnalysisDetail(AnalysisDetail::standard); }},
        {"calculating", [](CoverageViewModel& m) { m.run().setIsCalculating(true); }},
        {"progress", [](CoverageViewModel& m) { m.run().setProgress(0.5); }},
        {"progress same", [](CoverageViewModel& m) { m.run().setProgress(0.0); }},
        {"error", [](CoverageViewModel& m) { m.messages().setErrorMessage("Failed."); }},
        {"error none", [](CoverageViewModel& m) { m.messages().setErrorMessage(std::nullopt); }},
        {"status", [](CoverageViewModel& m) { m.messages().setStatusMessage("Saved."); }},
        {"result", [](CoverageViewModel& m) { m.run().setCoverageResult(someResult()); }},
        {"result none", [](CoverageViewModel& m) { m.run().setCoverageResult(std::nullopt); }},
        {"callsign", [](CoverageViewModel& m) { m.mail().setCallsign("K6ABC"); }},
        {"callsign same", [](CoverageViewModel& m) { m.mail().setCallsign(QString()); }},
        {"notes", [](CoverageViewModel& m) { m.mail().setContactNotes("Test"); }},
        {"export", [](CoverageViewModel& m) { m.files().beginExportCoverage(); }},
        {"apply paste",
         [](CoverageViewModel& m) {
           m.inputs().setPasteCoordinateText("1, 2");
           m.inputs().applyPastedCoordinate();
         }},
        {"apply bad paste",
         [](CoverageViewModel& m) {
           m.inputs().setPasteCoordinateText("abc");
           m.inputs().applyPastedCoordinate();
         }},
        {"device", [](CoverageViewModel& m) { m.inputs().applyDeviceLocation(GeoCoordinate(1, 2)); }},
        {"device here",
         [](CoverageViewModel& m) { m.inputs().applyDeviceLocation(GeoCoordinate(36.578581, -118.291995)); }},
        {"apply gmrs", [](CoverageViewModel& m) { m.inputs().applyBandPreset(BandPreset::gmrs); }},
        {"apply custom", [](CoverageViewModel& m) { m.inputs().applyBandPreset(BandPreset::customBand); }},
    };
    SignalRecorder recorder(model());
    actions.at(action)(model());
    expected.sort();
    QCOMPARE(recorder.emitted(), expected);
  }

  void observersSeeTheNewValueWhenNotified() {
    std::optional<GeoCoordinate> seenSite;
    QString seenText;
    connect(&inputs(), &CoverageInputs::latitudeTextChanged, this, [&] {
      seenText = inputs().latitudeText();
      seenSite = inputs().siteLocation();
    });
    inputs().setLatitudeText("12.5");
    QCOMPARE(seenText, QStringLiteral("12.5"));
    QCOMPARE(seenSite, std::optional(GeoCoordinate(12.5, -118.291995)));
  }

  void siteLocationNeedsTwoWholeNumbersInRange_data() {
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << "36.578581"
                             << "-118.291995" << true;
    QTest::newRow("bounds") << "90"
                            << "-180" << true;
    QTest::newRow("other bounds") << "-90"
                                  << "180" << true;
    QTest::newRow("exponent") << "3.6e1"
                              << "-1.2e2" << true;
    QTest::newRow("leading space") << " 36.5"
                                   << "-118.2" << false;
    QTest::newRow("trailing space") << "36.5 "
                                    << "-118.2" << false;
    QTest::newRow("empty") << ""
                           << "-118.2" << false;
    QTest::newRow("decimal comma") << "36,5"
                                   << "-118.2" << false;
    QTest::newRow("latitude too big") << "90.0001"
                                      << "0" << false;
    QTest::newRow("longitude too big") << "0"
                                       << "-180.0001" << false;
    QTest::newRow("not a number") << "nan"
                                  << "0" << false;
    QTest::newRow("infinite") << "0"
                              << "inf" << false;
    QTest::newRow("text") << "north"
                          << "0" << false;
  }
  void siteLocationNeedsTwoWholeNumbersInRange() {
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(bool, valid);
    inputs().setLatitudeText(latitude);
    inputs().setLongitudeText(longitude);
    QCOMPARE(inputs().siteLocation().has_value(), valid);
    QCOMPARE(inputs().currentParameters().has_value(), valid);
  }

  void currentParametersCarryUncheckedNumbers() {
    inputs().setTransmitPowerWatts(0.0);
    inputs().setAntennaHeightMeters(-3.0);
    inputs().setLatitudeText("10");
    SiteParameters expected = kInitialParameters;
    expected.location = GeoCoordinate(10, -118.291995);
    expected.transmitPowerWatts = 0.0;
    expected.antennaHeightAboveGroundMeters = -3.0;
    QVERIFY(inputs().currentParameters() == expected);
  }

  void applyingAPastedPair() {
    messages().setErrorMessage("old failure");
    messages().setStatusMessage("Saved profile to a.json.");
    inputs().setPasteCoordinateText("36.1, -115.2");
    inputs().applyPastedCoordinate();
    QCOMPARE(inputs().latitudeText(), QStringLiteral("36.100000"));
    QCOMPARE(inputs().longitudeText(), QStringLiteral("-115.200000"));
    QCOMPARE(inputs().pasteCoordinateText(), QString());
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QCOMPARE(messages().statusMessage(), std::optional<QString>("Saved profile to a.json."));
  }

  void refusingAPastedText_data() {
    QTest::addColumn<QString>("paste");
    QTest::newRow("word") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("one number") << "36.5";
    QTest::newRow("out of range") << "91, 0";
    QTest::newRow("quotes kept verbatim") << "\"36,5\"  -118,2";
  }
  void refusingAPastedText() {
    QFETCH(QString, paste);
    messages().setStatusMessage("Loaded profile \"RepeaterProfile\".");
    inputs().setPasteCoordinateText(paste);
    inputs().applyPastedCoordinate();
    QCOMPARE(messages().errorMessage(),
             std::optional<QString>("Couldn't parse \"" + paste +
                                    "\" as coordinates. Expected something like 36.578581, -118.291995."));
    QCOMPARE(inputs().pasteCoordinateText(), paste);
    QCOMPARE(inputs().latitudeText(), QStringLiteral("36.578581"));
    QCOMPARE(inputs().longitudeText(), QStringLiteral("-118.291995"));
    QCOMPARE(messages().statusMessage(), std::optional<QString>("Loaded profile \"RepeaterProfile\"."));
  }

  // A pair in either notation, whatever the locale: the "C" one, or with decimal
  // commas and the pair apart by a semicolon or by spaces (a comma before them too).
  void aPairReadsWithDecimalCommasToo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::newRow("C") << "36.578581, -118.291995" << true;
    QTest::newRow("C with spaces only") << "36.578581 -118.291995" << true;
    QTest::newRow("semicolon") << "36,578581; -118,291995" << true;
    QTest::newRow("semicolon, no space") << "36,578581;-118,291995" << true;
    QTest::newRow("spaces") << "36,578581   -118,291995" << true;
    QTest::newRow("comma and a space") << "36,578581, -118,291995" << true;
    QTest::newRow("whole degrees") << "36; -118,291995" << true;
    QTest::newRow("points and a semicolon") << "36.578581; -118.291995" << true;
    QTest::newRow("two marks in one") << "36,578,581; -118,291995" << false;
    QTest::newRow("both marks in one") << "1.036,5; -118,2" << false;
    QTest::newRow("three parts") << "36,5; -118,2; 4" << false;
    QTest::newRow("a plus, as ever") << "+36,5; -118,2" << false;
    QTest::newRow("out of range") << "91,5; -118,2" << false;
    QTest::newRow("a comma without a space") << "36,578581,-118,291995" << false;
  }
  void aPairReadsWithDecimalCommasToo() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    const auto coordinate = LocalCoordinateText::parse(text);
    QCOMPARE(coordinate.has_value(), reads);
    if (reads && !text.startsWith(QStringLiteral("36;"))) {
      QCOMPARE(*coordinate, GeoCoordinate(36.578581, -118.291995));
    }
  }

  void aPairIsWrittenInTheUsersNotation() {
    const GeoCoordinate site(36.5785814, -118.2919949);
    QCOMPARE(LocalCoordinateText::format(site, QLocale(QLocale::English)), "36.578581, -118.291995");
    QCOMPARE(LocalCoordinateText::format(site, QLocale(QLocale::German)), "36,578581; -118,291995");
    QCOMPARE(LocalCoordinateText::parse(LocalCoordinateText::format(site, QLocale(QLocale::German))),
             std::optional(GeoCoordinate(36.578581, -118.291995)));
  }

  void applyingADevicePosition() {
    messages().setErrorMessage("old failure");
    inputs().setPasteCoordinateText("typed");
    inputs().applyDeviceLocation(GeoCoordinate(47.6062, -122.3321));
    QCOMPARE(inputs().latitudeText(), QStringLiteral("47.606200"));
    QCOMPARE(inputs().longitudeText(), QStringLiteral("-122.332100"));
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QCOMPARE(inputs().pasteCoordinateText(), QStringLiteral("typed"));
  }

  void applyingABandPreset_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<double>("frequency");
    QTest::newRow("gmrs overwrites a typed frequency") << static_cast<int>(BandPreset::gmrs) << 462.675;
    QTest::newRow("70 cm") << static_cast<int>(BandPreset::uhf70cm) << 446.0;
    QTest::newRow("marine") << static_cast<int>(BandPreset::vhfMarine) << 156.8;
    QTest::newRow("2 m") << static_cast<int>(BandPreset::vhf2m) << 146.52;
    QTest::newRow("custom keeps it") << static_cast<int>(BandPreset::customBand) << 147.0;
  }
  void applyingABandPreset() {
    QFETCH(int, preset);
    QFETCH(double, frequency);
    inputs().setFrequencyMHz(147.0);
    inputs().applyBandPreset(static_cast<BandPreset>(preset));
    QCOMPARE(inputs().bandPreset(), static_cast<BandPreset>(preset));
    QCOMPARE(inputs().frequencyMHz(), frequency);
  }

  // --- Runs ---

  void aRunIsRefusedBeforeAnythingStarts_data() {
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("message");
    const QString location = "Enter a valid latitude (-90 to 90) and longitude (-180 to 180) first.";
    const QString numbers = "Power, frequency, and analysis range must be positive numbers.";
    QTest::newRow("latitude 91") << "latitude 91" << location;
    QTest::newRow("longitude text") << "longitude text" << location;
    QTest::newRow("power 0") << "power 0" << numbers;
    QTest::newRow("power NaN") << "power nan" << numbers;
    QTest::newRow("frequency negative") << "frequency negative" << numbers;
    QTest::newRow("radius 0") << "range 0" << numbers;
    QTest::newRow("antenna -1 m") << "antenna -1" << numbers;
    QTest::newRow("antenna NaN") << "antenna nan" << numbers;
    QTest::newRow("both: the location is named") << "latitude 91 and power 0" << location;
    // Past the bounds no run answers a sensible question, and some never ended: a
    // radius of 1e308 km (as a profile may hold) aborted on the provider's
    // precondition once in metres.
    const QString outOfRange =
        "Power must be at most 10 MW, frequency from 1 MHz to 100 GHz, and analysis range at most 1000 km.";
    const QString heights = "Antenna height must be at most 10000 m, and receiver height from -100 to 10000 m.";
    QTest::newRow("radius past 1000 km") << "range 1000.001" << outOfRange;
    QTest::newRow("radius 1e308 km") << "range 1e308" << outOfRange;
    QTest::newRow("power past 10 MW") << "power 1e7+" << outOfRange;
    QTest::newRow("frequency below 1 MHz") << "frequency 0.5" << outOfRange;
    QTest::newRow("frequency past 100 GHz") << "frequency 100001" << outOfRange;
    QTest::newRow("antenna past 10 km") << "antenna 10001" << heights;
    QTest::newRow("receiver 101 m underground") << "receiver -101" << heights;
    QTest::newRow("receiver past 10 km") << "receiver 10001" << heights;
  }
  void aRunIsRefusedBeforeAnythingStarts() {
    QFETCH(QString, spoil);
    QFETCH(QString, message);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::map<QString, std::function<void(CoverageViewModel&, double)>> spoilers{
        {"latitude 91", [](CoverageViewModel& m, double) { m.inputs().setLatitudeText("91"); }},
        {"longitude text", [](CoverageViewModel& m, double) { m.inputs().setLongitudeText("west"); }},
        {"power 0", [](CoverageViewModel& m, double) { m.inputs().setTransmitPowerWatts(0); }},
        {"power nan", [](CoverageViewModel& m, double n) { m.inputs().setTransmitPowerWatts(n); }},
        {"frequency negative", [](CoverageViewModel& m, double) { m.inputs().setFrequencyMHz(-146.52); }},
        {"range 0", [](CoverageViewModel& m, double) { m.inputs().setMaxAnalysisRangeKm(0); }},
        {"antenna -1", [](CoverageViewModel& m, double) { m.inputs().setAntennaHeightMeters(-1); }},
        {"antenna nan", [](CoverageViewModel& m, double n) { m.inputs().setAntennaHeightMeters(n); }},
        {"range 1000.001", [](CoverageViewModel& m, double) { m.inputs().setMaxAnalysisRangeKm(1000.001); }},
        {"range 1e308", [](CoverageViewModel& m, double) { m.inputs().setMaxAnalysisRangeKm(1e308); }},
        {"power 1e7+", [](CoverageViewModel& m, double) { m.inputs().setTransmitPowerWatts(1e7 + 1); }},
        {"frequency 0.5", [](CoverageViewModel& m, double) { m.inputs().setFrequencyMHz(0.5); }},
        {"frequency 100001", [](CoverageViewModel& m, double) { m.inputs().setFrequencyMHz(100001); }},
        {"antenna 10001", [](CoverageViewModel& m, double) { m.inputs().setAntennaHeightMeters(10001); }},
        {"receiver -101", [](CoverageViewModel& m, double) { m.inputs().setReceiverHeightMeters(-101); }},
        {"receiver 10001", [](CoverageViewModel& m, double) { m.inputs().setReceiverHeightMeters(10001); }},
        {"latitude 91 and power 0",
         [](CoverageViewModel& m, double) {
           m.inputs().setLatitudeText("91");
           m.inputs().setTransmitPowerWatts(0);
         }},
    };
    // In metres and kilometres, as the shared refusals word them (feet: below).
    inputs().setUnitSystem(UnitSystem::metric);
    spoilers.at(spoil)(model(), nan);
    run().setCoverageResult(someResult());
    messages().setStatusMessage("Saved profile to a.json.");

    SignalRecorder recorder(model());
    run().runCoverageCalculation();
    QCOMPARE(recorder.emitted(), QStringList{"errorMessageChanged"});
    QCOMPARE(messages().errorMessage(), std::optional(message));
    QCOMPARE(run().isCalculating(), false);
    QVERIFY(run().coverageResult().has_value());  // the old result stays on the map
    finishBackgroundRuns();
    QCOMPARE(source_->calls(), 0L);
  }

  // Beside fields in feet and miles the bounds are given in feet and miles too;
  // refusals without a length read the same in both systems.
  void aRefusalSpeaksInTheUnitsShown_data() {
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("imperial");
    QTest::addColumn<QString>("metric");
    QTest::newRow("radius") << "radius"
                            << "Power must be at most 10 MW, frequency from 1 MHz to 100 GHz, and analysis range at "
                               "most 621.4 mi."
                            << "Power must be at most 10 MW, frequency from 1 MHz to 100 GHz, and analysis range at "
                               "most 1000 km.";
    QTest::newRow("heights") << "heights"
                             << "Antenna height must be at most 32808.4 ft, and receiver height from -328.1 to "
                                "32808.4 ft."
                             << "Antenna height must be at most 10000 m, and receiver height from -100 to 10000 m.";
    QTest::newRow("Longley-Rice antenna") << "itm antenna"
                                          << "Antenna height must be from 1.6 to 9842.5 ft above ground for the "
                                             "Longley-Rice model."
                                          << "Antenna height must be from 0.5 to 3000 m above ground for the "
                                             "Longley-Rice model.";
    QTest::newRow("Longley-Rice receiver") << "itm receiver"
                                           << "Receiver height must be from 1.6 to 9842.5 ft above ground for the "
                                              "Longley-Rice model."
                                           << "Receiver height must be from 0.5 to 3000 m above ground for the "
                                              "Longley-Rice model.";
    QTest::newRow("no length") << "azimuth" << "Antenna azimuth must be at least 0 and less than 360 degrees."
                               << "Antenna azimuth must be at least 0 and less than 360 degrees.";
  }
  void aRefusalSpeaksInTheUnitsShown() {
    QFETCH(QString, spoil);
    QFETCH(QString, imperial);
    QFETCH(QString, metric);
    if (spoil == "radius") {
      inputs().setMaxAnalysisRangeKm(2000);
    } else if (spoil == "heights") {
      inputs().setReceiverHeightMeters(20000);
    } else if (spoil == "azimuth") {
      inputs().setAntennaPattern(std::make_shared<AntennaPattern>());
      inputs().setAntennaAzimuthDegrees(400);
    } else {
      inputs().setPropagationModel(PropagationModelType::longleyRice);
      (spoil == "itm antenna" ? inputs().setAntennaHeightMeters(0.2) : inputs().setReceiverHeightMeters(0.2));
    }
    for (const UnitSystem system : {UnitSystem::imperial, UnitSystem::metric}) {
      inputs().setUnitSystem(system);
      run().runCoverageCalculation();
      QCOMPARE(messages().errorMessage(), std::optional(system == UnitSystem::imperial ? imperial : metric));
    }
    QCOMPARE(source_->calls(), 0L);
  }

  void unusualButAcceptedInputsStartARun_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("antenna at ground level") << "antenna 0";
    QTest::newRow("receiver below ground") << "receiver -5";
    QTest::newRow("negative receiver gain") << "receiver gain -10";
    QTest::newRow("the bounds themselves") << "bounds";
  }
  void unusualButAcceptedInputsStartARun() {
    QFETCH(QString, input);
    if (input == "antenna 0") {
      inputs().setAntennaHeightMeters(0);
    } else if (input == "receiver -5") {
      inputs().setReceiverHeightMeters(-5);
    } else if (input == "bounds") {
      inputs().setMaxAnalysisRangeKm(1000);
      inputs().setTransmitPowerWatts(1e7);
      inputs().setFrequencyMHz(100000);
      inputs().setAntennaHeightMeters(10000);
      inputs().setReceiverHeightMeters(-100);
    } else {
      inputs().setReceiverAntennaGainDbi(-10);
    }
    run().runCoverageCalculation();
    QCOMPARE(run().isCalculating(), true);
    finishBackgroundRuns();
    QCOMPARE(run().isCalculating(), false);
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QVERIFY(run().coverageResult().has_value());
  }

  // Under the Longley-Rice model the run takes the window's settings for it, and
  // refuses what the model cannot take in the model's words.
  void aLongleyRiceRunUsesTheWindowsSettings() {
    LongleyRiceSettings settings;
    settings.climate = RadioClimate::desert;
    settings.percentages = TimeLocationSituation{90.0, 50.0, 50.0};
    inputs().setLongleyRiceSettings(settings);
    inputs().setFrequencyMHz(10.0);
    run().runCoverageCalculation();  // accepted: diffraction takes any positive frequency
    finishBackgroundRuns();
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QVERIFY(run().coverageResult().has_value());
    QVERIFY(run().coverageResult()->modelSettings == ModelSettings{settings});

    inputs().setPropagationModel(PropagationModelType::longleyRice);
    run().runCoverageCalculation();
    QCOMPARE(messages().errorMessage(),
             std::optional<QString>("Frequency must be from 20 to 20000 MHz for the Longley-Rice model."));
    QCOMPARE(run().isCalculating(), false);

    inputs().setFrequencyMHz(146.52);
    run().runCoverageCalculation();
    finishBackgroundRuns();
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QVERIFY(run().coverageResult().has_value());
    QCOMPARE(run().coverageResult()->bands.front().id, std::string("itm.marginal"));
    QVERIFY(run().coverageResult()->modelSettings.longleyRice == settings);
  }

  // One signal for a change, none for writing the same settings again, a NaN field
  // included.
  void theLongleyRiceSettingsSignalOnlyOnChange() {
    QSignalSpy changed(&inputs(), &CoverageInputs::longleyRiceSettingsChanged);
    LongleyRiceSettings settings = inputs().longleyRiceSettings();
    inputs().setLongleyRiceSettings(settings);
    QCOMPARE(changed.count(), 0);
    settings.ground.relativePermittivity = std::numeric_limits<double>::quiet_NaN();
    inputs().setLongleyRiceSettings(settings);
    inputs().setLongleyRiceSettings(settings);
    QCOMPARE(changed.count(), 1);
    settings.percentages = ReliabilityConfidence{50.0, 50.0};
    inputs().setLongleyRiceSettings(settings);
    QCOMPARE(changed.count(), 2);
    QVERIFY(inputs().modelSettings().longleyRice.percentages.index() == 1);
  }

  void startingResetsTheVisibleStateAtOnce() {
    messages().setErrorMessage("Coverage calculation failed: earlier");
    run().setCoverageResult(someResult());
    run().setProgress(0.7);
    source_->hold();
    run().runCoverageCalculation();
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QCOMPARE(run().isCalculating(), true);
    QCOMPARE(run().progress(), 0.0);
    QVERIFY(!run().coverageResult().has_value());
    source_->release();
  }

  void aSuccessfulRunPublishesItsResultAndReportsProgressOnTheMainThread() {
    messages().setStatusMessage("Saved profile to survey.json.");
    // An earlier run's state, so that the reset at the start shows.
    run().setCoverageResult(someResult());
    run().setProgress(1.0);
    QThread* const mainThread = QThread::currentThread();
    QList<double> progressSeen;
    bool allOnMainThread = true;
    // A direct connection runs the slot on the thread that wrote the property.
    connect(
        &run(), &CoverageRun::progressChanged, this,
        [&] {
          allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
          progressSeen << run().progress();
        },
        Qt::DirectConnection);
    connect(
        &run(), &CoverageRun::coverageResultChanged, this,
        [&] { allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread; }, Qt::DirectConnection);
    QSignalSpy resultSpy(&run(), &CoverageRun::coverageResultChanged);

    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);

    QVERIFY(allOnMainThread);
    QCOMPARE(progressSeen.first(), 0.0);  // the reset at the start
    QVERIFY(progressSeen.size() > 2);
    QCOMPARE(run().progress(), 1.0);
    QVERIFY(std::is_sorted(progressSeen.begin(), progressSeen.end()));
    QCOMPARE(resultSpy.count(), 2);  // cleared at the start, then published
    QVERIFY(run().coverageResult().has_value());
    QCOMPARE(run().coverageResult()->bearingSamples.size(), std::size_t{72});
    QVERIFY(run().coverageResult()->siteParameters == kInitialParameters);
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QCOMPARE(messages().statusMessage(), std::optional<QString>("Saved profile to survey.json."));
    QCOMPARE(source_->calls(), 72L * 120L);
  }

  // A window's run computes all three directions at once, so the picker shows any
  // of them without a new run, and never makes the result outdated; talk-out is the
  // run of one direction to the last bit.
  void aRunComputesEveryDirectionForThePicker() {
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QCOMPARE(run().coverageResult()->directions.size(), std::size_t{3});
    QCOMPARE(source_->calls(), 72L * 120L);  // the terrain once, for all three
    CoverageCalculator single(source_);
    const CoverageResult talkOut = single.computeCoverage(kInitialParameters);
    // shownResult() hands out a copy: keep it, so no loop reads a destroyed temporary.
    const std::optional<CoverageResult> shownOut = run().shownResult();
    QCOMPARE(shownOut->direction, LinkDirection::talkOut);
    for (std::size_t i = 0; i < talkOut.bearingSamples.size(); ++i) {
      QCOMPARE(shownOut->bearingSamples[i].bandBoundaries, talkOut.bearingSamples[i].bandBoundaries);
    }
    QSignalSpy shown(&run(), &CoverageRun::shownResultChanged);
    QSignalSpy published(&run(), &CoverageRun::coverageResultChanged);
    inputs().setLinkDirection(LinkDirection::talkIn);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(published.count(), 0);
    QVERIFY(!run().resultIsOutdated());
    QVERIFY(!run().isCalculating());
    const std::optional<CoverageResult> shownIn = run().shownResult();
    QCOMPARE(shownIn->direction, LinkDirection::talkIn);
    QCOMPARE(shownIn->signalGrid->direction(), LinkDirection::talkIn);
    // The 5 W handheld talks in 10 dB below the 50 W repeater: no band reaches
    // farther in.
    for (std::size_t i = 0; i < talkOut.bearingSamples.size(); ++i) {
      for (const auto& [band, reach] : shownIn->bearingSamples[i].bandBoundaries) {
        QVERIFY(reach <= talkOut.bearingSamples[i].bandBoundaries.at(band));
      }
    }
    // The mail's figures follow the picker.
    QVERIFY(model().mail().summaryText()->contains("Direction: Talk-in"));
  }

  // A preset sets the station's three values; any of them changed by hand leaves it
  // a station of the user's own.
  void theStationPresetIsItsThreeValues() {
    QCOMPARE(inputs().stationPreset(), std::optional(StationPreset::handheld));
    inputs().applyStationPreset(StationPreset::base);
    QCOMPARE(inputs().stationTransmitPowerWatts(), 50.0);
    QCOMPARE(inputs().receiverAntennaGainDbi(), 4.5);
    QCOMPARE(inputs().receiverHeightMeters(), 10.0);
    QCOMPARE(inputs().stationPreset(), std::optional(StationPreset::base));
    QCOMPARE(inputs().currentParameters()->stationTransmitPowerWatts, 50.0);
    inputs().setReceiverHeightMeters(12.0);
    QCOMPARE(inputs().stationPreset(), std::nullopt);
    // A station the run refuses is refused naming it.
    inputs().setStationTransmitPowerWatts(0.0);
    run().runCoverageCalculation();
    QCOMPARE(messages().errorInput(), std::optional(RunInput::stationTransmitPower));
    inputs().setStationTransmitPowerWatts(5.0);
    inputs().setFeedLineLossDb(31.0);
    run().runCoverageCalculation();
    QCOMPARE(messages().errorInput(), std::optional(RunInput::feedLineLoss));
    QVERIFY(!run().isCalculating());
  }

  // The Detail picker's fan: the run casts it, keeps every sample's score, and the
  // profile carries it (and nothing at Standard).
  void aRunCastsTheFanOfItsDetail() {
    inputs().setAnalysisDetail(AnalysisDetail::fine);
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QCOMPARE(run().coverageResult()->bearingSamples.size(), std::size_t{360});
    const auto& grid = run().coverageResult()->signalGrid;
    QVERIFY(grid != nullptr);
    QCOMPARE(grid->bearingCount(), std::int64_t{360});
    QCOMPARE(grid->samplesPerBearing(), std::int64_t{600});
    QCOMPARE(source_->calls(), 360L * 600L);
    QVERIFY(!run().resultIsOutdated());
    // Another detail casts another fan: the result no longer shows the inputs.
    inputs().setAnalysisDetail(AnalysisDetail::terrain);
    QVERIFY(run().resultIsOutdated());
    inputs().setAnalysisDetail(AnalysisDetail::fine);
    QVERIFY(!run().resultIsOutdated());

    const auto fine = model().files().beginSaveProfile();
    QVERIFY(fine.has_value());
    QCOMPARE(fine->profile().detail, AnalysisDetail::fine);
    inputs().setAnalysisDetail(AnalysisDetail::standard);
    inputs().applyProfile(fine->profile());
    QCOMPARE(inputs().analysisDetail(), AnalysisDetail::fine);
    RepeaterProfile plain = fine->profile();
    plain.detail = AnalysisDetail::standard;
    inputs().applyProfile(plain);
    QCOMPARE(inputs().analysisDetail(), AnalysisDetail::standard);
  }

  void aRunKeepsTheParametersItStartedWith() {
    source_->hold();
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(source_->waiting() > 0, 60000);
    inputs().setTransmitPowerWatts(1.0);
    inputs().setLatitudeText("10");
    source_->release();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QVERIFY(run().coverageResult()->siteParameters == kInitialParameters);
  }

  // A result stays on the map after the inputs change; while they differ from the
  // run's, the result is outdated. Views of the inputs (units, the preset without a
  // new frequency) and an azimuth with no pattern to turn change nothing.
  void aResultIsOutdatedWhileTheInputsDifferFromItsOwn_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("outdated");
    QTest::addColumn<int>("changes");  // of resultIsOutdated
    QTest::newRow("nothing") << "nothing" << false << 0;
    QTest::newRow("radius") << "radius" << true << 1;
    QTest::newRow("site") << "site" << true << 1;
    QTest::newRow("a site that does not read") << "site text" << true << 1;
    QTest::newRow("model") << "model" << true << 1;
    QTest::newRow("receiver gain") << "receiver gain" << true << 1;
    QTest::newRow("units") << "units" << false << 0;
    QTest::newRow("custom preset keeps the frequency") << "custom preset" << false << 0;
    QTest::newRow("a preset with another frequency") << "gmrs preset" << true << 1;
    QTest::newRow("the frequency edited and put back") << "frequency back" << false << 2;
    QTest::newRow("azimuth without a pattern") << "azimuth" << false << 0;
    QTest::newRow("a pattern") << "pattern" << true << 1;
    QTest::newRow("callsign") << "callsign" << false << 0;
  }
  void aResultIsOutdatedWhileTheInputsDifferFromItsOwn() {
    QFETCH(QString, edit);
    QFETCH(bool, outdated);
    QFETCH(int, changes);
    static const std::map<QString, Action> edits{
        {"nothing", [](CoverageViewModel&) {}},
        {"radius", [](CoverageViewModel& m) { m.inputs().setMaxAnalysisRangeDisplay(5.0); }},
        {"site", [](CoverageViewModel& m) { m.inputs().applyDeviceLocation(GeoCoordinate(44.270833, -71.303333)); }},
        {"site text", [](CoverageViewModel& m) { m.inputs().setLatitudeText("north"); }},
        {"model",
         [](CoverageViewModel& m) { m.inputs().setPropagationModel(PropagationModelType::simpleLineOfSight); }},
        {"receiver gain", [](CoverageViewModel& m) { m.inputs().setReceiverAntennaGainDbi(3.0); }},
        {"units", [](CoverageViewModel& m) { m.inputs().setUnitSystem(UnitSystem::metric); }},
        {"custom preset", [](CoverageViewModel& m) { m.inputs().applyBandPreset(BandPreset::customBand); }},
        {"gmrs preset", [](CoverageViewModel& m) { m.inputs().applyBandPreset(BandPreset::gmrs); }},
        {"frequency back",
         [](CoverageViewModel& m) {
           m.inputs().setFrequencyMHz(147.0);
           m.inputs().setFrequencyMHz(146.52);
         }},
        {"azimuth", [](CoverageViewModel& m) { m.inputs().setAntennaAzimuthDegrees(90.0); }},
        {"pattern", [](CoverageViewModel& m) { m.inputs().setAntennaPattern(std::make_shared<AntennaPattern>()); }},
        {"callsign", [](CoverageViewModel& m) { m.mail().setCallsign("K6ABC"); }},
    };
    run().setCoverageResult(someResult());
    QCOMPARE(run().resultIsOutdated(), false);
    QSignalSpy spy(&run(), &CoverageRun::resultIsOutdatedChanged);
    edits.at(edit)(model());
    QCOMPARE(run().resultIsOutdated(), outdated);
    QCOMPARE(spy.count(), changes);
    // A new run of the inputs as they are now is current again; so is no result.
    run().setCoverageResult(std::nullopt);
    QCOMPARE(run().resultIsOutdated(), false);
  }

  // The antenna counts as the run had it: a pattern of the same content read anew
  // is the same antenna, and with a pattern the azimuth counts.
  void theAntennaOfTheRunCountsByItsContent() {
    AntennaPattern sector;
    sector.name = "Sector";
    sector.horizontalLossDb[180] = 20.0;
    inputs().setAntennaPattern(std::make_shared<AntennaPattern>(sector));
    run().setCoverageResult(someResult());
    QCOMPARE(run().resultIsOutdated(), false);
    inputs().setAntennaPattern(std::make_shared<AntennaPattern>(sector));  // the same file loaded again
    QCOMPARE(run().resultIsOutdated(), false);
    inputs().setAntennaAzimuthDegrees(45.0);
    QCOMPARE(run().resultIsOutdated(), true);
    inputs().setAntennaAzimuthDegrees(0.0);
    QCOMPARE(run().resultIsOutdated(), false);
    inputs().clearAntennaPattern();
    QCOMPARE(run().resultIsOutdated(), true);
  }

  // A model's own settings count for a result of that model only.
  void theLongleyRiceSettingsCountForALongleyRiceResult() {
    LongleyRiceSettings wetter;
    wetter.climate = RadioClimate::equatorial;
    run().setCoverageResult(someResult());  // terrain diffraction reads no settings
    inputs().setLongleyRiceSettings(wetter);
    QCOMPARE(run().resultIsOutdated(), false);

    inputs().setPropagationModel(PropagationModelType::longleyRice);
    CoverageResult longleyRice = someResult();
    longleyRice.siteParameters.propagationModel = PropagationModelType::longleyRice;
    longleyRice.modelSettings = inputs().modelSettings();
    run().setCoverageResult(longleyRice);
    QCOMPARE(run().resultIsOutdated(), false);
    inputs().setLongleyRiceSettings(LongleyRiceSettings{});
    QCOMPARE(run().resultIsOutdated(), true);
  }

  // The calibration offset counts for a result of levels only: a clearance does not
  // carry it.
  void theCalibrationOffsetCountsForAResultOfLevels() {
    run().setCoverageResult(someResult());
    QSignalSpy changed(&inputs(), &CoverageInputs::calibrationOffsetDbChanged);
    inputs().setCalibrationOffsetDb(3.0);
    inputs().setCalibrationOffsetDb(3.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(inputs().modelSettings().calibrationOffsetDb, 3.0);
    QCOMPARE(run().resultIsOutdated(), true);
    CoverageResult calibrated = someResult();
    calibrated.modelSettings = inputs().modelSettings();
    run().setCoverageResult(calibrated);
    QCOMPARE(run().resultIsOutdated(), false);
    inputs().setCalibrationOffsetDb(0.0);
    QCOMPARE(run().resultIsOutdated(), true);

    inputs().setPropagationModel(PropagationModelType::simpleLineOfSight);
    CoverageResult clearance = someResult();
    clearance.siteParameters.propagationModel = PropagationModelType::simpleLineOfSight;
    run().setCoverageResult(clearance);
    inputs().setCalibrationOffsetDb(-2.0);
    QCOMPARE(run().resultIsOutdated(), false);
  }

  // A run records the inputs it started with: edits during the run leave its result
  // outdated as soon as it is published.
  void editsDuringARunLeaveItsResultOutdated() {
    source_->hold();
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(source_->waiting() > 0, 60000);
    inputs().setTransmitPowerWatts(5.0);
    source_->release();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    QCOMPARE(run().resultIsOutdated(), true);
    inputs().setTransmitPowerWatts(50.0);
    QCOMPARE(run().resultIsOutdated(), false);
  }

  void aFailedRunNamesTheError_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("download")
        << "network"
        << "Coverage calculation failed: Network error fetching elevation tile: connection refused";
    QTest::newRow("server") << "server"
                            << "Coverage calculation failed: Elevation server returned HTTP 503";
    QTest::newRow("other error") << "other"
                                 << "Coverage calculation failed: disk full";
    // Not the library's "std::bad_alloc".
    QTest::newRow("out of memory") << "memory"
                                   << "Coverage calculation failed: Not enough memory";
  }
  void aFailedRunNamesTheError() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    source_->failAt(500, [kind] {
      if (kind == "network") {
        throw ElevationError::network("connection refused");
      }
      if (kind == "server") {
        throw ElevationError::badServerResponse(503);
      }
      if (kind == "memory") {
        throw std::bad_alloc();
      }
      throw std::runtime_error("disk full");
    });
    messages().setStatusMessage("Saved profile to a.json.");
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QCOMPARE(messages().errorMessage(), std::optional(message));
    QVERIFY(!run().coverageResult().has_value());
    QCOMPARE(messages().statusMessage(), std::optional<QString>("Saved profile to a.json."));

    // A later run starts from scratch.
    source_->failAt(-1, {});
    run().runCoverageCalculation();
    QCOMPARE(messages().errorMessage(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
  }

  // The window goes away while lookups are under way: the run is cancelled with it,
  // ends on its own and lets the provider go.
  void closingTheWindowDuringARunCancelsIt() {
    source_->hold();
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(source_->waiting() > 0, 60000);
    model_.reset();
    QVERIFY(source_.use_count() > 1);  // the run still holds the provider
    source_->release();
    finishBackgroundRuns();
    QCOMPARE(source_.use_count(), 1L);
    // Every lookup under way was held, so few bearings had begun; no other begins.
    QVERIFY2(source_->calls() < 72L * 120L, qPrintable(QString::number(source_->calls())));
  }

  void cancellingBringsBackThePreviousResultAndSaysSo() {
    run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!run().isCalculating(), 60000);
    QVERIFY(run().coverageResult().has_value());
    const SiteParameters earlier = run().coverageResult()->siteParameters;

    inputs().setTransmitPowerWatts(5.0);
    source_->hold();
    run().runCoverageCalculation();
    QVERIFY(!run().coverageResult().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(source_->waiting() > 0, 60000);
    QSignalSpy resultChanged(&run(), &CoverageRun::coverageResultChanged);
    run().cancelCoverageCalculation();
    QCOMPARE(run().isCalculating(), false);
    QVERIFY(run().coverageResult().has_value());
    QVERIFY(run().coverageResult()->siteParameters == earlier);
    QCOMPARE(resultChanged.count(), 1);  // the map shows it again
    QCOMPARE(messages().statusMessage(), std::optional<QString>("Calculation cancelled."));
    QCOMPARE(messages().errorMessage(), std::nullopt);

    // What the cancelled run still does reaches nobody.
    source_->release();
    finishBackgroundRuns();
    QCOMPARE(run().isCalculating(), false);
    QVERIFY(run().coverageResult()->siteParameters == earlier);
    QCOMPARE(resultChanged.count(), 1);
    QVERIFY(source_->calls() < 2 * 72L * 120L);

    // Cancelling with no run under way changes nothing.
    messages().setStatusMessage("Saved profile to a.json.");
    run().cancelCoverageCalculation();
    QCOMPARE(messages().statusMessage(), std::optional<QString>("Saved profile to a.json."));
    QCOMPARE(resultChanged.count(), 1);
  }

  // While the run's tiles download, the line under the progress bar says which and
  // how far; it goes when the calculation starts.
  void theDownloadsShowWhileTheyLast() {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    ElevationSource source = plainElevationSource(source_);
    source.prefetchTiles = [&](std::span<const SRTMCell>, const TileDownloadProgressCallback& onDownload,
                               const tasks::CancellationToken&) {
      onDownload({"N36W119", 1, 2, 1'000'000, 2'000'000});
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return released; });
      return std::vector<std::string>();
    };
    CoverageViewModel sourced(std::move(source), std::make_unique<FakeLocationManager>());
    QSignalSpy statusChanged(&sourced.run(), &CoverageRun::downloadStatusChanged);
    sourced.run().runCoverageCalculation();
    QTRY_COMPARE(sourced.run().downloadStatus(),
                 QStringLiteral("Downloading terrain N36W119 \u2014 1.0 of 2.0 MB (1 of 2 tiles)"));
    QCOMPARE(sourced.run().progress(), 0.0);
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(!sourced.run().isCalculating(), 60000);
    QCOMPARE(sourced.run().downloadStatus(), QString());
    QCOMPARE(statusChanged.count(), 2);
    QVERIFY(sourced.run().coverageResult().has_value());
  }

  // The share of the downloads received, for the progress bar: every tile counts by
  // its own bytes (they download side by side), none is told while no size is known.
  void theDownloadShareCountsEveryTile() {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    ElevationSource source = plainElevationSource(source_);
    source.prefetchTiles = [&](std::span<const SRTMCell>, const TileDownloadProgressCallback& onDownload,
                               const tasks::CancellationToken&) {
      onDownload({"N36W119", 1, 2, 0, std::nullopt});
      onDownload({"N36W119", 1, 2, 1'000'000, 2'000'000});
      onDownload({"N36W118", 2, 2, 0, std::nullopt});
      onDownload({"N36W118", 2, 2, 500'000, 1'000'000});
      onDownload({"N36W119", 1, 2, 2'000'000, 2'000'000});
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return released; });
      return std::vector<std::string>();
    };
    CoverageViewModel sourced(std::move(source), std::make_unique<FakeLocationManager>());
    QList<std::optional<double>> shares;
    connect(&sourced.run(), &CoverageRun::downloadStatusChanged, this,
            [&] { shares << sourced.run().downloadProgress(); });
    sourced.run().runCoverageCalculation();
    QTRY_COMPARE(shares.size(), 5);
    QCOMPARE(shares, (QList<std::optional<double>>{std::nullopt, 0.25, 0.25, 0.5, 0.75}));
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(!sourced.run().isCalculating(), 60000);
    QCOMPARE(sourced.run().downloadProgress(), std::nullopt);
  }

  // Offline or with a failing server, the window's message names the tiles the run
  // could not get and the folder that would let it work offline.
  void aRunThatCannotGetItsTilesNamesThemAndTheFolder_data() {
    QTest::addColumn<bool>("serverAbsent");
    QTest::addColumn<QString>("causeStart");
    QTest::addColumn<QString>("tiles");
    QTest::newRow("offline, one tile cached")
        << true << "Network error fetching elevation tile: " << "tile N36W118 (put N36W118.hgt into ";
    QTest::newRow("server refuses") << false << "Elevation server returned HTTP 503"
                                    << "tile N36W118 (put N36W118.hgt into ";
  }
  void aRunThatCannotGetItsTilesNamesThemAndTheFolder() {
    QFETCH(bool, serverAbsent);
    QFETCH(QString, causeStart);
    QFETCH(QString, tiles);
    vantorel::testing::LocalHttpServer server;
    server.respond("/N36/N36W118.hgt.gz", {503});
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    std::ofstream(cache.filePath("N36W119.hgt").toStdString(), std::ios::binary)
        << vantorel::testing::asString(vantorel::testing::makeUniformHgtBytes(1201, 900));
    const std::string url = serverAbsent ? std::string("http://127.0.0.1:9/") : server.baseURL();
    CoverageViewModel offline(
        makeSRTMElevationSource({url, std::filesystem::path(cache.path().toStdString())}, sharedHttpClient()),
        std::make_unique<FakeLocationManager>());
    offline.run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!offline.run().isCalculating(), 120000);
    const QString message = offline.messages().errorMessage().value_or(QString());
    QVERIFY2(message.startsWith("Coverage calculation failed: " + causeStart), qPrintable(message));
    QVERIFY2(message.endsWith("; " + tiles + cache.path() + " to work offline)"), qPrintable(message));
    QVERIFY(!offline.run().coverageResult().has_value());
  }

  void aRunOverRealTilesFromALocalServer() {
    vantorel::testing::LocalHttpServer server;
    // Heights rising to the east, so the reach differs between bearings.
    const auto tile = vantorel::testing::gzipCompress(vantorel::testing::makeHgtBytes(
        1201, [](int, int column) { return static_cast<std::int16_t>(1000 + 3 * column / 2); }));
    server.respond("/N36/N36W119.hgt.gz", {200, std::string(tile.begin(), tile.end())});
    server.respond("/N36/N36W118.hgt.gz", {404});
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    CoverageViewModel tileModel(
        makeSRTMElevationSource({server.baseURL(), std::filesystem::path(cache.path().toStdString())},
                                sharedHttpClient()),
        std::make_unique<FakeLocationManager>());
    tileModel.run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!tileModel.run().isCalculating(), 120000);
    QCOMPARE(tileModel.messages().errorMessage(), std::nullopt);
    QVERIFY(tileModel.run().coverageResult().has_value());
    QCOMPARE(tileModel.run().coverageResult()->bearingSamples.size(), std::size_t{72});
    QCOMPARE(server.requestCount("/N36/N36W119.hgt.gz"), 1);
    // The tile the server lacks reaches the panel through the run.
    QCOMPARE(tileModel.run().missingTileKeys(), QStringList{"N36W118"});
    QCOMPARE(tileModel.heightFileDirectory(), cache.path());

    // The server failing a tile ends the next run with the provider's text, the tile
    // and where to put it.
    server.respond("/N37/N37W119.hgt.gz", {500});
    tileModel.inputs().setLatitudeText("36.95");
    tileModel.run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!tileModel.run().isCalculating(), 120000);
    QCOMPARE(tileModel.messages().errorMessage(),
             std::optional<QString>("Coverage calculation failed: Elevation server returned HTTP 500; tile N37W119 "
                                    "(put N37W119.hgt into " + cache.path() + " to work offline)"));
    QVERIFY(!tileModel.run().coverageResult().has_value());
    QCOMPARE(tileModel.run().missingTileKeys(), QStringList());
  }
};

QTEST_GUILESS_MAIN(CoverageViewModelTests)
#include "CoverageViewModelTests.moc"
