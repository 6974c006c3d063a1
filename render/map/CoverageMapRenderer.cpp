#include "render/map/CoverageMapRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "core/reports/ErrorColorRamp.h"
#include "core/units/NumberText.h"
#include "core/units/UnitSystem.h"
#include "render/legend/ColorLegend.h"
#include "render/map/MapTileModel.h"
#include "render/map/TerrainHillshadeModel.h"

namespace vantorel {

namespace {
// How many levels up a missing tile may borrow from an already loaded ancestor.
constexpr int ancestorLevels = 5;
constexpr double markerHeadRadius = 11.0;
constexpr double markerHeight = 30.0;

// Beyond this many pixels a scaled copy costs more memory than it saves time.
constexpr qint64 maximumScaledPixels = 4 * 1024 * 1024;
constexpr qint64 maximumSectorImagePixels = 16 * 1024 * 1024;

// Device pixels per logical pixel of what the painter paints on (2 on a HiDPI screen).
double pixelRatioOf(const QPainter& painter) {
  return painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
}

// Draws `source` (or its part) into the whole-pixel rectangle `target`, through the
// cache of scaled copies (made at the device's resolution) when there is one.
void drawScaled(QPainter& painter, MapRenderCache* cache, const QRectF& target, const QImage& source,
                const QRect& sourceRect) {
  const double ratio = pixelRatioOf(painter);
  const QSize size = (target.size() * ratio).toSize();
  if (cache && static_cast<qint64>(size.width()) * size.height() <= maximumScaledPixels) {
    painter.drawImage(target.topLeft().toPoint(), cache->scaled(source, sourceRect, size, ratio));
  } else {
    painter.drawImage(target, source, QRectF(sourceRect));
  }
}

QRectF pixelRectOf(const MapProjection& projection, const QRectF& worldRect) {
  const QPointF topLeft = projection.worldToPixel(worldRect.topLeft());
  const QPointF bottomRight = projection.worldToPixel(worldRect.bottomRight());
  // Whole pixels on every edge, so neighbouring tiles meet without hairline gaps.
  return QRectF(QPointF(std::floor(topLeft.x()), std::floor(topLeft.y())),
                QPointF(std::ceil(bottomRight.x()), std::ceil(bottomRight.y())));
}

// Returns whether any tile, or a part of an ancestor standing in for one, was drawn.
bool paintBaseTiles(QPainter& painter, const MapProjection& projection, MapTileModel& tiles, MapRenderCache* cache) {
  // Only what this frame shows waits in line: tiles panned or zoomed out of view are
  // never fetched, as the tile policy asks.
  tiles.cancelQueuedDownloads();
  bool drawn = false;
  const int zoom = projection.tileZoom(tiles.settings().maximumZoom, pixelRatioOf(painter));
  const int tilesPerSide = 1 << zoom;
  const QRectF visible = projection.visibleWorldRect();
  const int firstX = static_cast<int>(std::floor(visible.left() * tilesPerSide));
  const int lastX = static_cast<int>(std::floor(visible.right() * tilesPerSide));
  const int firstY = std::max(0, static_cast<int>(std::floor(visible.top() * tilesPerSide)));
  const int lastY = std::min(tilesPerSide - 1, static_cast<int>(std::floor(visible.bottom() * tilesPerSide)));
  const double tileWorldSize = 1.0 / tilesPerSide;
  for (int y = firstY; y <= lastY; ++y) {
    for (int x = firstX; x <= lastX; ++x) {
      const int wrappedX = ((x % tilesPerSide) + tilesPerSide) % tilesPerSide;
      const MapTileId id{zoom, wrappedX, y};
      const QRectF target = pixelRectOf(projection, QRectF(x * tileWorldSize, y * tileWorldSize, tileWorldSize, tileWorldSize));
      if (const QImage* image = tiles.cachedTile(id)) {
        drawScaled(painter, cache, target, *image, image->rect());
        drawn = true;
        continue;
      }
      tiles.request(id);
      // Meanwhile, a blown-up part of an ancestor that is already loaded.
      for (int up = 1; up <= ancestorLevels && up <= zoom; ++up) {
        const MapTileId parent{zoom - up, wrappedX >> up, y >> up};
        if (const QImage* image = tiles.cachedTile(parent)) {
          const int part = 1 << up;
          const int side = std::max(1, image->width() / part);
          const QRect source((wrappedX % part) * side, (y % part) * side, side, side);
          drawScaled(painter, cache, target, *image, source);
          drawn = true;
          break;
        }
      }
    }
  }
  return drawn;
}

void paintTerrain(QPainter& painter, const MapProjection& projection, TerrainHillshadeModel& terrain,
                  MapRenderCache* cache) {
  const QRectF visible = projection.visibleWorldRect().intersected(QRectF(0.0, 0.0, 1.0, 1.0));
  if (visible.isEmpty()) {
    return;
  }
  const GeoCoordinate northWest = WebMercator::fromWorld(visible.topLeft());
  const GeoCoordinate southEast = WebMercator::fromWorld(visible.bottomRight());
  const int south = std::max(-90, static_cast<int>(std::floor(southEast.latitude)));
  const int north = std::min(89, static_cast<int>(std::floor(northWest.latitude)));
  const int west = std::max(-180, static_cast<int>(std::floor(northWest.longitude)));
  const int east = std::min(179, static_cast<int>(std::floor(southEast.longitude)));
  if ((north - south + 1) * (east - west + 1) > CoverageMapRenderer::maximumTerrainCells) {
    return;
  }
  for (int latitude = south; latitude <= north; ++latitude) {
    for (int longitude = west; longitude <= east; ++longitude) {
      const SRTMCell cell(latitude, longitude);
      if (const TerrainHillshade* hillshade = terrain.cachedHillshade(cell)) {
        const QRectF target = pixelRectOf(projection, hillshade->worldRect);
        drawScaled(painter, cache, target, hillshade->image, hillshade->image.rect());
      } else {
        terrain.request(cell);
      }
    }
  }
}

QTransform worldToPixelTransform(const MapProjection& projection) {
  QTransform transform;
  transform.translate(projection.viewport().width() / 2.0, projection.viewport().height() / 2.0);
  transform.scale(projection.scale(), projection.scale());
  transform.translate(-projection.centerWorld().x(), -projection.centerWorld().y());
  return transform;
}

// How the bands' farthest reach is drawn over the band map: a line in the band's
// own colour, opaque so that it reads over the fill of a stronger band.
constexpr double reachOutlineWidth = 1.6;

// The wedges: filled (weakest first, stronger over them) when there is no band map
// to show, else only their outlines, the farthest reach of each band.
void drawSectorLayers(QPainter& painter, const QTransform& worldToPixel, const CoverageMapModel& model,
                      bool outlinesOnly) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const SectorLayer& layer : model.sectorLayers()) {
    const QPainterPath path = worldToPixel.map(layer.worldPath);
    if (outlinesOnly) {
      QColor line = layer.fill;
      line.setAlphaF(1.0f);
      QPen pen(line, reachOutlineWidth);
      pen.setCosmetic(true);
      pen.setJoinStyle(Qt::RoundJoin);
      painter.strokePath(path, pen);
    } else {
      painter.fillPath(path, layer.fill);  // no outline
    }
  }
}

