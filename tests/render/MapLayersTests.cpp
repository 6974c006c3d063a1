// The map's layers: shaded relief from .hgt files and the renderer that puts it and
// the sectors together (the base tiles have tests of their own).
#include <cmath>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "core/elevation/ElevationTile.h"
#include "core/engine/PropagationModelType.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "core/geodesy/GeoMath.h"
#include "core/network/SiteColors.h"
#include "core/raster/SignalColorRamp.h"
#include "core/raster/SignalResampler.h"
#include "core/reports/ErrorColorRamp.h"
#include "render/legend/ColorLegend.h"
#include "tests/support/RingCoverage.h"
#include "tests/support/SyntheticSignalGrid.h"
#include "render/map/CoverageMapModel.h"
#include "render/map/CoverageMapRenderer.h"
#include "render/map/TerrainHillshadeModel.h"

using namespace vantorel;
using vantorel::testing::TemporaryDirectory;

namespace {
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// A cone 2000 m high in the middle of the cell, 15 km across at its foot, on a
// sea-level plain.
std::vector<std::uint8_t> coneHgt(int side) {
  return testing::makeHgtBytes(side, [side](int row, int column) {
    const double dr = row - side / 2.0;
    const double dc = column - side / 2.0;
    return static_cast<std::int16_t>(std::max(0.0, 2000.0 - std::sqrt(dr * dr + dc * dc) * 2000.0 / (side / 14.0)));
  });
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

QColor blendOver(QColor background, const vantorel::ColorRGBA& c) {
  return QColor::fromRgbF(static_cast<float>(c.r * c.a + background.redF() * (1 - c.a)),
                          static_cast<float>(c.g * c.a + background.greenF() * (1 - c.a)),
                          static_cast<float>(c.b * c.a + background.blueF() * (1 - c.a)));
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}
}  // namespace

class MapLayersTests : public QObject {
  Q_OBJECT

