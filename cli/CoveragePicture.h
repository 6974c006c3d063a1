#pragma once

// `vantorel-cli coverage --format png`: the desktop program's map painted into an
// image without a window. The map's own model, renderer, base-map tiles (with their
// disk cache) and shaded relief do the work, so the picture matches the window.
// This is the tool's only Qt code; the rest of the tool stays free of Qt.

#include <chrono>
#include <string>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "cli/CoverageCommand.h"
#include "core/engine/CoverageResult.h"
#include "render/map/MapTileModel.h"

namespace vantorel::cli {

struct CoveragePictureSettings {
  QSize size{defaultPictureWidth, defaultPictureHeight};
  // An empty URL template: no base map at all.
  MapTileModel::Settings baseTiles;
  // The folder of .hgt files shaded as relief; empty: no relief.
  QString heightFileDirectory;
  // The longest wait for base-map tiles; relief, read from the local disk, is always
  // waited for.
  std::chrono::milliseconds baseMapWait{static_cast<long long>(defaultBaseMapWaitSeconds * 1000.0)};
  // The wedges, or the signal map of the result's SignalGrid (none: an empty map).
  CoverageLayer layer = CoverageLayer::bands;
};

struct CoveragePicture {
  QImage image;
  // Whether any base-map tile is in the picture (and so its attribution).
  bool usedBaseTiles = false;
  // What the base map said of itself while it loaded (MapTileModel::notice).
  QStringList notes;
};

// Paints `result` as the map frames a finished result: relief, base tiles that
// arrived in time, the wedges or the signal map, the site marker labelled "Repeater",
// the legend of the layer, the scale bar and, with base tiles, their attribution. Needs a QGuiApplication on the
// calling thread and runs its event loop while the tiles and relief load.
CoveragePicture paintCoveragePicture(const CoverageResult& result, const CoveragePictureSettings& settings);

// The bytes of `image` as a PNG file. Throws std::runtime_error.
std::string encodePNG(const QImage& image);

// The PicturePainter of the tool: base tiles as `baseTiles` says, relief from the
// request's height files. Creates a QGuiApplication for the call when the process
// has none, on the "offscreen" platform unless QT_QPA_PLATFORM names another, so no
// display is needed.
PicturePainter makeCoveragePicturePainter(MapTileModel::Settings baseTiles = {});

}  // namespace vantorel::cli
