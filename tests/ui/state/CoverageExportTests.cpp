// Exporting the coverage result from the window: the files the export document
// writes, read back by a JSON and an XML reader, and the view model's messages
// around the export dialog.
#include <map>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

#include "core/engine/PropagationModelType.h"
#include "core/sectors/SectorPolygonBuilder.h"
#include "tests/support/SyntheticSignalGrid.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageExportDocument.h"
#include "ui/state/CoverageViewModel.h"

using namespace vantorel;
using vantorel::CoverageFormat;
using vantorel::testing::makeViewModel;

Q_DECLARE_METATYPE(std::optional<vantorel::CoverageFormat>)

namespace {
// Eight bearings with uneven reaches, some of them 0, so that wedges have 2 to 4 edge
// points and some bands leave wedges out altogether.
CoverageResult unevenResult() {
  CoverageResult result;
  result.siteParameters.location = GeoCoordinate(47.25, -121.5);
  result.siteParameters.maxAnalysisRangeKm = 30.0;
  result.bands = bands(PropagationModelType::terrainDiffraction);
  const double marginal[] = {30000, 26000, 0, 18000, 24000, 30000, 12000, 28000};
  const double good[] = {15000, 0, 0, 9000, 12000, 20000, 0, 14000};
  const double excellent[] = {5000, 0, 0, 0, 0, 6000, 0, 3000};
  for (int i = 0; i < 8; ++i) {
    BearingSample sample;
    sample.bearingDegrees = i * 45.0;
    sample.bandBoundaries["diff.marginal"] = marginal[i];
    sample.bandBoundaries["diff.good"] = good[i];
    sample.bandBoundaries["diff.excellent"] = excellent[i];
    result.bearingSamples.push_back(sample);
  }
  return result;
}

struct ReadPolygon {
  std::string bandId;
  std::vector<GeoCoordinate> ring;  // as written, closed
};

// Polygon features by feature id (the sector id).
std::map<std::string, ReadPolygon> readGeoJSONPolygons(const QByteArray& bytes) {
  std::map<std::string, ReadPolygon> polygons;
  const nlohmann::json collection = nlohmann::json::parse(bytes.toStdString());
  for (const nlohmann::json& feature : collection.at("features")) {
    if (feature.at("geometry").at("type") != "Polygon") {
      continue;
    }
    ReadPolygon polygon;
    polygon.bandId = feature.at("properties").at("bandId").get<std::string>();
    for (const nlohmann::json& position : feature.at("geometry").at("coordinates").at(0)) {
      polygon.ring.emplace_back(position.at(1).get<double>(), position.at(0).get<double>());
    }
    polygons.emplace(feature.at("id").get<std::string>(), polygon);
  }
  return polygons;
}

// Placemarks with a Polygon by name (the sector id); the band from the style's id.
std::map<std::string, ReadPolygon> readKMLPolygons(const QByteArray& bytes) {
  std::map<std::string, ReadPolygon> polygons;
  QXmlStreamReader xml(bytes);
  QString name;
  ReadPolygon polygon;
  bool inPlacemark = false;
  bool hasPolygon = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto element = xml.name();
      if (element == QLatin1String("Placemark")) {
        inPlacemark = true;
        hasPolygon = false;
        polygon = {};
      } else if (inPlacemark && element == QLatin1String("name")) {
        name = xml.readElementText();
      } else if (inPlacemark && element == QLatin1String("styleUrl")) {
        polygon.bandId = xml.readElementText().remove(QStringLiteral("#band-")).toStdString();
      } else if (inPlacemark && element == QLatin1String("Polygon")) {
        hasPolygon = true;
      } else if (inPlacemark && hasPolygon && element == QLatin1String("coordinates")) {
        for (const QString& tuple : xml.readElementText().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
          const QStringList parts = tuple.split(QLatin1Char(','));
          polygon.ring.emplace_back(parts.at(1).toDouble(), parts.at(0).toDouble());
        }
      }
    } else if (xml.isEndElement() && xml.name() == QLatin1String("Placemark")) {
      if (hasPolygon) {
        polygons.emplace(name.toStdString(), polygon);
      }
      inPlacemark = false;
    }
  }
  if (xml.hasError()) {
    qFatal("KML does not parse: %s", qPrintable(xml.errorString()));
  }
  return polygons;
}

