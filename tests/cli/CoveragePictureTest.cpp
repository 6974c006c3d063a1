// `vantorel-cli coverage --format png`: the map painted without a window. The
// picture is the map's own rendering of the result, framed as the map frames a
// result; wedge colours are found where the result puts them; base tiles come from
// a server on 127.0.0.1 (with their credit) or, without one, are left out while the
// relief and the wedges stay.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include "cli/CoveragePicture.h"
#include "core/engine/PropagationModelType.h"
#include "core/geodesy/GeoMath.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/RingCoverage.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/support/PngTile.h"
#include "render/map/CoverageMapModel.h"
#include "render/map/CoverageMapRenderer.h"
#include "render/map/MapProjection.h"

using namespace vantorel;
using vantorel::testing::LocalHttpServer;
using vantorel::testing::ScriptedResponse;
using vantorel::testing::TemporaryDirectory;

namespace {
// Port 1 on the loopback refuses every connection: a network that is not there.
const QString unreachableTiles = QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png");
const GeoCoordinate site{47.5, -121.5};
constexpr double reachMeters = 20000.0;

QColor blendOver(QColor background, const ColorRGBA& c) {
  return QColor::fromRgbF(static_cast<float>(c.r * c.a + background.redF() * (1 - c.a)),
                          static_cast<float>(c.g * c.a + background.greenF() * (1 - c.a)),
                          static_cast<float>(c.b * c.a + background.blueF() * (1 - c.a)));
}

bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The camera a finished result gets in the window, on a viewport of `size`.
MapProjection framing(const CoverageResult& result, QSize size) {
  return MapProjection(CoverageMapModel::regionFramingResult(result), QSizeF(size));
}

cli::CoveragePictureSettings offlineSettings(QSize size, const TemporaryDirectory& tileCache) {
  cli::CoveragePictureSettings settings;
  settings.size = size;
  settings.baseTiles.urlTemplate = unreachableTiles;
  settings.baseTiles.cacheDirectory = QString::fromStdString((tileCache.path() / "MapTiles").string());
  return settings;
}

// Every base tile the renderer asks for at this framing, as server paths.
std::vector<std::string> tilePathsInView(const MapProjection& projection, int maximumZoom) {
  const int zoom = projection.tileZoom(maximumZoom, 1.0);
  const int perSide = 1 << zoom;
  const QRectF visible = projection.visibleWorldRect();
  std::vector<std::string> paths;
  for (int y = static_cast<int>(std::floor(visible.top() * perSide)); y <= static_cast<int>(std::floor(visible.bottom() * perSide)); ++y) {
    for (int x = static_cast<int>(std::floor(visible.left() * perSide)); x <= static_cast<int>(std::floor(visible.right() * perSide)); ++x) {
      paths.push_back("/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
    }
  }
  return paths;
}

// The colour expected where bands overlap: each later (stronger) one over the rest.
QColor layered(QColor background, const CoverageResult& result, int bandCount) {
  QColor colour = background;
  for (int i = 0; i < bandCount; ++i) {
    colour = blendOver(colour, result.bands[static_cast<std::size_t>(i)].colorRGBA);
  }
  return colour;
}

// Checks the wedges along one bearing, clear of the marker, the legend and the scale
// bar: all three bands near the site, then two, then the weakest alone, then none.
void verifyWedges(const QImage& image, const CoverageResult& result, QColor background) {
  const MapProjection projection = framing(result, image.size());
  struct Probe {
    double fractionOfReach;
    int bands;
  };
  for (const double bearing : {62.5, 152.5, 332.5}) {
    for (const Probe probe : {Probe{0.2, 3}, Probe{0.45, 2}, Probe{0.8, 1}, Probe{1.15, 0}}) {
      const QPointF pixel =
          projection.coordinateToPixel(GeoMath::destination(site, bearing, probe.fractionOfReach * reachMeters));
      const QColor found = image.pixelColor(pixel.toPoint());
      const QColor expected = layered(background, result, probe.bands);
      QVERIFY2(near(found, expected),
               qPrintable(QStringLiteral("bearing %1, %2 of the reach: %3, expected %4")
                              .arg(bearing)
                              .arg(probe.fractionOfReach)
                              .arg(found.name(), expected.name())));
    }
  }
}

void verifyMarkerAtTheCentre(const QImage& image) {
  // The result's site is the centre of the framing; the pin's red body stands on it.
  const QPoint tip(image.width() / 2, image.height() / 2);
  for (const int above : {12, 27}) {
    const QColor body = image.pixelColor(tip.x(), tip.y() - above);
    QVERIFY2(near(body, QColor(226, 42, 37), 4), qPrintable(body.name()));
  }
}

QByteArray readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return QByteArray::fromStdString(bytes);
}
}  // namespace

