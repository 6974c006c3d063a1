#include "cli/CoveragePicture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include "render/map/CoverageMapModel.h"
#include "render/map/CoverageMapRenderer.h"
#include "render/map/MapProjection.h"
#include "render/map/TerrainHillshadeModel.h"

namespace vantorel::cli {

namespace {
// Failed downloads report nothing, so the wait looks at the models this often.
constexpr int pollMilliseconds = 20;
// Relief images at most this wide (a cell of them about 25 MB), however far a picture
// zooms in.
constexpr int maximumReliefWidthPixels = 2048;

// Runs the event loop until `done` or, when `deadline` is given, until it expires.
template <typename Done>
void runEventsUntil(Done done, const QDeadlineTimer* deadline) {
  while (!done() && !(deadline && deadline->hasExpired())) {
    QEventLoop loop;
    QTimer::singleShot(pollMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
  }
}
}  // namespace

CoveragePicture paintCoveragePicture(const CoverageResult& result, const CoveragePictureSettings& settings) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    throw std::runtime_error("painting a picture needs a QGuiApplication");
  }
  CoverageMapModel model(result, result.siteParameters.location, QString::fromUtf8(siteLabel));
  model.setLayer(settings.layer);
  model.camera().setRegion(CoverageMapModel::regionFramingResult(result));
  const MapProjection projection(model.effectiveRegion(), QSizeF(settings.size));

  // The widget keeps only what a screenful needs; a picture must hold every tile
  // and cell it shows until the last frame.
  MapTileModel::Settings tileSettings = settings.baseTiles;
  const int tileColumns = settings.size.width() / (WebMercator::tileSizePixels / 2) + 3;
  const int tileRows = settings.size.height() / (WebMercator::tileSizePixels / 2) + 3;
  tileSettings.memoryCacheTiles = std::max(tileSettings.memoryCacheTiles, tileColumns * tileRows);
  tileSettings.maximumQueuedDownloads = std::max(tileSettings.maximumQueuedDownloads, tileColumns * tileRows);
  MapTileModel baseTiles(tileSettings);
  QStringList notes;
  QObject::connect(&baseTiles, &MapTileModel::notice, [&notes](const QString& text) { notes.append(text); });
  TerrainHillshadeModel::Settings terrainSettings{settings.heightFileDirectory};
  terrainSettings.memoryCacheCells =
      std::max(terrainSettings.memoryCacheCells, CoverageMapRenderer::maximumTerrainCells);
  // Relief as sharp as the picture: one image pixel per picture pixel of a cell.
  const double cellPixels = projection.scale() / 360.0;
  terrainSettings.imageWidthPixels =
      std::clamp(static_cast<int>(std::ceil(cellPixels)), terrainSettings.imageWidthPixels, maximumReliefWidthPixels);
  TerrainHillshadeModel terrain(terrainSettings);

  const bool withBaseTiles = baseTiles.isEnabled();
  const bool withTerrain = !settings.heightFileDirectory.isEmpty();
  CoverageMapRenderer::Layers layers;
  layers.baseTiles = withBaseTiles ? &baseTiles : nullptr;
  layers.terrain = withTerrain ? &terrain : nullptr;
  layers.drawLegend = true;
  if (withBaseTiles || withTerrain) {
    const QDeadlineTimer deadline(settings.baseMapWait);
    // One frame asks the models for everything the picture shows, the relief
    // included, which is always waited for; the tiles are waited for until the deadline.
    CoverageMapRenderer::render(settings.size, model, layers);
    runEventsUntil([&baseTiles] { return !baseTiles.hasPendingWork(); }, &deadline);
    // The last frame shows what has come; tiles still missing are not asked for again.
    baseTiles.stopRequesting();
    runEventsUntil([&terrain] { return !terrain.hasPendingWork(); }, nullptr);
  }
  // The signal map is made on the model's worker while the tiles load.
  runEventsUntil([&model] { return !model.hasPendingSignalMap(); }, nullptr);
  // Without a tile the base map is not in the picture, and neither is its credit.
  CoverageMapRenderer::Frame frame;
  QImage image = CoverageMapRenderer::render(settings.size, model, layers, &frame);
  return CoveragePicture{std::move(image), frame.baseTileDrawn, std::move(notes)};
}

std::string encodePNG(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (image.isNull() || !image.save(&buffer, "PNG")) {
    throw std::runtime_error("the image could not be encoded as PNG");
  }
  return bytes.toStdString();
}

PicturePainter makeCoveragePicturePainter(MapTileModel::Settings baseTiles) {
  return [baseTiles = std::move(baseTiles)](const PictureRequest& request) {
    std::unique_ptr<QGuiApplication> application;
    if (!QCoreApplication::instance()) {
      // Painting into an image needs no display; a platform the session names
      // (xcb, wayland) would abort the tool when run over ssh or from cron.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      // Qt keeps references to these for the application's life.
      static int argc = 1;
      static char name[] = "vantorel-cli";
      static char* argv[] = {name, nullptr};
      application = std::make_unique<QGuiApplication>(argc, argv);
    }
    CoveragePictureSettings settings;
    settings.size = QSize(request.widthPixels, request.heightPixels);
    settings.baseTiles = baseTiles;
    if (request.baseMapURLTemplate) {
      // Another server's tiles go to a cache folder of their own (MapTileModel keeps
      // one per server), so they never push the window's base map out of its cache.
      settings.baseTiles.urlTemplate = QString::fromStdString(*request.baseMapURLTemplate);
    }
    if (request.heightFileDirectory) {
      settings.heightFileDirectory = QFile::decodeName(QByteArray::fromStdString(request.heightFileDirectory->string()));
    }
    settings.baseMapWait = std::chrono::milliseconds(static_cast<long long>(request.baseMapWaitSeconds * 1000.0));
    settings.layer = request.layer;
    const CoveragePicture picture = paintCoveragePicture(*request.result, settings);
    if (request.onNote) {
      for (const QString& note : picture.notes) {
        request.onNote(note.toStdString());
      }
    }
    return encodePNG(picture.image);
  };
}

}  // namespace vantorel::cli