// Whether the Bands layer shows the band map with the reach as outlines: whenever
// the result kept its scores. Only a result without them (none the window or the
// tool makes) falls back to the filled wedges.
bool drawsReachAsOutline(const CoverageMapModel& model) {
  return model.coverageResult() && model.coverageResult()->signalGrid;
}

// The signal map, drawn as the relief is: through the cache of copies scaled to the
// current zoom, so a panning frame is a blit.
void paintSignalMap(QPainter& painter, const MapProjection& projection, const CoverageMapModel& model,
                    MapRenderCache* cache, bool bands) {
  const SignalMapImage* map = model.signalMap();
  if (map == nullptr) {
    return;
  }
  const QImage& image = bands ? map->bandImage : map->image;
  if (image.isNull()) {
    return;
  }
  drawScaled(painter, cache, pixelRectOf(projection, map->worldRect), image, image.rect());
}

// The network's layer shown, drawn as the signal map is.
void paintNetworkMap(QPainter& painter, const MapProjection& projection, const CoverageMapModel& model,
                     MapRenderCache* cache) {
  const NetworkMapImage* map = model.networkMap();
  if (map == nullptr || !model.networkLayer()) {
    return;
  }
  const QImage& image = map->image(*model.networkLayer());
  if (image.isNull()) {
    return;
  }
  drawScaled(painter, cache, pixelRectOf(projection, map->worldRect), image, image.rect());
}