class CoveragePictureTests : public QObject {
  Q_OBJECT

 private slots:
  // Without base tiles and relief the picture is exactly what the window's renderer
  // paints for the result in its framing, legend included.
  void isTheMapsOwnRendering() {
    TemporaryDirectory tileCache;
    const CoverageResult result = testing::ringCoverage(site, reachMeters);
    const QSize size(800, 600);
    cli::CoveragePictureSettings settings = offlineSettings(size, tileCache);
    settings.baseTiles.urlTemplate.clear();
    const cli::CoveragePicture picture = cli::paintCoveragePicture(result, settings);
    QVERIFY(!picture.usedBaseTiles);

    CoverageMapModel model(result, site, QStringLiteral("Repeater"));
    model.camera().setRegion(CoverageMapModel::regionFramingResult(result));
    CoverageMapRenderer::Layers layers;
    layers.drawLegend = true;
    QCOMPARE(picture.image, CoverageMapRenderer::render(size, model, layers));
    layers.drawLegend = false;
    QVERIFY(picture.image != CoverageMapRenderer::render(size, model, layers));
  }

  // Through the command line: the PNG decodes at the size asked for, with the wedges
  // where the result puts them and the marker on the site.
  void commandLinePictureDecodesWithWedgesAndMarker_data() {
    QTest::addColumn<QStringList>("sizeFlags");
    QTest::addColumn<QSize>("size");
    QTest::newRow("default size") << QStringList{} << QSize(cli::defaultPictureWidth, cli::defaultPictureHeight);
    QTest::newRow("given size") << QStringList{"--width", "640", "--height", "480"} << QSize(640, 480);
    QTest::newRow("tall") << QStringList{"--width=300", "--height=900"} << QSize(300, 900);
  }
  void commandLinePictureDecodesWithWedgesAndMarker() {
    QFETCH(QStringList, sizeFlags);
    QFETCH(QSize, size);
    testing::TemporaryFolder folder;
    testing::RecordingSourceFactory factory(std::make_shared<testing::FlatTerrain>(100.0));
    cli::CommandEnvironment environment = factory.environment();
    MapTileModel::Settings tiles;
    tiles.urlTemplate = unreachableTiles;
    tiles.cacheDirectory = QString::fromStdString((folder.path() / "MapTiles").string());
    environment.paintPicture = cli::makeCoveragePicturePainter(tiles);
    const std::filesystem::path output = folder.path() / "map.png";
    std::vector<std::string> arguments = {"coverage", "--lat", "47.5", "--lon", "-121.5", "--radius-km", "20",
                                          "--bearings", "36", "--samples", "8", "--format", "png",
                                          "--output", output.string(), "--quiet"};
    for (const QString& flag : sizeFlags) arguments.push_back(flag.toStdString());
    const testing::CliRun run = testing::runCli(arguments, environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromStdString(run.err), QString());

    QImage image;
    QVERIFY(image.loadFromData(readAll(output), "PNG"));
    QCOMPARE(image.size(), size);
    verifyMarkerAtTheCentre(image);
    // Flat ground 100 m below a 30 m mast keeps some band on every bearing close in
    // (beyond the first sample, 2.9 km out, and the cells that reach in from it), and
    // nothing is painted beyond the analysis radius.
    const MapProjection projection = framing(testing::ringCoverage(site, reachMeters), size);
    const auto pixelAt = [&](double bearing, double meters) {
      return image.pixelColor(projection.coordinateToPixel(GeoMath::destination(site, bearing, meters)).toPoint());
    };
    for (const double bearing : {2.5, 92.5, 182.5, 272.5}) {
      QVERIFY2(!near(pixelAt(bearing, 7000.0), CoverageMapRenderer::backgroundColor(), 2),
               qPrintable(pixelAt(bearing, 7000.0).name()));
    }
    // Beyond the radius, towards edges the legend and the scale bar leave free.
    for (const double bearing : {0.0, 90.0, 270.0}) {
      QCOMPARE(pixelAt(bearing, 21000.0), CoverageMapRenderer::backgroundColor());
    }
  }