bool sameCoordinate(const GeoCoordinate& a, const GeoCoordinate& b) {
  return std::abs(a.latitude - b.latitude) < 1e-12 && std::abs(a.longitude - b.longitude) < 1e-12;
}

// The written ring is the sector's polygon closed, in either winding, site first.
bool ringMatchesSector(std::vector<GeoCoordinate> ring, const CoverageSector& sector) {
  if (ring.size() != sector.coordinates.size() + 1 || !sameCoordinate(ring.front(), ring.back())) {
    return false;
  }
  ring.pop_back();
  std::vector<GeoCoordinate> reversed = sector.coordinates;
  std::reverse(reversed.begin() + 1, reversed.end());
  const auto equal = [](const std::vector<GeoCoordinate>& a, const std::vector<GeoCoordinate>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameCoordinate);
  };
  return equal(ring, sector.coordinates) || equal(ring, reversed);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qFatal("cannot read %s", qPrintable(path));
  }
  return file.readAll();
}

}  // namespace

class CoverageExportTests : public QObject {
  Q_OBJECT

 private slots:
  void writtenFilesHoldEverySectorOfTheResult_data() {
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<std::optional<CoverageFormat>>("fileType");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<CoverageFormat>("writtenFormat");
    QTest::newRow("GeoJSON by its extension") << "area.geojson" << std::optional<CoverageFormat>() << "area.geojson"
                                              << CoverageFormat::geojson;
    QTest::newRow("KML by its extension, whatever the file type")
        << "area.KML" << std::optional(CoverageFormat::geojson) << "area.KML" << CoverageFormat::kml;
    QTest::newRow(".json is GeoJSON") << "area.json" << std::optional(CoverageFormat::kml) << "area.json"
                                      << CoverageFormat::geojson;
    QTest::newRow("no extension: the file type's is added")
        << "area" << std::optional(CoverageFormat::kml) << "area.kml" << CoverageFormat::kml;
    QTest::newRow("another extension: written as the file type says, as named")
        << "area.txt" << std::optional(CoverageFormat::geojson) << "area.txt" << CoverageFormat::geojson;
  }
  void writtenFilesHoldEverySectorOfTheResult() {
    QFETCH(QString, chosenName);
    QFETCH(std::optional<CoverageFormat>, fileType);
    QFETCH(QString, writtenName);
    QFETCH(CoverageFormat, writtenFormat);
    QTemporaryDir folder;
    const CoverageResult result = unevenResult();
    const FileDialogOutcome outcome = CoverageExportDocument(result).writeFile(folder.filePath(chosenName), fileType);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorDescription()));
    QCOMPARE(outcome.filePath(), folder.filePath(writtenName));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{writtenName});

    const QByteArray bytes = readAll(outcome.filePath());
    const auto polygons =
        writtenFormat == CoverageFormat::kml ? readKMLPolygons(bytes) : readGeoJSONPolygons(bytes);
    const std::vector<CoverageSector> sectors = SectorPolygonBuilder::buildSectors(result);
    QVERIFY(sectors.size() > 10);  // the fixture really has wedges of every band
    QCOMPARE(polygons.size(), sectors.size());
    for (const CoverageSector& sector : sectors) {
      const auto found = polygons.find(sector.id);
      QVERIFY2(found != polygons.end(), sector.id.c_str());
      QCOMPARE(found->second.bandId, sector.bandId);
      QVERIFY2(ringMatchesSector(found->second.ring, sector), sector.id.c_str());
    }
  }

  void formatsFollowExtensionsAndFileTypes() {
    QCOMPARE(CoverageExportDocument::formatForFileName(QStringLiteral("/a/b.GeoJSON")), CoverageFormat::geojson);
    QCOMPARE(CoverageExportDocument::formatForFileName(QStringLiteral("b.kml")), CoverageFormat::kml);
    QCOMPARE(CoverageExportDocument::formatForFileName(QStringLiteral("b.kmz")), CoverageFormat::kmz);
    QCOMPARE(CoverageExportDocument::formatForFileName(QStringLiteral("b.tif")), CoverageFormat::geotiff);
    QCOMPARE(CoverageExportDocument::formatForFileName(QStringLiteral("b.TIFF")), CoverageFormat::geotiff);
    QCOMPARE(CoverageExportDocument::nameFilters(),
             (QStringList{"GeoJSON (*.geojson)", "KML (*.kml)", "GeoTIFF (*.tif *.tiff)", "KMZ (*.kmz)"}));
    QCOMPARE(CoverageExportDocument::formatForFileName(QStringLiteral("kml")), std::nullopt);
    for (const QString& filter : CoverageExportDocument::nameFilters()) {
      const auto format = CoverageExportDocument::formatForNameFilter(filter);
      QVERIFY(format);
      QCOMPARE(CoverageExportDocument::nameFilter(*format), filter);
    }
    QCOMPARE(CoverageExportDocument::formatForNameFilter(QStringLiteral("All files (*)")), std::nullopt);
  }

  // A write that cannot happen leaves nothing behind: no partial file, no temporary
  // file, and an existing file of that name untouched.
  void aFailedWriteLeavesNoFile_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("a folder has the name") << "folder";
    QTest::newRow("no format to be had") << "unknown extension";
  }
  void aFailedWriteLeavesNoFile() {
    QFETCH(QString, situation);
    QTemporaryDir folder;
    QString target;
    std::optional<CoverageFormat> fileType = CoverageFormat::kml;
    if (situation == "missing folder") {
      target = folder.filePath(QStringLiteral("gone/area.kml"));
    } else if (situation == "folder") {
      target = folder.filePath(QStringLiteral("area.kml"));
      QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("area.kml")));
    } else {
      target = folder.filePath(QStringLiteral("area.shp"));
      fileType.reset();
    }
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const FileDialogOutcome outcome = CoverageExportDocument(unevenResult()).writeFile(target, fileType);
    QVERIFY(!outcome.succeeded());
    QVERIFY(!outcome.errorDescription().isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (situation == "unknown extension") {
      QCOMPARE(outcome.errorDescription(), "The file name \"area.shp\" doesn't end in .geojson, .kml, .tif or .kmz.");
    }
  }

  // The signal map types write the result's scores through the raster writers, the
  // dialog's type adding its extension; a result without scores, or a folder that is
  // not there, fails and leaves nothing.
  void signalMapTypesWriteTheScores_data() {
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<std::optional<CoverageFormat>>("fileType");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<QByteArray>("magic");
    const QByteArray tiff("II*\0", 4);
    QTest::newRow("GeoTIFF by type") << "area" << std::optional(CoverageFormat::geotiff) << "area.tif" << tiff;
    QTest::newRow("GeoTIFF by name") << "area.tiff" << std::optional(CoverageFormat::kml) << "area.tiff" << tiff;
    QTest::newRow("KMZ by type") << "area" << std::optional(CoverageFormat::kmz) << "area.kmz" << QByteArray("PK");
  }
  void signalMapTypesWriteTheScores() {
    QFETCH(QString, chosenName);
    QFETCH(std::optional<CoverageFormat>, fileType);
    QFETCH(QString, writtenName);
    QFETCH(QByteArray, magic);
    QTemporaryDir folder;
    CoverageResult result = unevenResult();
    result.signalGrid = std::make_shared<const SignalGrid>(vantorel::testing::syntheticSignalGrid(
        result.siteParameters.location, 30000.0, 8, 60, [](auto, std::int64_t k) { return -70.0 - k; }));
    const FileDialogOutcome outcome = CoverageExportDocument(result).writeFile(folder.filePath(chosenName), fileType);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorDescription()));
    QCOMPARE(QFileInfo(outcome.filePath()).fileName(), writtenName);
    QFile written(outcome.filePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(magic.size()), magic);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{writtenName});

    const FileDialogOutcome missing =
        CoverageExportDocument(result).writeFile(folder.filePath(QStringLiteral("gone/") + chosenName), fileType);
    QVERIFY(!missing.succeeded());
    QVERIFY(!missing.errorDescription().isEmpty());
    const FileDialogOutcome unscored =
        CoverageExportDocument(unevenResult()).writeFile(folder.filePath(QStringLiteral("other.kmz")), fileType);
    QCOMPARE(unscored.errorDescription(), QStringLiteral("This result kept no scores to make a signal map of."));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{writtenName});
  }

  void exportNeedsAResult() {
    auto viewModel = makeViewModel();
    QVERIFY(!viewModel->files().beginExportCoverage());
    QCOMPARE(*viewModel->messages().errorMessage(), "Calculate coverage before exporting it.");
  }

  // The document holds the result as it was when the export was asked for.
  void beginningAnExportTakesTheResult() {
    auto viewModel = makeViewModel();
    viewModel->run().setCoverageResult(unevenResult());
    const auto document = viewModel->files().beginExportCoverage();
    QVERIFY(document);
    viewModel->run().setCoverageResult(std::nullopt);  // a new run starts
    QCOMPARE(document->result().bearingSamples.size(), 8u);
  }

  // The export dialog's answer: the file in the format its extension names, else in
  // the dialog's file type. Success replaces the notice and clears the error; failure
  // sets the error with the document's reason and leaves the notice.
  void theOutcomeSetsTheMessages_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("status");
    QTest::newRow("written") << "survey.kml"
                             << "GeoJSON (*.geojson)"
                             << "survey.kml"
                             << "Exported coverage to survey.kml.";
    QTest::newRow("the dialog's file type") << "survey"
                                            << "KML (*.kml)"
                                            << "survey.kml"
                                            << "Exported coverage to survey.kml.";
    QTest::newRow("failed") << "missing/survey.kml"
                            << "KML (*.kml)"
                            << ""
                            << "Loaded profile \"RepeaterProfile\".";
  }
  void theOutcomeSetsTheMessages() {
    QFETCH(QString, target);
    QFETCH(QString, fileType);
    QFETCH(QString, written);
    QFETCH(QString, status);
    QTemporaryDir folder;
    auto viewModel = makeViewModel();
    viewModel->messages().setStatusMessage(QStringLiteral("Loaded profile \"RepeaterProfile\"."));
    viewModel->messages().setErrorMessage(QStringLiteral("earlier error"));
    viewModel->run().setCoverageResult(unevenResult());
    const auto document = viewModel->files().beginExportCoverage();
    QSignalSpy reported(&viewModel->messages(), written.isEmpty() ? &UserMessages::errorMessageChanged
                                                                  : &UserMessages::statusMessageChanged);
    viewModel->files().exportCoverage(*document, folder.filePath(target), fileType);
    QVERIFY(reported.wait(30000));
    QCOMPARE(*viewModel->messages().statusMessage(), status);
    if (!written.isEmpty()) {
      QVERIFY(!viewModel->messages().errorMessage());
      QCOMPARE(readAll(folder.filePath(written)), document->fileContents(CoverageFormat::kml));
    } else {
      QVERIFY(viewModel->messages().errorMessage()->startsWith("Couldn't export coverage: "));
      QVERIFY(viewModel->messages().errorMessage()->size() > QStringLiteral("Couldn't export coverage: ").size());
    }
  }

  // What the document reports when it fails is what the user reads.
  void aFailedWriteIsReportedWithItsReason() {
    QTemporaryDir folder;
    auto viewModel = makeViewModel();
    viewModel->run().setCoverageResult(unevenResult());
    viewModel->files().handleCoverageExportResult(
        viewModel->files().beginExportCoverage()->writeFile(folder.filePath(QStringLiteral("area.shp")), std::nullopt));
    QCOMPARE(*viewModel->messages().errorMessage(),
             "Couldn't export coverage: The file name \"area.shp\" doesn't end in .geojson, .kml, .tif or .kmz.");
    QVERIFY(!viewModel->messages().statusMessage());
  }
};

QTEST_GUILESS_MAIN(CoverageExportTests)
#include "CoverageExportTests.moc"
