#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QCache>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include "render/legend/ColorLegend.h"
#include "render/map/CoverageMapModel.h"
#include "render/map/MapProjection.h"

class QPainter;

namespace vantorel {

class MapTileModel;
class TerrainHillshadeModel;

// Images the renderer keeps between frames so that a frame while panning is mostly
// blits: tiles and relief already scaled to the current zoom, and the sector layers
// drawn once per zoom and content. Owned by whoever paints repeatedly (the widget).
class MapRenderCache {
 public:
  MapRenderCache();

  // `source`'s part `sourceRect` scaled to `size` device pixels, to be drawn at
  // `pixelRatio` device pixels per logical pixel; made on first use.
  const QImage& scaled(const QImage& source, const QRect& sourceRect, const QSize& size, double pixelRatio);

  struct SectorImage {
    std::uint64_t contentGeneration = 0;
    double scale = 0.0;
    QPointF worldTopLeft;  // world point of the image's pixel (0, 0)
    QImage image;
  };
  SectorImage sectors;

 private:
  struct Key {
    qint64 image = 0;
    QRect source;
    QSize size;
    double pixelRatio = 1.0;
    friend bool operator==(const Key&, const Key&) = default;
    friend size_t qHash(const Key& key, size_t seed = 0) {
      return qHashMulti(seed, key.image, key.source.x(), key.source.y(), key.source.width(), key.size.width(),
                        key.size.height(), key.pixelRatio);
    }
  };
  QCache<Key, QImage> scaled_;
};

// Paints the coverage map into any QPainter: plain background, base-map tiles,
// shaded relief, then by the model's layer either the band map (each cell in the
// colour of the band it lies in) under the outlines of the sector layers (each
// band's farthest reach), or the signal map; then the measured reports; then the site
// marker, a scale bar and the map's attribution, and optionally the colour legend of
// the layer shown (the widget shows its own legend box instead). Needs only QtGui, so offscreen pictures use it as the widget does.
//
// Tiles and relief that are not in memory yet are requested from their models and
// left out of this frame; the models signal when a repaint would show more.
class CoverageMapRenderer {
 public:
  // Beyond this many 1° cells in view the relief is left out: too small to read and
  // too costly to load.
  static constexpr int maximumTerrainCells = 64;

  struct Layers {
    MapTileModel* baseTiles = nullptr;
    TerrainHillshadeModel* terrain = nullptr;
    bool drawLegend = false;
    MapRenderCache* cache = nullptr;  // none: everything is drawn afresh
    // The attribution drawn as a link (underlined, link blue), for a window where a
    // click on it opens the copyright page; a picture shows it as plain text.
    bool attributionAsLink = false;
  };

  // What a frame showed, for the overlays a widget adds.
  struct Frame {
    // Whether any base-map tile (or an ancestor's part standing in for one) is in it.
    bool baseTileDrawn = false;
    // Where the base map's attribution was drawn, in the painter's coordinates; empty
    // when it was not (no tile drawn). A widget makes this box a link to the
    // tiles' attributionLink.
    QRectF attributionRect;
  };

  static Frame paint(QPainter& painter, const MapProjection& projection, const CoverageMapModel& model,
                     const Layers& layers);

  // The radius of a report's point, logical pixels.
  static constexpr double reportPointRadius = 5.0;
  // The report whose point is drawn under `pixel` (the topmost: the last drawn), or
  // none.
  static std::optional<std::size_t> reportPointAt(const MapProjection& projection, const CoverageMapModel& model,
                                                  const QPointF& pixel);
  // The legend of the reports' errors: ErrorColorRamp from −20 to +20 dB.
  static SignalLegend reportLegend();
  // A picture of the map at `size`, framed as the model's camera is.
  static QImage render(const QSize& size, const CoverageMapModel& model, const Layers& layers,
                       Frame* frame = nullptr);

  // The legend of the network layer the model shows: its rows and its title; empty
  // while none is shown.
  static std::pair<std::vector<ColorLegendRow>, QString> networkLegendOf(const CoverageMapModel& model);
  // The legend of a result's signal map: its bands' ramp in the unit of its scores.
  static SignalLegend signalLegendOf(const CoverageResult& result);
  // The plain colour shown where no base tile is available.
  static QColor backgroundColor();
  // Where the legend box goes: bottom-left, inset by the map's standard padding.
  static QPointF legendTopLeft(const QSizeF& viewport, const QSizeF& legendSize);
  static constexpr double overlayPadding = 12.0;

  // Where the legend goes so that it hides no wedge: the first of the bottom-left,
  // top-left and top-right corners (the bottom-right one holds the scale bar and the
  // attribution) where the whole box `legendSize` covers no sector; where none is
  // clear, collapsed to `collapsedSize` in the bottom-left corner.
  struct LegendPlacement {
    QPointF topLeft;
    bool collapsed = false;
    friend bool operator==(const LegendPlacement&, const LegendPlacement&) = default;
  };
  static LegendPlacement placeLegend(const MapProjection& projection, const CoverageMapModel& model,
                                     const QSizeF& legendSize, const QSizeF& collapsedSize);

  // The box the base map's attribution takes in the bottom-right corner.
  static QRectF attributionRect(const QSizeF& viewport, const QString& attribution);
};

}  // namespace vantorel