void paintSectors(QPainter& painter, const MapProjection& projection, const CoverageMapModel& model,
                  MapRenderCache* cache) {
  if (model.sectorLayers().empty()) {
    return;
  }
  QRectF worldBounds;
  for (const SectorLayer& layer : model.sectorLayers()) {
    worldBounds = worldBounds.united(layer.worldPath.boundingRect());
  }
  const double ratio = pixelRatioOf(painter);
  const QSizeF pixelSize = worldBounds.size() * projection.scale() * ratio;
  const bool outlinesOnly = drawsReachAsOutline(model);
  if (!cache || pixelSize.width() * pixelSize.height() > static_cast<double>(maximumSectorImagePixels)) {
    drawSectorLayers(painter, worldToPixelTransform(projection), model, outlinesOnly);
    return;
  }
  MapRenderCache::SectorImage& cached = cache->sectors;
  // A pan keeps the scale up to rounding in the last bits.
  const bool sameScale = std::abs(cached.scale / projection.scale() - 1.0) < 1e-9;
  if (cached.contentGeneration != model.contentGeneration() || !sameScale || cached.image.isNull() ||
      cached.image.devicePixelRatio() != ratio) {
    // Two pixels of room on every side for the anti-aliased edge and the outline.
    const QPointF worldTopLeft = worldBounds.topLeft() - QPointF(2.0, 2.0) / projection.scale();
    QImage image(QSize(static_cast<int>(std::ceil(pixelSize.width())) + 5, static_cast<int>(std::ceil(pixelSize.height())) + 5),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter imagePainter(&image);
    QTransform transform;
    transform.scale(projection.scale() * ratio, projection.scale() * ratio);
    transform.translate(-worldTopLeft.x(), -worldTopLeft.y());
    drawSectorLayers(imagePainter, transform, model, outlinesOnly);
    imagePainter.end();
    image.setDevicePixelRatio(ratio);
    cached = {model.contentGeneration(), projection.scale(), worldTopLeft, std::move(image)};
  }
  painter.drawImage(projection.worldToPixel(cached.worldTopLeft).toPoint(), cached.image);
}

QFont smallFont(double factor, bool bold) {
  QFont font = QGuiApplication::font();
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  font.setBold(bold);
  return font;
}

// Text with a light halo, readable over any map. Drawn as glyphs (which the raster
// engine caches) rather than as a text outline path, which costs font hinting and
// curve flattening on every frame.
void drawHaloText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font) {
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255, 200));
  constexpr double r = 1.5;
  for (const QPointF offset : {QPointF(-r, 0), QPointF(r, 0), QPointF(0, -r), QPointF(0, r), QPointF(-1, -1),
                               QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
    painter.drawText(baseline + offset, text);
  }
  painter.setPen(QColor(28, 28, 30));
  painter.drawText(baseline, text);
}

