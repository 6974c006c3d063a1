#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/PipeReader.h"
#include "core/run/RunDefaults.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageViewModel.h"

using namespace vantorel;

namespace {

// Everything a load may change, to show that a failed one changed nothing.
struct Snapshot {
  QString latitude, longitude, paste;
  UnitSystem units;
  double antenna, gain, power, frequency, range, receiver, receiverGain;
  BandPreset preset;
  PropagationModelType model;
  bool hasResult;
  std::optional<QString> status;
  QString callsign, notes;

  static Snapshot of(const CoverageViewModel& m) {
    return {m.inputs().latitudeText(),
            m.inputs().longitudeText(),
            m.inputs().pasteCoordinateText(),
            m.inputs().unitSystem(),
            m.inputs().antennaHeightMeters(),
            m.inputs().antennaGainDbi(),
            m.inputs().transmitPowerWatts(),
            m.inputs().frequencyMHz(),
            m.inputs().maxAnalysisRangeKm(),
            m.inputs().receiverHeightMeters(),
            m.inputs().receiverAntennaGainDbi(),
            m.inputs().bandPreset(),
            m.inputs().propagationModel(),
            m.run().coverageResult().has_value(),
            m.messages().statusMessage(),
            m.mail().callsign(),
            m.mail().contactNotes()};
  }
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// A result of the starting inputs, so that it is not outdated.
CoverageResult diffractionResult() {
  CoverageResult result;
  result.siteParameters = RunDefaults::parameters(GeoCoordinate(36.578581, -118.291995));
  result.bands = bands(PropagationModelType::terrainDiffraction);  // ascending strength
  for (int i = 0; i < 72; ++i) {
    result.bearingSamples.push_back(
        {i * 5.0, {{"diff.marginal", 20000.0}, {"diff.good", i == 0 ? 10000.0 : 0.0}, {"diff.excellent", 1000.0}}});
  }
  return result;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A profile file as this program writes it, for the reading tests to alter.
const QByteArray kSavedFile = R"json({
  "name": "RepeaterProfile",
  "parameters": {
    "antennaGainDbi": 3.0,
    "antennaHeightAboveGroundMeters": 12.0,
    "frequencyMHz": 147.39,
    "location": {
      "latitude": 47.6062,
      "longitude": -122.3321
    },
    "maxAnalysisRangeKm": 30.0,
    "propagationModel": "simpleLineOfSight",
    "receiverAntennaGainDbi": 2.15,
    "receiverHeightAboveGroundMeters": 2.0,
    "transmitPowerWatts": 25.0
  },
  "savedAt": "2025-06-01T14:03:07Z",
  "unitSystemRawValue": "Metric (m, km)"
})json";

}  // namespace

class ProfileDocumentTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CoverageViewModel> model_;
  std::unique_ptr<QTemporaryDir> folder_;
  CoverageViewModel& model() { return *model_; }
  QString pathOf(const QString& name) const { return QDir(folder_->path()).filePath(name); }

 private slots:
  void init() {
    model_ = vantorel::testing::makeViewModel();
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }
  void cleanup() {
    model_.reset();
    folder_.reset();
  }

  void savingNeedsAValidSite() {
    model().inputs().setLongitudeText("200");
    QVERIFY(!model().files().beginSaveProfile().has_value());
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>("Enter a valid location before saving a profile."));
  }

  void savingPreparesTheDocumentOfTheCurrentSettings() {
    model().inputs().setTransmitPowerWatts(0.0);  // not checked when saving
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto document = model().files().beginSaveProfile();
    const auto after = std::chrono::system_clock::now();
    QVERIFY(document.has_value());
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
    const RepeaterProfile& profile = document->profile();
    QCOMPARE(profile.name, std::string("RepeaterProfile"));
    QVERIFY(profile.savedAt >= before && profile.savedAt <= after);
    QVERIFY(profile.parameters == *model().inputs().currentParameters());
    QCOMPARE(profile.unitSystemRawValue, std::string("Imperial (ft, mi)"));
    QVERIFY(!profile.bandMetrics.has_value());

    const QByteArray bytes = document->fileContents();
    QVERIFY(!bytes.contains("bandMetrics"));
    QVERIFY(bytes.contains("\"antennaHeightAboveGroundMeters\": 30.48"));
    QVERIFY(bytes.contains("\"propagationModel\": \"terrainDiffraction\""));
    // Keys sorted at every level.
    for (const auto& [earlier, later] : std::initializer_list<std::pair<const char*, const char*>>{
             {"\"name\"", "\"parameters\""},
             {"\"parameters\"", "\"savedAt\""},
             {"\"savedAt\"", "\"unitSystemRawValue\""},
             {"\"antennaGainDbi\"", "\"antennaHeightAboveGroundMeters\""},
             {"\"frequencyMHz\"", "\"location\""},
             {"\"latitude\"", "\"longitude\""},
             {"\"longitude\"", "\"maxAnalysisRangeKm\""},
             {"\"receiverHeightAboveGroundMeters\"", "\"transmitPowerWatts\""}}) {
      QVERIFY2(bytes.indexOf(earlier) < bytes.indexOf(later), earlier);
    }
  }

  // Settings edited after the run: the figures belong to other inputs, so the saved
  // profile keeps an empty list of them ("bandMetrics": []) rather than a false record.
  void anOutdatedResultSavesNoBandMetrics() {
    model().run().setCoverageResult(diffractionResult());
    model().inputs().setMaxAnalysisRangeKm(8.04672);  // 5 mi instead of the run's 25
    const auto document = model().files().beginSaveProfile();
    QVERIFY(document.has_value());
    QCOMPARE(document->profile().parameters.maxAnalysisRangeKm, 8.04672);
    QVERIFY(document->profile().bandMetrics.has_value());
    QVERIFY(document->profile().bandMetrics->empty());
    QVERIFY(document->fileContents().contains("\"bandMetrics\": []"));

    model().inputs().setMaxAnalysisRangeKm(40.2336);  // the run's inputs again
    QCOMPARE(model().files().beginSaveProfile()->profile().bandMetrics->size(), std::size_t{3});
  }

  void aResultIsSavedAsBandMetricsStrongestFirst() {
    model().run().setCoverageResult(diffractionResult());
    model().inputs().setUnitSystem(UnitSystem::metric);
    const auto document = model().files().beginSaveProfile();
    const auto& metrics = document->profile().bandMetrics;
    QVERIFY(metrics.has_value());
    QCOMPARE(metrics->size(), std::size_t{3});
    QCOMPARE((*metrics)[0].bandLabel, std::string("Excellent (>= -80 dBm)"));
    QCOMPARE((*metrics)[1].bandLabel, std::string("Good (-95 to -80 dBm)"));
    QCOMPARE((*metrics)[1].maxRangeKm, 10.0);
    QCOMPARE((*metrics)[1].averageRangeKm, 10000.0 / 72.0 / 1000.0);
    QCOMPARE((*metrics)[2].bandLabel, std::string("Marginal (-110 to -95 dBm)"));
    QCOMPARE(document->profile().unitSystemRawValue, std::string("Metric (m, km)"));
  }

  void writingAndReportingASave() {
    model().messages().setErrorMessage("old failure");
    const auto document = model().files().beginSaveProfile();
    const QString path = pathOf("survey.json");
    const FileDialogOutcome outcome = document->writeFile(path);
    QVERIFY(outcome.succeeded());
    QCOMPARE(readAll(path), document->fileContents());
    model().files().handleExportResult(outcome);
    QCOMPARE(model().messages().statusMessage(), std::optional<QString>("Saved profile to survey.json."));
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
  }

  // The save dialog's answer: a name without an extension gets the document's.
  void savingToTheChosenFile_data() {
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<QString>("writtenName");
    QTest::newRow("with extension") << "survey.json"
                                    << "survey.json";
    QTest::newRow("extension added") << "survey"
                                     << "survey.json";
    QTest::newRow("another extension kept") << "survey.txt"
                                            << "survey.txt";
  }
  void savingToTheChosenFile() {
    QFETCH(QString, chosenName);
    QFETCH(QString, writtenName);
    const auto document = model().files().beginSaveProfile();
    model().files().saveProfile(*document, pathOf(chosenName));
    QCOMPARE(readAll(pathOf(writtenName)), document->fileContents());
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{writtenName});
    QCOMPARE(model().messages().statusMessage(), std::optional<QString>("Saved profile to " + writtenName + "."));
  }

  void writingReplacesAnExistingFileWholeAndLeavesNoTemporaryFile() {
    const QString path = pathOf("RepeaterProfile.json");
    QVERIFY(writeAll(path, QByteArray(5000, 'x')));  // longer than a profile
    const auto document = model().files().beginSaveProfile();
    QVERIFY(document->writeFile(path).succeeded());
    QCOMPARE(readAll(path), document->fileContents());
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"RepeaterProfile.json"});
  }

  // A link chosen in the dialog stays a link and its file gets the profile; a named
  // pipe is written into (its reader gets the profile), not replaced by a file.
  void savingThroughALinkOrIntoAPipe_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link") << "link";
    QTest::newRow("named pipe read by a thread") << "pipe";
  }
  void savingThroughALinkOrIntoAPipe() {
    QFETCH(QString, kind);
    const auto document = model().files().beginSaveProfile();
    const std::filesystem::path folder(QFile::encodeName(folder_->path()).toStdString());
    if (kind == "link") {
      QVERIFY(writeAll(pathOf("target.json"), "old"));
      std::filesystem::create_symlink("target.json", folder / "RepeaterProfile.json");
      model().files().saveProfile(*document, pathOf("RepeaterProfile.json"));
      QVERIFY(std::filesystem::is_symlink(folder / "RepeaterProfile.json"));
      QCOMPARE(readAll(pathOf("target.json")), document->fileContents());
      QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
               (QStringList{"RepeaterProfile.json", "target.json"}));
    } else {
      QCOMPARE(::mkfifo((folder / "RepeaterProfile.json").c_str(), 0600), 0);
      vantorel::testing::PipeReader reader(folder / "RepeaterProfile.json");
      model().files().saveProfile(*document, pathOf("RepeaterProfile.json"));
      const std::optional<std::string> received = reader.received();
      QVERIFY2(received.has_value(), "nothing was written to the pipe");
      QCOMPARE(QByteArray::fromStdString(*received), document->fileContents());
      QCOMPARE(std::filesystem::symlink_status(folder / "RepeaterProfile.json").type(),
               std::filesystem::file_type::fifo);
      QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
               QStringList{"RepeaterProfile.json"});
    }
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
  }

  void aFailedWriteLeavesTheOldFileAndIsReported_data() {
    QTest::addColumn<QString>("problem");
    QTest::newRow("number JSON cannot hold") << "nan";
    QTest::newRow("missing folder") << "folder";
  }
  void aFailedWriteLeavesTheOldFileAndIsReported() {
    QFETCH(QString, problem);
    const QString path = problem == "folder" ? pathOf("gone/RepeaterProfile.json") : pathOf("RepeaterProfile.json");
    if (problem == "nan") {
      QVERIFY(writeAll(path, "old contents"));
      model().inputs().setFrequencyMHz(std::numeric_limits<double>::quiet_NaN());
    }
    model().messages().setStatusMessage("Loaded profile \"RepeaterProfile\".");
    const FileDialogOutcome outcome = model().files().beginSaveProfile()->writeFile(path);
    QVERIFY(!outcome.succeeded());
    QVERIFY(!outcome.errorDescription().isEmpty());
    if (problem == "nan") {
      QCOMPARE(readAll(path), QByteArray("old contents"));
      QVERIFY(outcome.errorDescription().contains("frequencyMHz"));
    }
    model().files().handleExportResult(outcome);
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>("Couldn't save profile: " + outcome.errorDescription()));
    QCOMPARE(model().messages().statusMessage(), std::optional<QString>("Loaded profile \"RepeaterProfile\"."));
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
             problem == "nan" ? QStringList{"RepeaterProfile.json"} : QStringList{});
  }

  void loadingAppliesTheSettings() {
    const QString path = pathOf("seattle-ridge.json");
    QVERIFY(writeAll(path, kSavedFile));
    model().run().setCoverageResult(diffractionResult());
    model().mail().setCallsign("K6ABC");
    model().mail().setContactNotes("Test");
    model().messages().setErrorMessage("old failure");
    model().files().handleImportResult(FileDialogOutcome::success(path));

    QCOMPARE(model().messages().errorMessage(), std::nullopt);
    QCOMPARE(model().messages().statusMessage(), std::optional<QString>("Loaded profile \"RepeaterProfile\"."));
    QCOMPARE(model().inputs().latitudeText(), QStringLiteral("47.606200"));
    QCOMPARE(model().inputs().longitudeText(), QStringLiteral("-122.332100"));
    QCOMPARE(model().inputs().pasteCoordinateText(), QStringLiteral("47.606200, -122.332100"));
    QCOMPARE(model().inputs().antennaHeightMeters(), 12.0);
    QCOMPARE(model().inputs().antennaGainDbi(), 3.0);
    QCOMPARE(model().inputs().transmitPowerWatts(), 25.0);
    QCOMPARE(model().inputs().frequencyMHz(), 147.39);
    QCOMPARE(model().inputs().maxAnalysisRangeKm(), 30.0);
    QCOMPARE(model().inputs().propagationModel(), PropagationModelType::simpleLineOfSight);
    QCOMPARE(model().inputs().receiverHeightMeters(), 2.0);
    QCOMPARE(model().inputs().receiverAntennaGainDbi(), 2.15);
    QCOMPARE(model().inputs().bandPreset(), BandPreset::customBand);
    QCOMPARE(model().inputs().unitSystem(), UnitSystem::metric);
    QVERIFY(!model().run().coverageResult().has_value());
    QCOMPARE(model().mail().callsign(), QStringLiteral("K6ABC"));
    QCOMPARE(model().mail().contactNotes(), QStringLiteral("Test"));
  }

  void whatIsSavedLoadsBack() {
    model().inputs().setFrequencyMHz(0.1 + 0.2);
    model().inputs().setUnitSystem(UnitSystem::metric);
    model().run().setCoverageResult(diffractionResult());
    const QString path = pathOf("round trip.json");
    model().files().handleExportResult(model().files().beginSaveProfile()->writeFile(path));
    const auto saved = *model().inputs().currentParameters();

    const auto other = vantorel::testing::makeViewModel();
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->messages().errorMessage(), std::nullopt);
    QVERIFY(other->inputs().currentParameters() == saved);
    QCOMPARE(other->inputs().frequencyMHz(), 0.1 + 0.2);
    QCOMPARE(other->inputs().unitSystem(), UnitSystem::metric);
  }

  // The profile carries the station (power, and the receiver's gain and height),
  // the feed line and the direction picked; they load back. A profile saved before
  // any of them loads as the handheld's 5 W, no feed line, talk-out.
  void theStationAndTheDirectionLoadBack() {
    model().inputs().applyStationPreset(StationPreset::mobile);
    model().inputs().setFeedLineLossDb(1.5);
    model().inputs().setLinkDirection(LinkDirection::bothWays);
    const QString path = pathOf("two way.json");
    model().files().handleExportResult(model().files().beginSaveProfile()->writeFile(path));
    const auto other = vantorel::testing::makeViewModel();
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->messages().errorMessage(), std::nullopt);
    QCOMPARE(other->inputs().stationPreset(), std::optional(StationPreset::mobile));
    QCOMPARE(other->inputs().feedLineLossDb(), 1.5);
    QCOMPARE(other->inputs().linkDirection(), LinkDirection::bothWays);

    const QString earlier = pathOf("earlier.json");
    QVERIFY(writeAll(earlier, kSavedFile));
    other->files().handleImportResult(FileDialogOutcome::success(earlier));
    QCOMPARE(other->inputs().stationTransmitPowerWatts(), 5.0);
    QCOMPARE(other->inputs().receiverHeightMeters(), 2.0);
    QCOMPARE(other->inputs().feedLineLossDb(), 0.0);
    QCOMPARE(other->inputs().linkDirection(), LinkDirection::talkOut);
  }

  // A profile keeps no preset: loaded at a preset's own frequency it shows that
  // preset (and keeps the frequency), at any other the custom one.
  void aPresetsFrequencyLoadsAsThatPreset_data() {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("preset");
    QTest::newRow("2 m") << 146.52 << static_cast<int>(BandPreset::vhf2m);
    QTest::newRow("GMRS") << 462.675 << static_cast<int>(BandPreset::gmrs);
    QTest::newRow("near 2 m") << 146.5201 << static_cast<int>(BandPreset::customBand);
  }
  void aPresetsFrequencyLoadsAsThatPreset() {
    QFETCH(double, frequency);
    QFETCH(int, preset);
    model().inputs().setFrequencyMHz(frequency);
    const QString path = pathOf("preset.json");
    model().files().handleExportResult(model().files().beginSaveProfile()->writeFile(path));
    const auto other = vantorel::testing::makeViewModel();
    other->inputs().applyBandPreset(BandPreset::uhf70cm);
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->inputs().bandPreset(), static_cast<BandPreset>(preset));
    QCOMPARE(other->inputs().frequencyMHz(), frequency);
  }

  // The Longley-Rice settings travel with the profile; a profile without them (of
  // another model, or from before the model) loads the model's defaults.
  void theLongleyRiceSettingsLoadBack() {
    LongleyRiceSettings settings;
    settings.climate = RadioClimate::maritimeSubtropical;
    settings.ground = GroundConstants{9.0, 0.002};
    settings.polarization = Polarization::horizontal;
    settings.percentages = TimeLocationSituation{90.0, 75.0, 60.0};
    model().inputs().setPropagationModel(PropagationModelType::longleyRice);
    model().inputs().setLongleyRiceSettings(settings);
    const auto document = model().files().beginSaveProfile();
    QVERIFY(document.has_value());
    QVERIFY(document->profile().modelSettings.longleyRice == settings);
    const QString path = pathOf("itm.json");
    QVERIFY(document->writeFile(path).succeeded());
    QVERIFY(readAll(path).contains("\"longleyRice\": {"));

    const auto other = vantorel::testing::makeViewModel();
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->messages().errorMessage(), std::nullopt);
    QCOMPARE(other->inputs().propagationModel(), PropagationModelType::longleyRice);
    QVERIFY(other->inputs().longleyRiceSettings() == settings);

    const QString withoutPath = pathOf("line-of-sight.json");
    QVERIFY(writeAll(withoutPath, kSavedFile));
    QSignalSpy changed(&other->inputs(), &CoverageInputs::longleyRiceSettingsChanged);
    other->files().handleImportResult(FileDialogOutcome::success(withoutPath));
    QVERIFY(other->inputs().longleyRiceSettings() == LongleyRiceSettings{});
    QCOMPARE(changed.count(), 1);
  }

  // The calibration offset travels with the profile; one without it loads as none.
  void theCalibrationOffsetLoadsBack() {
    model().inputs().setCalibrationOffsetDb(-4.5);
    const auto document = model().files().beginSaveProfile();
    QVERIFY(document.has_value());
    const QString path = pathOf("calibrated.json");
    QVERIFY(document->writeFile(path).succeeded());
    QVERIFY(readAll(path).contains("\"calibrationOffsetDb\": -4.5"));

    const auto other = vantorel::testing::makeViewModel();
    other->files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(other->messages().errorMessage(), std::nullopt);
    QCOMPARE(other->inputs().calibrationOffsetDb(), -4.5);

    const QString withoutPath = pathOf("uncalibrated.json");
    QVERIFY(writeAll(withoutPath, kSavedFile));
    other->files().handleImportResult(FileDialogOutcome::success(withoutPath));
    QCOMPARE(other->inputs().calibrationOffsetDb(), 0.0);
  }

  void anUnknownUnitSystemKeepsTheCurrentOne() {
    const QString path = pathOf("furlongs.json");
    QVERIFY(writeAll(path, QByteArray(kSavedFile).replace("Metric (m, km)", "Furlongs")));
    model().files().handleImportResult(FileDialogOutcome::success(path));
    QCOMPARE(model().messages().errorMessage(), std::nullopt);
    QCOMPARE(model().inputs().unitSystem(), UnitSystem::imperial);
    QCOMPARE(model().inputs().frequencyMHz(), 147.39);
  }

  void aFailedLoadChangesNothing_data() {
    QTest::addColumn<QByteArray>("contents");  // empty: no file at all
    QTest::addColumn<QString>("descriptionPart");
    QTest::newRow("no such file") << QByteArray() << "No such file";
    QTest::newRow("not JSON") << QByteArray("hello") << "Couldn't load profile: the file is not JSON (line 1, column 1)";
    QTest::newRow("missing savedAt") << QByteArray(kSavedFile).replace("\"savedAt\"", "\"saved\"")
                                     << "Couldn't load profile: the field \"savedAt\" is missing";
    QTest::newRow("fractional seconds") << QByteArray(kSavedFile).replace("14:03:07Z", "14:03:07.250Z") << "savedAt";
    QTest::newRow("missing frequency") << QByteArray(kSavedFile).replace("\"frequencyMHz\"", "\"freq\"")
                                       << "Couldn't load profile: the field \"frequencyMHz\" is missing";
    QTest::newRow("unknown model") << QByteArray(kSavedFile).replace("simpleLineOfSight", "itm")
                                   << "the field \"propagationModel\" must be";
    QTest::newRow("latitude as text") << QByteArray(kSavedFile).replace("47.6062", "\"47.6062\"")
                                      << "Couldn't load profile: the field \"latitude\" must be a number";
    QTest::newRow("larger than any profile") << QByteArray(1024 * 1024 + 1, ' ')
                                             << "Couldn't load profile: the file is larger than 1 MiB";
  }
  void aFailedLoadChangesNothing() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, descriptionPart);
    const QString path = pathOf("broken.json");
    if (!contents.isEmpty()) {
      QVERIFY(writeAll(path, contents));
    }
    model().run().setCoverageResult(diffractionResult());
    model().messages().setStatusMessage("Saved profile to a.json.");
    const Snapshot before = Snapshot::of(model());
    model().files().handleImportResult(FileDialogOutcome::success(path));
    QVERIFY(model().messages().errorMessage().has_value());
    QVERIFY2(model().messages().errorMessage()->startsWith("Couldn't load profile: "),
             qPrintable(*model().messages().errorMessage()));
    QVERIFY2(model().messages().errorMessage()->contains(descriptionPart),
             qPrintable(*model().messages().errorMessage()));
    QVERIFY(Snapshot::of(model()) == before);
  }

  void aFolderIsNoProfile() {
    model().files().handleImportResult(FileDialogOutcome::success(folder_->path()));
    QVERIFY(model().messages().errorMessage().has_value());
    QVERIFY(model().messages().errorMessage()->startsWith("Couldn't load profile: The file couldn't be opened"));
  }

  void aFailedOpenDialogIsReported() {
    const Snapshot before = Snapshot::of(model());
    model().files().handleImportResult(FileDialogOutcome::failure("The folder is not readable."));
    QCOMPARE(model().messages().errorMessage(),
             std::optional<QString>("Couldn't load profile: The folder is not readable."));
    QVERIFY(Snapshot::of(model()) == before);
  }

  void theDocumentReadsRegularFileContentsOnly() {
    const RepeaterProfileDocument document = RepeaterProfileDocument::fromRegularFileContents(kSavedFile);
    QCOMPARE(document.profile().parameters.frequencyMHz, 147.39);
    // A file from before the station transmitted comes back with the keys of now.
    QByteArray writtenNow = kSavedFile;
    writtenNow.replace("{\n  \"name\"", "{\n  \"direction\": \"out\",\n  \"name\"")
        .replace("    \"frequencyMHz\"", "    \"feedLineLossDb\": 0.0,\n    \"frequencyMHz\"")
        .replace("    \"transmitPowerWatts\"", "    \"stationTransmitPowerWatts\": 5.0,\n    \"transmitPowerWatts\"");
    QCOMPARE(RepeaterProfileDocument(document.profile()).fileContents(), writtenNow);
    QVERIFY_THROWS_EXCEPTION(ProfileFileError, RepeaterProfileDocument::fromRegularFileContents(std::nullopt));
    QVERIFY_THROWS_EXCEPTION(ProfileFormatError, RepeaterProfileDocument::fromRegularFileContents(QByteArray("{}")));
    QCOMPARE(RepeaterProfileDocument::readableContentTypes(), QStringList{"application/json"});
    QCOMPARE(RepeaterProfileDocument::fileNameExtension(), QStringLiteral("json"));
  }
};

QTEST_GUILESS_MAIN(ProfileDocumentTests)
#include "ProfileDocumentTests.moc"