  // --layer signal: the run keeps its scores and the picture shows them in the
  // ramp's colours where the wedges were, with the ramp's legend.
  void commandLinePictureOfTheSignalLayer() {
    testing::TemporaryFolder folder;
    testing::RecordingSourceFactory factory(std::make_shared<testing::FlatTerrain>(100.0));
    cli::CommandEnvironment environment = factory.environment();
    MapTileModel::Settings tiles;
    tiles.urlTemplate.clear();
    environment.paintPicture = cli::makeCoveragePicturePainter(tiles);
    const auto paint = [&](const std::string& layer) {
      const std::filesystem::path output = folder.path() / (layer + ".png");
      const testing::CliRun run = testing::runCli(
          {"coverage", "--lat", "47.5", "--lon", "-121.5", "--radius-km", "20", "--bearings", "36", "--samples", "40",
           "--power-w", "0.0005", "--format", "png", "--layer", layer, "--width", "640", "--height", "480", "--output",
           output.string(), "--quiet"},
          environment);
      QImage image;
      if (run.exitCode == 0) image.loadFromData(readAll(output), "PNG");
      return image;
    };
    const QImage bands = paint("bands");
    const QImage signal = paint("signal");
    QVERIFY(!bands.isNull());
    QVERIFY(!signal.isNull());
    verifyMarkerAtTheCentre(signal);
    const MapProjection projection = framing(testing::ringCoverage(site, reachMeters), QSize(640, 480));
    const auto at = [&](const QImage& image, double bearing, double meters) {
      return image.pixelColor(projection.coordinateToPixel(GeoMath::destination(site, bearing, meters)).toPoint());
    };
    // Close in both show coverage, somewhere along each bearing in different colours
    // (a ramp is not a band's one colour); beyond the radius neither shows anything.
    for (const double bearing : {0.0, 90.0, 270.0}) {
      QVERIFY(!near(at(signal, bearing, 4000.0), CoverageMapRenderer::backgroundColor(), 2));
      bool differs = false;
      for (double meters = 2000.0; meters < 19000.0; meters += 500.0) {
        differs = differs || !near(at(signal, bearing, meters), at(bands, bearing, meters), 2);
      }
      QVERIFY(differs);
      QCOMPARE(at(signal, bearing, 21000.0), CoverageMapRenderer::backgroundColor());
    }
  }

  // No network: the tiles are left out, and so is their credit; the wedges stay.
  void withoutANetworkTheWedgesStay() {
    TemporaryDirectory tileCache;
    const CoverageResult result = testing::ringCoverage(site, reachMeters);
    const cli::CoveragePicture picture = cli::paintCoveragePicture(result, offlineSettings(QSize(800, 600), tileCache));
    QVERIFY(!picture.usedBaseTiles);
    const QColor background = CoverageMapRenderer::backgroundColor();
    verifyWedges(picture.image, result, background);
    verifyMarkerAtTheCentre(picture.image);
    QCOMPARE(picture.image.pixelColor(798, 598), background);  // no attribution box
  }

  // Offline with a long --base-map-wait: the wait ends once every tile asked for has
  // failed, not when the ten minutes are up; the picture has no tiles and no credit.
  void anUnreachableBaseMapEndsTheWaitEarly() {
    TemporaryDirectory tileCache;
    const CoverageResult result = testing::ringCoverage(site, reachMeters);
    cli::CoveragePictureSettings settings = offlineSettings(QSize(1600, 1200), tileCache);
    settings.baseMapWait = std::chrono::seconds(600);
    QVERIFY(tilePathsInView(framing(result, settings.size), settings.baseTiles.maximumZoom).size() >
            static_cast<std::size_t>(settings.baseTiles.maximumDownloads));
    QElapsedTimer painting;
    painting.start();
    const cli::CoveragePicture picture = cli::paintCoveragePicture(result, settings);
    QVERIFY2(painting.elapsed() < 60 * 1000, qPrintable(QString::number(painting.elapsed())));
    QVERIFY(!picture.usedBaseTiles);
    verifyWedges(picture.image, result, CoverageMapRenderer::backgroundColor());
  }

