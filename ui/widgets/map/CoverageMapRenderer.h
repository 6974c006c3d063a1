#pragma once

#include <QImage>
#include <QSize>

#include "ui/widgets/map/CoverageMapModel.h"
#include "ui/widgets/map/MapProjection.h"

class QPainter;

namespace vantorel {

class MapTileModel;
class TerrainHillshadeModel;

// Paints the coverage map into any QPainter: plain background, base-map tiles,
// shaded relief, the sector layers, the site marker, a scale bar and the map's
// attribution, and optionally the colour legend (the widget shows its own legend box
// instead). Needs only QtGui, so offscreen pictures use it as the widget does.
//
// Tiles and relief that are not in memory yet are requested from their models and
// left out of this frame; the models signal when a repaint would show more.
class CoverageMapRenderer {
 public:
  struct Layers {
    MapTileModel* baseTiles = nullptr;
    TerrainHillshadeModel* terrain = nullptr;
    bool drawLegend = false;
  };

  static void paint(QPainter& painter, const MapProjection& projection, const CoverageMapModel& model,
                    const Layers& layers);
  // A picture of the map at `size`, framed as the model's camera is.
  static QImage render(const QSize& size, const CoverageMapModel& model, const Layers& layers);

  // The plain colour shown where no base tile is available.
  static QColor backgroundColor();
  // Where the legend box goes: bottom-left, inset by the map's standard padding.
  static QPointF legendTopLeft(const QSizeF& viewport, const QSizeF& legendSize);
  static constexpr double overlayPadding = 12.0;
};

}  // namespace vantorel