 private slots:
  void shadingRejectsGridsThatAreNotSquare_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("odd byte count") << QByteArray(9, '\0');
    QTest::newRow("not a square") << QByteArray(2 * 10, '\0');
    QTest::newRow("one sample") << QByteArray(2, '\0');
  }
  void shadingRejectsGridsThatAreNotSquare() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!TerrainHillshadeModel::shade({36, -119}, bytesOf(bytes), 64));
  }

  // The relief reads a void as sea level but keeps heights below it, so a basin
  // sunk into a sea-level plain is shaded while a plain of voids stays flat. (The
  // engine reads both as 0 m.)
  void reliefKeepsDepthsBelowSeaLevelAndFlattensVoids_data() {
    QTest::addColumn<int>("pitHeight");
    QTest::addColumn<bool>("shaded");
    QTest::newRow("basin below sea level") << -400 << true;
    QTest::newRow("voids") << static_cast<int>(ElevationTile::voidSample) << false;
  }
  void reliefKeepsDepthsBelowSeaLevelAndFlattensVoids() {
    QFETCH(int, pitHeight);
    QFETCH(bool, shaded);
    constexpr int side = 121;
    const auto hgt = testing::makeHgtBytes(side, [&](int row, int column) {
      const bool inPit = std::abs(row - side / 2) < 20 && std::abs(column - side / 2) < 20;
      return static_cast<std::int16_t>(inPit ? pitHeight : 0);
    });
    const auto hillshade = TerrainHillshadeModel::shade({36, -119}, hgt, 120);
    QVERIFY(hillshade);
    int maximumAlpha = 0;
    for (int y = 0; y < hillshade->image.height(); ++y) {
      for (int x = 0; x < hillshade->image.width(); ++x) {
        maximumAlpha = std::max(maximumAlpha, qAlpha(hillshade->image.pixel(x, y)));
      }
    }
    QCOMPARE(maximumAlpha > 0, shaded);
  }

  void shadingLightsNorthWestSlopesAndDarkensTheOthers_data() {
    QTest::addColumn<int>("side");
    QTest::newRow("SRTM-1 size") << 3601;
    QTest::newRow("SRTM-3 size") << 1201;
    QTest::newRow("tiny") << 61;
  }
  void shadingLightsNorthWestSlopesAndDarkensTheOthers() {
    QFETCH(int, side);
    const auto hillshade = TerrainHillshadeModel::shade({36, -119}, coneHgt(side), 200);
    QVERIFY(hillshade);
    const QImage& image = hillshade->image;
    QCOMPARE(image.width(), 200);
    // 1° at 36° N is taller than wide in Mercator by 1 / cos(36.5°).
    QVERIFY(std::abs(image.height() - 200 / std::cos(36.5 * 3.141592653589793 / 180.0)) < 2.0);
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    const QColor litSlope = QColor::fromRgba(image.pixel(cx - 5, cy - 5));
    const QColor shadedSlope = QColor::fromRgba(image.pixel(cx + 5, cy + 5));
    const QColor flatSea = QColor::fromRgba(image.pixel(3, 3));
    QVERIFY2(litSlope.alpha() > 20 && litSlope.red() == litSlope.alpha(), "north-west slope is lit (white)");
    QVERIFY2(shadedSlope.alpha() > 40 && shadedSlope.red() == 0, "south-east slope is shaded (black)");
    QCOMPARE(flatSea.alpha(), 0);
    QCOMPARE(hillshade->worldRect.left(), WebMercator::worldX(-119.0));
    QCOMPARE(hillshade->worldRect.top(), WebMercator::worldY(37.0));
  }

  void modelShadesFilesFromItsFolderOffTheCallersThread() {
    TemporaryDirectory folder;
    writeFile(folder.path() / "N36W119.hgt", coneHgt(301));
    TerrainHillshadeModel model({QString::fromStdString(folder.path().string()), 128, 8});
    QSignalSpy ready(&model, &TerrainHillshadeModel::hillshadeReady);
    model.request({36, -119});
    model.request({36, -119});  // already under way: no second job
    model.request({35, -119});  // no file
    QVERIFY(model.cachedHillshade({36, -119}) == nullptr);
    QVERIFY(model.hasPendingWork());
    QTRY_VERIFY_WITH_TIMEOUT(!model.hasPendingWork(), 10000);
    QCOMPARE(ready.count(), 1);
    QVERIFY(model.cachedHillshade({36, -119}) != nullptr);
    QVERIFY(model.cachedHillshade({35, -119}) == nullptr);

    // A file that appears later is found after a rescan, not before.
    writeFile(folder.path() / "N35W119.hgt", coneHgt(301));
    model.request({35, -119});
    QVERIFY(!model.hasPendingWork());  // known to be absent: nothing is read
    model.rescan();
    model.request({35, -119});
    QVERIFY(ready.wait(10000));
    QVERIFY(model.cachedHillshade({35, -119}) != nullptr);
  }

  // What lies under a tile's name in the cache may be anything: a named pipe must not
  // hold a worker (its opening would wait for a writer), nor a huge or endless file
  // fill the memory. Each simply counts as absent.
  void modelSkipsWhatIsNotAHeightFile() {
    TemporaryDirectory folder;
    QCOMPARE(::mkfifo((folder.path() / "N37W119.hgt").c_str(), 0600), 0);
    {
      std::ofstream huge(folder.path() / "N38W119.hgt", std::ios::binary);
    }
    std::filesystem::resize_file(folder.path() / "N38W119.hgt", ElevationTile::oneArcSecondFileBytes + 2);
    std::filesystem::create_directory(folder.path() / "N39W119.hgt");
    TerrainHillshadeModel model({QString::fromStdString(folder.path().string()), 128, 8});
    for (int latitude = 37; latitude <= 39; ++latitude) {
      model.request({latitude, -119});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!model.hasPendingWork(), 10000);
    for (int latitude = 37; latitude <= 39; ++latitude) {
      QVERIFY(model.cachedHillshade({latitude, -119}) == nullptr);
    }
  }

  void rendererPaintsSectorsStrongestOnTopAndTheRedMarker() {
    const GeoCoordinate site{36.578581, -118.291995};
    CoverageMapModel model(testing::ringCoverage(site, 20000.0), site, QStringLiteral("Repeater"));
    model.camera().setRegion(CoverageMapModel::regionFramingResult(*model.coverageResult()));
    const QSize size(600, 600);
    const QImage image = CoverageMapRenderer::render(size, model, {});
    const MapProjection projection(*model.camera().region(), QSizeF(size));
    const QColor background = CoverageMapRenderer::backgroundColor();
    const auto& bandsByStrength = model.coverageResult()->bands;  // marginal, good, excellent

    // Walking east from the site: excellent over good over marginal near it, then
    // good over marginal, then marginal alone, then nothing.
    const auto pixelAt = [&](double kmEast) {
      const QPointF p = projection.coordinateToPixel({site.latitude, site.longitude + kmEast / (111.32 * std::cos(site.latitude * 3.141592653589793 / 180.0))});
      return image.pixelColor(p.toPoint());
    };
    const QColor marginalOnly = blendOver(background, bandsByStrength[0].colorRGBA);
    const QColor goodOverMarginal = blendOver(marginalOnly, bandsByStrength[1].colorRGBA);
    const QColor all = blendOver(goodOverMarginal, bandsByStrength[2].colorRGBA);
    QVERIFY2(near(pixelAt(4.0), all, 3), qPrintable(pixelAt(4.0).name()));
    QVERIFY2(near(pixelAt(9.0), goodOverMarginal, 3), qPrintable(pixelAt(9.0).name()));
    QVERIFY2(near(pixelAt(16.0), marginalOnly, 3), qPrintable(pixelAt(16.0).name()));
    QVERIFY2(near(pixelAt(21.5), background, 3), qPrintable(pixelAt(21.5).name()));

    // The marker's red head sits just above the site.
    const QPointF tip = projection.coordinateToPixel(site);
    const QColor head = image.pixelColor(QPointF(tip.x() + 7, tip.y() - 19).toPoint());
    QVERIFY2(head.red() > 200 && head.green() < 80 && head.blue() < 80, qPrintable(head.name()));
  }

  // The Bands layer of a result with scores paints each sample's band, leaves clear
  // a dead zone inside a band's reach, and draws each band's farthest reach as an
  // outline in its own colour: a picture that never shows coverage the run did not
  // find (filled wedges would paint the dead zone marginal).
  void bandsLayerPaintsEachSamplesBandAndTheReachAsAnOutline() {
    const GeoCoordinate site{36.578581, -118.291995};
    constexpr double radius = 20000.0;
    constexpr std::int64_t samples = 201;  // 100 m apart
    CoverageResult result = testing::ringCoverage(site, radius);
    // Excellent out to 5 km, nothing from 5 to 9 km, marginal from 9 km to the circle.
    const auto scoreAt = [](double meters) { return meters <= 5000.0 ? -70.0 : meters < 9000.0 ? -130.0 : -100.0; };
    result.signalGrid = std::make_shared<const SignalGrid>(testing::syntheticSignalGrid(
        site, radius, 72, samples, [&](auto, std::int64_t k) { return scoreAt(100.0 * static_cast<double>(k)); }));
    for (BearingSample& sample : result.bearingSamples) {
      sample.bandBoundaries["diff.marginal"] = radius;
      sample.bandBoundaries["diff.good"] = 5000.0;
      sample.bandBoundaries["diff.excellent"] = 5000.0;
    }
    CoverageMapModel model(result, site, QString());
    model.camera().setRegion(CoverageMapModel::regionFramingResult(result));
    QSignalSpy changed(&model, &CoverageMapModel::contentChanged);
    QVERIFY(changed.wait(10000));
    QVERIFY(model.signalMap() != nullptr);

    const QSize size(600, 600);
    const MapProjection projection(*model.camera().region(), QSizeF(size));
    const QColor background = CoverageMapRenderer::backgroundColor();
    const QImage image = CoverageMapRenderer::render(size, model, {});
    const auto& bands = result.bands;  // marginal, good, excellent
    const auto pixelAt = [&](double bearing, double meters) {
      return projection.coordinateToPixel(GeoMath::destination(site, bearing, meters)).toPoint();
    };
    for (const double bearing : {40.0, 130.0, 220.0, 310.0}) {
      const struct {
        double meters;
        QColor expected;
      } cases[] = {
          {3000.0, blendOver(background, bands[2].colorRGBA)},   // excellent alone, not over the others
          {7000.0, background},                                   // the dead zone: clear
          {14000.0, blendOver(background, bands[0].colorRGBA)},  // marginal
          {21500.0, background},                                  // beyond the circle
      };
      for (const auto& c : cases) {
        const QColor shown = image.pixelColor(pixelAt(bearing, c.meters));
        QVERIFY2(near(shown, c.expected, 4), qPrintable(QStringLiteral("%1° %2 m: %3, expected %4")
                                                           .arg(bearing)
                                                           .arg(c.meters)
                                                           .arg(shown.name(), c.expected.name())));
      }
      // The outline of the marginal reach, in the band's own colour, opaque.
      QColor line = QColor::fromRgbF(static_cast<float>(bands[0].colorRGBA.r), static_cast<float>(bands[0].colorRGBA.g),
                                     static_cast<float>(bands[0].colorRGBA.b));
      const QPoint onReach = pixelAt(bearing, radius);
      bool outlined = false;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          outlined = outlined || near(image.pixelColor(onReach + QPoint(dx, dy)), line, 40);
        }
      }
      QVERIFY2(outlined, qPrintable(QStringLiteral("no outline at %1°").arg(bearing)));
    }
  }

  // A picture's legend says what the terrain lacked, in a box just above it.
  void pictureLegendCarriesTheTerrainNotes() {
    const GeoCoordinate site{36.578581, -118.291995};
    CoverageResult result = testing::ringCoverage(site, 20000.0);
    CoverageMapModel plain(result, site, QString());
    result.terrainNotes = {"No elevation data exists for N36W119; that area was read as sea level (0 m)."};
    CoverageMapModel noted(result, site, QString());
    for (CoverageMapModel* model : {&plain, &noted}) {
      model->camera().setRegion(CoverageMapModel::regionFramingResult(result));
    }
    const QSize size(600, 600);
    CoverageMapRenderer::Layers layers;
    layers.drawLegend = true;
    const QImage without = CoverageMapRenderer::render(size, plain, layers);
    const QImage with = CoverageMapRenderer::render(size, noted, layers);
    const QFont font = ColorLegend::captionFont();
    const auto rows = ColorLegend::rows(result.bands);
    const QPointF legendTop = CoverageMapRenderer::legendTopLeft(
        QSizeF(size), ColorLegend::size(rows, font, ColorLegend::directionCaption(result)));
    // Inside the notes box, just above the legend: the box's light panel, not the map.
    const QPoint inNotes = (legendTop + QPointF(4.0, -12.0)).toPoint();
    QVERIFY(with.pixelColor(inNotes) != without.pixelColor(inNotes));
    QVERIFY2(with.pixelColor(inNotes).lightness() > 230, qPrintable(with.pixelColor(inNotes).name()));
    // Below it the legend itself is the same.
    const QPoint inLegend = (legendTop + QPointF(4.0, 4.0)).toPoint();
    QCOMPARE(with.pixelColor(inLegend), without.pixelColor(inLegend));
  }

  // The signal layer: where the grid gives a score the ramp colours, that colour over
  // the background; where it is weaker than the weakest band, or beyond the circle,
  // nothing. Made off the caller's thread, shown once there; the wedges are not drawn.
  void signalLayerPaintsTheRampWhereTheGridSaysSo() {
    const GeoCoordinate site{36.578581, -118.291995};
    constexpr double radius = 20000.0;
    constexpr std::int64_t samples = 201;
    CoverageResult result = testing::ringCoverage(site, radius);
    // -60 dBm at the site falling evenly to -120 dBm on the circle, on every bearing.
    result.signalGrid = std::make_shared<const SignalGrid>(testing::syntheticSignalGrid(
        site, radius, 72, samples, [](auto, std::int64_t k) { return -60.0 - 60.0 * k / (samples - 1.0); }));
    const auto scoreAt = [&](double meters) { return -60.0 - 60.0 * meters / radius; };

    CoverageMapModel model(result, site, QString());
    model.camera().setRegion(CoverageMapModel::regionFramingResult(result));
    QVERIFY(model.hasPendingSignalMap());
    QSignalSpy changed(&model, &CoverageMapModel::contentChanged);
    QVERIFY(changed.wait(10000));
    QVERIFY(!model.hasPendingSignalMap());
    QVERIFY(model.signalMap() != nullptr);
    QVERIFY(model.signalMapProblem().isEmpty());
    QCOMPARE(model.signalMap()->unit, SignalUnit::dBm);

    const QSize size(600, 600);
    const MapProjection projection(*model.camera().region(), QSizeF(size));
    const QColor background = CoverageMapRenderer::backgroundColor();
    const QImage bandsImage = CoverageMapRenderer::render(size, model, {});
    model.setLayer(CoverageLayer::signal);
    const QImage signalImage = CoverageMapRenderer::render(size, model, {});
    const SignalColorRamp ramp(result.bands);
    for (const double bearing : {30.0, 120.0, 200.0, 300.0}) {
      for (const double meters : {3000.0, 7000.0, 12000.0, 15000.0}) {
        const QPoint pixel = projection.coordinateToPixel(GeoMath::destination(site, bearing, meters)).toPoint();
        const QColor expected = blendOver(background, ramp.colorAt(scoreAt(meters)));
        QVERIFY2(near(signalImage.pixelColor(pixel), expected, 4),
                 qPrintable(QStringLiteral("%1° %2 m: %3, expected %4")
                                .arg(bearing)
                                .arg(meters)
                                .arg(signalImage.pixelColor(pixel).name(), expected.name())));
      }
      // Weaker than -110 dBm (beyond 16.7 km) and beyond the circle: the bare map.
      for (const double meters : {18500.0, 21500.0}) {
        const QPoint pixel = projection.coordinateToPixel(GeoMath::destination(site, bearing, meters)).toPoint();
        QVERIFY2(near(signalImage.pixelColor(pixel), background, 2), qPrintable(signalImage.pixelColor(pixel).name()));
      }
    }
    // 15 km out the wedges are marginal alone, the signal map is not.
    const QPoint fifteen = projection.coordinateToPixel(GeoMath::destination(site, 120.0, 15000.0)).toPoint();
    QVERIFY(near(bandsImage.pixelColor(fifteen), blendOver(background, result.bands[0].colorRGBA), 3));
    QVERIFY(!near(signalImage.pixelColor(fifteen), bandsImage.pixelColor(fifteen), 3));

    // The legend shows the ramp with its unit, weakest threshold on the left.
    const SignalLegend legend = CoverageMapRenderer::signalLegendOf(result);
    QCOMPARE(legend.title, QStringLiteral("Talk-out level (dBm)"));
    QCOMPARE(legend.stops.size(), std::size_t{3});
    QCOMPARE(legend.stops.front().label, QStringLiteral("-110"));
    QCOMPARE(legend.stops.front().position, 0.0);
    QCOMPARE(legend.stops[1].position, 0.5);
    QCOMPARE(legend.stops.back().label, QStringLiteral("-80"));
  }

  // A network of two sites: west of the middle the first serves best, east of it
  // the second, and in the strip both reach they overlap with a margin; the legend
  // names the sites in their colours.
  void networkLayersPaintTheBestServerOverlapAndMargin() {
    const std::vector<GeoCoordinate> sites{{36.5, -118.3}, {36.5, -118.1}};
    constexpr double radius = 12000.0;
    const SignalRasterLayout layout = SignalResampler::plan(sites, radius, 200.0);
    NetworkComposer composer(layout, SignalUnit::dBm, bands(PropagationModelType::terrainDiffraction), 2);
    // Each site's level falls 4 dB a kilometre from -60 dBm: equal at the middle.
    for (std::size_t index = 0; index < sites.size(); ++index) {
      SiteRaster raster;
      raster.window = SignalResampler::window(layout, sites[index], radius);
      for (std::int64_t row = 0; row < raster.window.rowCount; ++row) {
        for (std::int64_t column = 0; column < raster.window.columnCount; ++column) {
          const GeoCoordinate centre = layout.cellCenter(raster.window.firstColumn + column, raster.window.firstRow + row);
          const double meters = GeoMath::distanceMeters(sites[index], centre);
          raster.values.push_back(meters <= radius ? static_cast<float>(-60.0 - 4.0 * meters / 1000.0)
                                                   : SignalRaster::noDataValue);
        }
      }
      composer.add(index, raster);
    }
    auto result = std::make_shared<NetworkResult>();
    result->map = std::move(composer).finish();
    for (const char* name : {"West", "East"}) {
      SiteRunInputs site;
      site.name = name;
      result->sites.push_back(site);
    }

    CoverageMapModel model(std::nullopt, std::nullopt, QString());
    model.camera().setRegion(MapRegion{GeoCoordinate(36.5, -118.2), 0.4, 0.6});
    QSignalSpy changed(&model, &CoverageMapModel::contentChanged);
    model.setNetwork({{sites[0], QStringLiteral("West")}, {sites[1], QStringLiteral("East")}}, result);
    QVERIFY(!model.showsNetwork());  // until a layer is chosen
    model.setNetworkLayer(NetworkLayer::bestServer);
    QVERIFY(model.showsNetwork());
    QTRY_VERIFY(model.networkMap() != nullptr);

    const QSize size(600, 400);
    const MapProjection projection(*model.camera().region(), QSizeF(size));
    const QColor background = CoverageMapRenderer::backgroundColor();
    const auto pixelAt = [&](double longitude) {
      return projection.coordinateToPixel(GeoCoordinate(36.53, longitude)).toPoint();
    };
    const QImage servers = CoverageMapRenderer::render(size, model, {});
    QVERIFY(near(servers.pixelColor(pixelAt(-118.25)), blendOver(background, SiteColors::colorOf(0)), 4));
    QVERIFY(near(servers.pixelColor(pixelAt(-118.15)), blendOver(background, SiteColors::colorOf(1)), 4));
    QVERIFY(near(servers.pixelColor(pixelAt(-118.5)), background, 2));  // no site reaches

    model.setNetworkLayer(NetworkLayer::overlap);
    const QImage overlap = CoverageMapRenderer::render(size, model, {});
    const auto blendOverQ = [&](const QColor& color) {
      return blendOver(background, ColorRGBA{color.redF(), color.greenF(), color.blueF(), color.alphaF()});
    };
    QVERIFY(near(overlap.pixelColor(pixelAt(-118.2)), blendOverQ(NetworkMapImage::overlapColor(2)), 4));
    QVERIFY(near(overlap.pixelColor(pixelAt(-118.38)), blendOverQ(NetworkMapImage::overlapColor(1)), 4));

    model.setNetworkLayer(NetworkLayer::margin);
    const QImage margin = CoverageMapRenderer::render(size, model, {});
    QVERIFY(near(margin.pixelColor(pixelAt(-118.2)), blendOverQ(NetworkMapImage::marginColor(0.5, SignalUnit::dBm)), 4));
    QVERIFY(near(margin.pixelColor(pixelAt(-118.38)), background, 2));  // one site alone has no margin

    const auto [rows, title] = CoverageMapRenderer::networkLegendOf(model);
    QCOMPARE(title, QStringLiteral("Margin over next server (dB)"));
    model.setNetworkLayer(NetworkLayer::bestServer);
    const auto [siteRows, siteTitle] = CoverageMapRenderer::networkLegendOf(model);
    QCOMPARE(siteTitle, QStringLiteral("Best server"));
    QCOMPARE(siteRows.size(), std::size_t{2});
    QCOMPARE(siteRows[1].label, QStringLiteral("2. East"));
    // Without a network result no layer of one is shown.
    model.setNetwork({}, nullptr);
    QVERIFY(!model.showsNetwork());
  }

  // Where no raster can be made the signal layer says why, and the result's new
  // site (same result) does not make the map again.
  void signalLayerNearThePoleSaysWhy() {
    const GeoCoordinate site{84.9, 10.0};
    CoverageResult result = testing::ringCoverage(site, 40000.0);
    result.signalGrid = std::make_shared<const SignalGrid>(
        testing::syntheticSignalGrid(site, 40000.0, 8, 10, [](auto, auto) { return -70.0; }));
    CoverageMapModel model(result, site, QString());
    QSignalSpy changed(&model, &CoverageMapModel::contentChanged);
    QVERIFY(changed.wait(10000));
    QVERIFY(model.signalMap() == nullptr);
    QVERIFY(model.signalMapProblem().contains(QStringLiteral("85")));
    model.update(result, GeoCoordinate{84.8, 10.0}, QString());
    QVERIFY(!model.hasPendingSignalMap());
    QVERIFY(!model.signalMapProblem().isEmpty());
    // A result without scores has no signal map to wait for.
    model.update(testing::ringCoverage(site, 40000.0), site, QString());
    QVERIFY(!model.hasPendingSignalMap());
    QVERIFY(model.signalMapProblem().isEmpty());
  }

  // Each report a dot in the colour of its error, over the wedges; the dot under a
  // point is the topmost one there, and setting the dots moves no camera.
  void reportsAreDotsColouredByTheirError() {
    const GeoCoordinate site{36.5, -118.3};
    CoverageMapModel model(testing::ringCoverage(site, 40000.0), site, QStringLiteral("Repeater"));
    const MapRegion framed = model.effectiveRegion();
    const GeoCoordinate weak = GeoMath::destination(site, 90.0, 20000.0);
    const GeoCoordinate strong = GeoMath::destination(site, 270.0, 20000.0);
    QSignalSpy changed(&model, &CoverageMapModel::contentChanged);
    model.setReportPoints({{weak, -25.0, QStringLiteral("weak")}, {strong, 12.0, QStringLiteral("strong")},
                           {strong, 0.0, QStringLiteral("on top")}});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.effectiveRegion(), framed);
    const QSize size(400, 400);
    const QImage image = CoverageMapRenderer::render(size, model, {});
    const MapProjection projection(model.effectiveRegion(), QSizeF(size));
    const auto expectColor = [&](const GeoCoordinate& where, double errorDb) {
      const QPointF center = projection.coordinateToPixel(where);
      const QColor drawn = image.pixelColor(center.toPoint());
      const ColorRGBA expected = ErrorColorRamp::colorAt(errorDb);
      QVERIFY2(std::abs(drawn.redF() - expected.r) < 0.02 && std::abs(drawn.greenF() - expected.g) < 0.02 &&
                   std::abs(drawn.blueF() - expected.b) < 0.02,
               qPrintable(drawn.name()));
    };
    expectColor(weak, -25.0);    // the deep blue end
    expectColor(strong, 0.0);    // white, drawn last
    QCOMPARE(CoverageMapRenderer::reportPointAt(projection, model, projection.coordinateToPixel(strong)),
             std::optional<std::size_t>(2));
    QCOMPARE(CoverageMapRenderer::reportPointAt(projection, model, projection.coordinateToPixel(weak) + QPointF(4, 3)),
             std::optional<std::size_t>(0));
    QCOMPARE(CoverageMapRenderer::reportPointAt(projection, model, projection.coordinateToPixel(weak) + QPointF(9, 0)),
             std::nullopt);
    const SignalLegend scale = CoverageMapRenderer::reportLegend();
    QCOMPARE(scale.stops.size(), std::size_t{5});
    QCOMPARE(scale.stops.front().label, QStringLiteral("-20"));
    QCOMPARE(scale.stops[2].label, QStringLiteral("0"));
    QCOMPARE(scale.stops.back().label, QStringLiteral("+20"));
  }

  void withNothingToShowTheMapIsPlain() {
    CoverageMapModel model(std::nullopt, std::nullopt, QStringLiteral("Repeater"));
    const QImage image = CoverageMapRenderer::render(QSize(300, 200), model, {});
    // Only the scale bar in its corner draws anything.
    QCOMPARE(image.pixelColor(150, 100), CoverageMapRenderer::backgroundColor());
    QCOMPARE(image.pixelColor(20, 180), CoverageMapRenderer::backgroundColor());
  }

  void rendererDrawsCachedRelief() {
    TemporaryDirectory folder;
    writeFile(folder.path() / "N36W119.hgt", coneHgt(601));
    TerrainHillshadeModel terrain({QString::fromStdString(folder.path().string()), 256, 8});
    CoverageMapModel model(std::nullopt, std::nullopt, QString());
    model.camera().setRegion(MapRegion{{36.5, -118.5}, 1.2, 1.2});
    QSignalSpy ready(&terrain, &TerrainHillshadeModel::hillshadeReady);
    const QImage first = CoverageMapRenderer::render(QSize(400, 400), model, {nullptr, &terrain, false});
    QVERIFY(ready.wait(10000));
    const QImage second = CoverageMapRenderer::render(QSize(400, 400), model, {nullptr, &terrain, false});
    const MapProjection projection(*model.camera().region(), QSizeF(400, 400));
    const QPoint southEastSlope = projection.coordinateToPixel({36.47, -118.47}).toPoint();
    QCOMPARE(first.pixelColor(southEastSlope), CoverageMapRenderer::backgroundColor());
    QVERIFY(second.pixelColor(southEastSlope).lightness() < CoverageMapRenderer::backgroundColor().lightness() - 10);
  }
};

QTEST_MAIN(MapLayersTests)
#include "MapLayersTests.moc"