  // Tiles from a local server fill the background under the wedges, carry their
  // attribution in the bottom-right corner, and stay in the tile cache.
  void baseTilesFromTheServerAndTheirCredit() {
    LocalHttpServer server;
    TemporaryDirectory tileCache;
    const CoverageResult result = testing::ringCoverage(site, reachMeters);
    const QSize size(800, 600);
    const QColor tileColour(170, 210, 240);
    cli::CoveragePictureSettings settings = offlineSettings(size, tileCache);
    settings.baseTiles.urlTemplate = QString::fromStdString(server.baseURL()) + QStringLiteral("{z}/{x}/{y}.png");
    settings.baseMapWait = std::chrono::seconds(60);
    const std::vector<std::string> paths = tilePathsInView(framing(result, size), settings.baseTiles.maximumZoom);
    for (const std::string& path : paths) {
      server.respond(path, ScriptedResponse(200, testing::pngTile(tileColour)));
    }
    const cli::CoveragePicture picture = cli::paintCoveragePicture(result, settings);
    picture.image.save(QStringLiteral("coverage-picture-base-tiles.png"));  // for a person to look at
    QVERIFY(picture.usedBaseTiles);
    for (const std::string& path : paths) {
      QCOMPARE(server.requestCount(path), 1);
    }
    verifyWedges(picture.image, result, tileColour);
    QCOMPARE(picture.image.pixelColor(2, 2), tileColour);
    // The credit's box: white at 190/255 over the tile, text in its middle.
    QVERIFY2(near(picture.image.pixelColor(798, 598), blendOver(tileColour, {1.0, 1.0, 1.0, 190.0 / 255.0}), 2),
             qPrintable(picture.image.pixelColor(798, 598).name()));
    QVERIFY(!QDir(settings.baseTiles.cacheDirectory).isEmpty());
  }

  // A tile server that sends endless bodies: the picture comes without its tiles, and
  // the command says so once, however many tiles were cut off.
  void oversizedBaseTilesAreLeftOutWithOneNote() {
    LocalHttpServer server;
    testing::TemporaryFolder folder;
    const QSize size(800, 600);
    const std::vector<std::string> paths = tilePathsInView(framing(testing::ringCoverage(site, reachMeters), size), 19);
    QVERIFY(paths.size() > 1);
    for (const std::string& path : paths) {
      server.respond(path, ScriptedResponse(200, testing::pngTile(Qt::red), ScriptedResponse::Behaviour::endless));
    }
    testing::RecordingSourceFactory factory(std::make_shared<testing::FlatTerrain>(100.0));
    cli::CommandEnvironment environment = factory.environment();
    MapTileModel::Settings tiles;
    tiles.urlTemplate = QString::fromStdString(server.baseURL()) + QStringLiteral("{z}/{x}/{y}.png");
    tiles.cacheDirectory = QString::fromStdString((folder.path() / "MapTiles").string());
    tiles.maximumTileBytes = 1024 * 1024;
    environment.paintPicture = cli::makeCoveragePicturePainter(tiles);
    const std::filesystem::path output = folder.path() / "map.png";
    const testing::CliRun run = testing::runCli(
        {"coverage", "--lat", "47.5", "--lon", "-121.5", "--radius-km", "20", "--bearings", "36", "--samples", "8",
         "--format", "png", "--width", "800", "--height", "600", "--base-map-wait", "60", "--output",
         output.string(), "--quiet"},
        environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromStdString(run.err),
             QStringLiteral("vantorel-cli: note: a base-map tile from 127.0.0.1 was larger than 1 MiB and is left "
                            "out\n"));
    QImage image;
    QVERIFY(image.loadFromData(readAll(output), "PNG"));
    QCOMPARE(image.pixelColor(2, 2), CoverageMapRenderer::backgroundColor());
  }