// Each report as a dot in the colour of its error, with a dark rim that keeps a
// white one (no error) apart from a light map; those out of view are passed over.
void paintReportPoints(QPainter& painter, const MapProjection& projection, const CoverageMapModel& model) {
  const auto& points = model.reportPoints();
  if (points.empty()) {
    return;
  }
  constexpr double radius = CoverageMapRenderer::reportPointRadius;
  const QRectF view = QRectF(QPointF(0.0, 0.0), projection.viewport()).adjusted(-radius, -radius, radius, radius);
  painter.save();
  painter.setPen(QPen(QColor(40, 40, 40, 200), 1.0));
  for (const MapReportPoint& point : points) {
    const QPointF center = projection.coordinateToPixel(point.location);
    if (!view.contains(center)) {
      continue;
    }
    const ColorRGBA color = ErrorColorRamp::colorAt(point.errorDb);
    painter.setBrush(QColor::fromRgbF(static_cast<float>(color.r), static_cast<float>(color.g),
                                      static_cast<float>(color.b)));
    painter.drawEllipse(center, radius, radius);
  }
  painter.restore();
}

void paintMarker(QPainter& painter, const MapProjection& projection, const GeoCoordinate& site, const QString& label) {
  const QPointF tip = projection.coordinateToPixel(site);
  const QPointF head(tip.x(), tip.y() - markerHeight + markerHeadRadius);
  QPainterPath pin;
  pin.moveTo(tip);
  pin.lineTo(head.x() - markerHeadRadius * 0.62, head.y() + markerHeadRadius * 0.78);
  pin.arcTo(QRectF(head.x() - markerHeadRadius, head.y() - markerHeadRadius, 2 * markerHeadRadius, 2 * markerHeadRadius),
            -128.0, -284.0);
  pin.closeSubpath();
  painter.setPen(QPen(QColor(120, 10, 10, 200), 1.0));
  painter.setBrush(QColor(226, 42, 37));
  painter.drawPath(pin);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(head, 4.0, 4.0);
  if (!label.isEmpty()) {
    const QFont font = smallFont(0.9, true);
    const QFontMetricsF metrics(font);
    drawHaloText(painter, QPointF(tip.x() - metrics.horizontalAdvance(label) / 2.0, tip.y() + metrics.ascent() + 4.0),
                 label, font);
  }
}

// A site of the network: a dot in a white ring with its name beside it, smaller
// than the panel's own pin, which stands on the site the panel edits.
void paintNetworkSite(QPainter& painter, const MapProjection& projection, const NetworkSiteMarker& site) {
  const QPointF centre = projection.coordinateToPixel(site.location);
  painter.setPen(QPen(Qt::white, 2.0));
  painter.setBrush(QColor(28, 28, 30));
  painter.drawEllipse(centre, 4.5, 4.5);
  if (!site.name.isEmpty()) {
    const QFont font = smallFont(0.85, true);
    const QFontMetricsF metrics(font);
    drawHaloText(painter, QPointF(centre.x() + 8.0, centre.y() + metrics.ascent() / 2.0 - 1.0), site.name, font);
  }
}

// A bar of a round length (1, 2 or 5 times a power of ten) no longer than `maximumPixels`.
std::pair<double, QString> roundLength(double metersPerPixel, double maximumPixels, bool imperial) {
  const double unitMeters = imperial ? metersPerMile : 1000.0;
  const double smallUnitMeters = imperial ? metersPerFoot : 1.0;
  const double maximumMeters = metersPerPixel * maximumPixels;
  const bool small = maximumMeters < unitMeters;
  const double unit = small ? smallUnitMeters : unitMeters;
  const double maximumUnits = maximumMeters / unit;
  const double power = std::pow(10.0, std::floor(std::log10(std::max(maximumUnits, 1e-9))));
  double length = power;
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= maximumUnits) {
      length = step * power;
      break;
    }
  }
  const QString suffix = imperial ? (small ? QStringLiteral(" ft") : QStringLiteral(" mi"))
                                  : (small ? QStringLiteral(" m") : QStringLiteral(" km"));
  return {length * unit / metersPerPixel, QString::number(length) + suffix};
}

