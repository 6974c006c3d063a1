#include "cli/CoveragePicture.h"

#include <memory>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include "ui/widgets/map/CoverageMapModel.h"
#include "ui/widgets/map/CoverageMapRenderer.h"
#include "ui/widgets/map/TerrainHillshadeModel.h"

namespace vantorel::cli {

namespace {
// Failed downloads report nothing, so the wait looks at the models this often.
constexpr int pollMilliseconds = 20;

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
  model.camera().setRegion(CoverageMapModel::regionFramingResult(result));

  MapTileModel baseTiles(settings.baseTiles);
  TerrainHillshadeModel terrain(TerrainHillshadeModel::Settings{settings.heightFileDirectory});
  bool usedBaseTiles = false;
  QObject::connect(&baseTiles, &MapTileModel::tileReady, &baseTiles, [&usedBaseTiles] { usedBaseTiles = true; });

  const bool withBaseTiles = baseTiles.isEnabled();
  const bool withTerrain = !settings.heightFileDirectory.isEmpty();
  CoverageMapRenderer::Layers layers;
  layers.baseTiles = withBaseTiles ? &baseTiles : nullptr;
  layers.terrain = withTerrain ? &terrain : nullptr;
  layers.drawLegend = true;
  // A first frame asks the models for everything the picture shows.
  if (withBaseTiles || withTerrain) {
    CoverageMapRenderer::render(settings.size, model, layers);
    const QDeadlineTimer deadline(settings.baseMapWait);
    runEventsUntil([&baseTiles] { return !baseTiles.hasPendingWork(); }, &deadline);
    baseTiles.cancelQueuedDownloads();
    runEventsUntil([&terrain] { return !terrain.hasPendingWork(); }, nullptr);
  }
  // Without a tile the base map is not in the picture, and neither is its credit.
  layers.baseTiles = usedBaseTiles ? &baseTiles : nullptr;
  return CoveragePicture{CoverageMapRenderer::render(settings.size, model, layers), usedBaseTiles};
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
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
      }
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
      settings.baseTiles.urlTemplate = QString::fromStdString(*request.baseMapURLTemplate);
    }
    if (request.heightFileDirectory) {
      settings.heightFileDirectory = QString::fromStdString(request.heightFileDirectory->string());
    }
    settings.baseMapWait = std::chrono::milliseconds(static_cast<long long>(request.baseMapWaitSeconds * 1000.0));
    return encodePNG(paintCoveragePicture(*request.result, settings).image);
  };
}

}  // namespace vantorel::cli