  // A picture with more tiles than the tile model queues at once still gets them all:
  // none of the picture is left on the plain background.
  void aLargePictureGetsEveryTile() {
    LocalHttpServer server;
    TemporaryDirectory tileCache;
    const CoverageResult result = testing::ringCoverage(site, reachMeters);
    const QSize size(6144, 6144);
    const QColor tileColour(190, 200, 230);
    cli::CoveragePictureSettings settings = offlineSettings(size, tileCache);
    settings.baseTiles.urlTemplate = QString::fromStdString(server.baseURL()) + QStringLiteral("{z}/{x}/{y}.png");
    settings.baseMapWait = std::chrono::seconds(120);
    const std::vector<std::string> paths = tilePathsInView(framing(result, size), settings.baseTiles.maximumZoom);
    QVERIFY2(paths.size() > 300, qPrintable(QStringLiteral("only %1 tiles: the picture must need more than the model queues").arg(paths.size())));
    const std::string tile = testing::pngTile(tileColour);
    for (const std::string& path : paths) {
      server.respond(path, ScriptedResponse(200, tile));
    }
    const cli::CoveragePicture picture = cli::paintCoveragePicture(result, settings);
    QVERIFY(picture.usedBaseTiles);
    for (const std::string& path : paths) {
      QCOMPARE(server.requestCount(path), 1);
    }
    // Every tile's middle, outside the wedges' circle and the overlays, shows the tile.
    const MapProjection projection = framing(result, size);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double wedgeRadius = std::abs(projection.coordinateToPixel(GeoMath::destination(site, 0.0, reachMeters)).y() - centre.y());
    for (int y = 128; y < size.height() - 200; y += 256) {
      for (int x = 128; x < size.width(); x += 256) {
        if (std::hypot(x - centre.x(), y - centre.y()) > wedgeRadius + 5) {
          QCOMPARE(picture.image.pixelColor(x, y), tileColour);
        }
      }
    }
  }

  // Height files in the elevation folder come out as shaded relief under the wedges.
  // Relief is read from the local disk and always waited for, even when the wait
  // for base tiles is zero.
  void reliefFromTheHeightFiles_data() {
    QTest::addColumn<int>("baseMapWaitMilliseconds");
    QTest::newRow("default wait") << -1;
    QTest::newRow("no wait for base tiles") << 0;
  }
  void reliefFromTheHeightFiles() {
    QFETCH(int, baseMapWaitMilliseconds);
    TemporaryDirectory tileCache;
    TemporaryDirectory heights;
    // A cone 2000 m high on the site, 30 km across, in the site's cell N47W122.
    const int side = 601;
    const std::vector<std::uint8_t> cone = testing::makeHgtBytes(side, [](int row, int column) {
      const double dr = row - side / 2.0;
      const double dc = column - side / 2.0;
      return static_cast<std::int16_t>(std::max(0.0, 2000.0 - std::sqrt(dr * dr + dc * dc) * 2000.0 / 80.0));
    });
    std::ofstream(heights.path() / "N47W122.hgt", std::ios::binary)
        .write(reinterpret_cast<const char*>(cone.data()), static_cast<std::streamsize>(cone.size()));
    const CoverageResult result = testing::ringCoverage(site, reachMeters);
    cli::CoveragePictureSettings settings = offlineSettings(QSize(800, 600), tileCache);
    if (baseMapWaitMilliseconds >= 0) {
      settings.baseMapWait = std::chrono::milliseconds(baseMapWaitMilliseconds);
    }
    const QImage flat = cli::paintCoveragePicture(result, settings).image;
    settings.heightFileDirectory = QString::fromStdString(heights.path().string());
    const QImage relief = cli::paintCoveragePicture(result, settings).image;
    relief.save(QStringLiteral("coverage-picture-relief.png"));  // for a person to look at
    // A slope facing away from the light (south-east of the summit) is darker than
    // the same place without relief.
    const MapProjection projection = framing(result, relief.size());
    const QPoint slope = projection.coordinateToPixel(GeoMath::destination(site, 135.0, 5000.0)).toPoint();
    QVERIFY2(relief.pixelColor(slope).lightness() < flat.pixelColor(slope).lightness() - 5,
             qPrintable(relief.pixelColor(slope).name() + " " + flat.pixelColor(slope).name()));
  }
};

QTEST_MAIN(CoveragePictureTests)
#include "CoveragePictureTest.moc"