void paintScaleBar(QPainter& painter, const MapProjection& projection, const QPointF& bottomRight) {
  const double metersPerPixel = projection.metersPerPixel();
  if (!(metersPerPixel > 0.0) || !std::isfinite(metersPerPixel)) {
    return;
  }
  const QFont font = smallFont(0.8, false);
  const QFontMetricsF metrics(font);
  const auto [metricPixels, metricText] = roundLength(metersPerPixel, 110.0, false);
  const auto [imperialPixels, imperialText] = roundLength(metersPerPixel, 110.0, true);
  const double width = std::max(metricPixels, imperialPixels);
  const double left = bottomRight.x() - width - 4.0;
  const double middle = bottomRight.y() - metrics.height() - 4.0;
  painter.setPen(QPen(QColor(28, 28, 30), 2.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(left, middle), QPointF(left + metricPixels, middle));
  painter.drawLine(QPointF(left, middle), QPointF(left, middle - 5.0));
  painter.drawLine(QPointF(left + metricPixels, middle), QPointF(left + metricPixels, middle - 5.0));
  painter.drawLine(QPointF(left, middle), QPointF(left + imperialPixels, middle));
  painter.drawLine(QPointF(left, middle), QPointF(left, middle + 5.0));
  painter.drawLine(QPointF(left + imperialPixels, middle), QPointF(left + imperialPixels, middle + 5.0));
  drawHaloText(painter, QPointF(left + 3.0, middle - 4.0), metricText, font);
  drawHaloText(painter, QPointF(left + 3.0, middle + metrics.ascent() + 3.0), imperialText, font);
}

QFont attributionFont() { return smallFont(0.75, false); }

// Whether any sector of the model is painted inside `pixelRect`.
bool sectorsCover(const MapProjection& projection, const CoverageMapModel& model, const QRectF& pixelRect) {
  const QTransform worldToPixel = worldToPixelTransform(projection);
  for (const SectorLayer& layer : model.sectorLayers()) {
    if (worldToPixel.map(layer.worldPath).intersects(pixelRect)) {
      return true;
    }
  }
  return false;
}

// Returns the box it took in the bottom-right corner.
QRectF paintAttribution(QPainter& painter, const QSizeF& viewport, const QString& text, bool asLink) {
  const QRectF box = CoverageMapRenderer::attributionRect(viewport, text);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 190));
  painter.drawRect(box);
  QFont font = attributionFont();
  font.setUnderline(asLink);
  painter.setFont(font);
  painter.setPen(asLink ? QColor(0, 70, 160) : QColor(50, 50, 50));
  painter.drawText(box, Qt::AlignCenter, text);
  return box;
}
}  // namespace

MapRenderCache::MapRenderCache() {
  scaled_.setMaxCost(16 * 1024 * 1024);  // pixels, about 64 MB
}

const QImage& MapRenderCache::scaled(const QImage& source, const QRect& sourceRect, const QSize& size,
                                     double pixelRatio) {
  const Key key{source.cacheKey(), sourceRect, size, pixelRatio};
  if (const QImage* hit = scaled_.object(key)) {
    return *hit;
  }
  const QImage part = sourceRect == source.rect() ? source : source.copy(sourceRect);
  auto* made = new QImage(part.size() == size ? part : part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  made->setDevicePixelRatio(pixelRatio);
  // Callers keep each copy far below the cache's total, so insert() always keeps it.
  scaled_.insert(key, made, static_cast<qsizetype>(size.width()) * size.height());
  return *scaled_.object(key);
}

QColor CoverageMapRenderer::backgroundColor() { return QColor(242, 239, 233); }

std::pair<std::vector<ColorLegendRow>, QString> CoverageMapRenderer::networkLegendOf(const CoverageMapModel& model) {
  if (!model.networkResult() || !model.networkResult()->map || !model.networkLayer()) {
    return {};
  }
  const NetworkResult& result = *model.networkResult();
  std::vector<std::string> names;
  for (const SiteRunInputs& site : result.sites) names.push_back(site.name);
  return {NetworkMapImage::legendRows(*model.networkLayer(), result.map->unit, names),
          NetworkMapImage::legendTitle(*model.networkLayer(), result.map->unit)};
}

std::optional<std::size_t> CoverageMapRenderer::reportPointAt(const MapProjection& projection,
                                                              const CoverageMapModel& model, const QPointF& pixel) {
  const auto& points = model.reportPoints();
  for (std::size_t i = points.size(); i-- > 0;) {
    const QPointF center = projection.coordinateToPixel(points[i].location);
    const QPointF offset = pixel - center;
    if (QPointF::dotProduct(offset, offset) <= (reportPointRadius + 1.0) * (reportPointRadius + 1.0)) {
      return i;
    }
  }
  return std::nullopt;
}

SignalLegend CoverageMapRenderer::reportLegend() {
  SignalLegend legend;
  legend.title = QStringLiteral("Report error, predicted \u2212 measured (dB)");
  const auto& stops = ErrorColorRamp::stops;
  const double lowest = stops.front().errorDb;
  const double span = stops.back().errorDb - lowest;
  for (const ErrorColorRamp::Stop& stop : stops) {
    const ColorRGBA& c = stop.color;
    legend.stops.push_back({(stop.errorDb - lowest) / span,
                            QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)),
                            QString::fromStdString(stop.errorDb > 0.0 ? NumberText::signedFixed(stop.errorDb, 0)
                                                                      : NumberText::fixed(stop.errorDb, 0))});
  }
  legend.note = QStringLiteral("Blue: predicted too weak. Red: too strong.");
  return legend;
}

SignalLegend CoverageMapRenderer::signalLegendOf(const CoverageResult& result) {
  const SignalUnit unit =
      result.signalGrid ? result.signalGrid->unit() : signalUnit(result.siteParameters.propagationModel);
  SignalLegend legend = ColorLegend::signalLegend(result.bands, unit, result.direction);
  legend.note = ColorLegend::calibrationNote(result);
  return legend;
}

QRectF CoverageMapRenderer::attributionRect(const QSizeF& viewport, const QString& attribution) {
  const QFontMetricsF metrics(attributionFont());
  const double width = metrics.horizontalAdvance(attribution) + 10.0;
  const double height = metrics.height() + 4.0;
  return {viewport.width() - width, viewport.height() - height, width, height};
}

CoverageMapRenderer::LegendPlacement CoverageMapRenderer::placeLegend(const MapProjection& projection,
                                                                      const CoverageMapModel& model,
                                                                      const QSizeF& legendSize,
                                                                      const QSizeF& collapsedSize) {
  const QSizeF viewport = projection.viewport();
  const QPointF corners[] = {
      legendTopLeft(viewport, legendSize),
      {overlayPadding, overlayPadding},
      {viewport.width() - overlayPadding - legendSize.width(), overlayPadding},
  };
  for (const QPointF& corner : corners) {
    if (corner.x() >= 0.0 && corner.y() >= 0.0 && !sectorsCover(projection, model, QRectF(corner, legendSize))) {
      return {corner, false};
    }
  }
  return {legendTopLeft(viewport, collapsedSize), true};
}

QPointF CoverageMapRenderer::legendTopLeft(const QSizeF& viewport, const QSizeF& legendSize) {
  return {overlayPadding, viewport.height() - overlayPadding - legendSize.height()};
}

CoverageMapRenderer::Frame CoverageMapRenderer::paint(QPainter& painter, const MapProjection& projection,
                                                      const CoverageMapModel& model, const Layers& layers) {
  Frame frame;
  const QSizeF viewport = projection.viewport();
  painter.save();
  painter.setClipRect(QRectF(QPointF(0.0, 0.0), viewport));
  painter.fillRect(QRectF(QPointF(0.0, 0.0), viewport), backgroundColor());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (layers.baseTiles) {
    frame.baseTileDrawn = paintBaseTiles(painter, projection, *layers.baseTiles, layers.cache);
  }
  if (layers.terrain) {
    paintTerrain(painter, projection, *layers.terrain, layers.cache);
  }
  const bool showsNetwork = model.showsNetwork();
  const bool showsSignal = !showsNetwork && model.layer() == CoverageLayer::signal;
  if (showsNetwork) {
    paintNetworkMap(painter, projection, model, layers.cache);
  } else {
    paintSignalMap(painter, projection, model, layers.cache, !showsSignal);
    if (!showsSignal) {
      paintSectors(painter, projection, model, layers.cache);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (!showsNetwork && !model.signalMapProblem().isEmpty()) {
    const QFont font = smallFont(0.9, true);
    const QString text = (showsSignal ? QStringLiteral("No signal map: ")
                                      : QStringLiteral("Only the farthest reach is shown: ")) +
                         model.signalMapProblem();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // Below the window's layer toggle, which stands at the top centre.
    constexpr double belowTheToggle = 40.0;
    drawHaloText(painter,
                 QPointF((viewport.width() - width) / 2.0, overlayPadding + belowTheToggle + QFontMetricsF(font).ascent()),
                 text, font);
  }
  paintReportPoints(painter, projection, model);
  for (const NetworkSiteMarker& site : model.networkSites()) {
    paintNetworkSite(painter, projection, site);
  }
  if (model.siteLocation()) {
    paintMarker(painter, projection, *model.siteLocation(), model.siteLabel());
  }
  // The credit goes with the tiles: a map without any shows none.
  if (frame.baseTileDrawn) {
    frame.attributionRect =
        paintAttribution(painter, viewport, layers.baseTiles->settings().attribution, layers.attributionAsLink);
  }
  paintScaleBar(painter, projection,
                QPointF(viewport.width() - overlayPadding, viewport.height() - frame.attributionRect.height() - 4.0));
  if (layers.drawLegend && showsNetwork) {
    const QFont font = ColorLegend::captionFont();
    const auto& [rows, title] = networkLegendOf(model);
    const QSizeF size = ColorLegend::size(rows, font, {}, {}, title);
    ColorLegend::paint(painter, legendTopLeft(viewport, size), rows, font, {}, {}, title);
  } else if (layers.drawLegend && model.coverageResult()) {
    const QFont font = ColorLegend::captionFont();
    QRectF legendBox;
    if (showsSignal) {
      const SignalLegend legend = signalLegendOf(*model.coverageResult());
      legendBox = QRectF(legendTopLeft(viewport, ColorLegend::signalSize(legend, font)),
                         ColorLegend::signalSize(legend, font));
      ColorLegend::paintSignal(painter, legendBox.topLeft(), legend, font);
    } else {
      const auto rows = ColorLegend::rows(model.coverageResult()->bands);
      const QString caption = ColorLegend::directionCaption(*model.coverageResult());
      const QString note = ColorLegend::calibrationNote(*model.coverageResult());
      const QSizeF size = ColorLegend::size(rows, font, caption, note);
      legendBox = QRectF(legendTopLeft(viewport, size), size);
      ColorLegend::paint(painter, legendBox.topLeft(), rows, font, caption, note);
    }
    // Above the legend: what the lines mean, and what the terrain lacked.
    std::vector<QString> notes;
    if (!showsSignal && drawsReachAsOutline(model)) {
      notes.push_back(QStringLiteral("Lines: how far out each band is met on any bearing."));
    }
    for (const std::string& note : model.coverageResult()->terrainNotes) {
      notes.push_back(QString::fromStdString(note));
    }
    if (!notes.empty()) {
      const double width = std::max(legendBox.width(), 280.0);
      const QSizeF size = ColorLegend::notesSize(notes, font, width);
      ColorLegend::paintNotes(painter, QPointF(legendBox.left(), legendBox.top() - 6.0 - size.height()), notes, font,
                              width);
    }
  }
  painter.restore();
  return frame;
}

QImage CoverageMapRenderer::render(const QSize& size, const CoverageMapModel& model, const Layers& layers,
                                   Frame* frame) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  const Frame painted = paint(painter, MapProjection(model.effectiveRegion(), QSizeF(size)), model, layers);
  if (frame) {
    *frame = painted;
  }
  return image;
}

}  // namespace vantorel
