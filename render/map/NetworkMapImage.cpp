/*
 * Turns a network's map into three coloured images, one per layer, and supplies the titles and
 * rows of the legend that explains them. make() prepares small palettes of ready pixels, then
 * walks the image rows, finds the map row under each and writes one pixel per cell into the layers
 * that have something to show there. Painting and legend draw on the same site colours, class
 * colours and class bounds, so a change to one of these reaches both. Apart from constant palettes
 * nothing is shared between calls.
 */
#include "render/map/NetworkMapImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/export/NetworkWriters.h"
#include "core/network/SiteColors.h"
#include "core/raster/SignalColorRamp.h"
#include "render/map/MapProjection.h"

namespace vantorel {

namespace {

// Half opaque, as the bands are, over the base map.
constexpr double opacity = 0.55;

QColor colorOf(const ColorRGBA& color) {
  return QColor::fromRgbF(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                          static_cast<float>(color.a));
}

// The images are ARGB32_Premultiplied and make() writes their pixels raw, so the colour must
// already be scaled by its alpha; a plain rgba() value would be drawn too bright.
QRgb premultiplied(const QColor& color) { return qPremultiply(color.rgba()); }

// One palette for the classes of both layers, from "thin" to "strong".
const std::array<QColor, 4>& classColors() {
  static const std::array<QColor, 4> colors{
      QColor::fromRgbF(0.84f, 0.19f, 0.15f, static_cast<float>(opacity)),  // red
      QColor::fromRgbF(0.99f, 0.55f, 0.24f, static_cast<float>(opacity)),  // orange
      QColor::fromRgbF(0.99f, 0.87f, 0.33f, static_cast<float>(opacity)),  // yellow
      QColor::fromRgbF(0.20f, 0.63f, 0.30f, static_cast<float>(opacity)),  // green
  };
  return colors;
}

// The class bounds of the margin: 3, 6 and 10 dB; of clearance, 10, 25 and 50 %.
std::array<double, 3> marginBounds(SignalUnit unit) {
  // The bounds must ascend, as marginColor() searches them by bisection. Three bounds part four
  // classes, one for each entry of classColors().
  return unit == SignalUnit::dBm ? std::array<double, 3>{3.0, 6.0, 10.0} : std::array<double, 3>{10.0, 25.0, 50.0};
}

QString number(double value) { return QString::number(value, 'g', 6); }

}  // namespace

std::string_view displayName(NetworkLayer layer) {
  switch (layer) {
    case NetworkLayer::bestServer: return "Best server";
    case NetworkLayer::overlap: return "Overlap";
    case NetworkLayer::margin: return "Margin";
  }
  return "Best server";
}

// The reference points into this object, so it lasts no longer than the object does.
const QImage& NetworkMapImage::image(NetworkLayer layer) const {
  switch (layer) {
    case NetworkLayer::overlap: return overlap;
    case NetworkLayer::margin: return margin;
    case NetworkLayer::bestServer: break;
  }
  return bestServer;
}

QColor NetworkMapImage::overlapColor(int sites) {
  // One site alone is the thin coverage of the palette's first colour; more the
  // stronger: overlap is what a simulcast wants and a frequency planner avoids, so
  // the colours only count, they do not judge.
  static const std::array<QColor, 4> colors{
      QColor::fromRgbF(0.62f, 0.79f, 0.88f, static_cast<float>(opacity)),  // light blue: 1
      QColor::fromRgbF(0.26f, 0.57f, 0.78f, static_cast<float>(opacity)),  // blue: 2
      QColor::fromRgbF(0.50f, 0.36f, 0.69f, static_cast<float>(opacity)),  // purple: 3
      QColor::fromRgbF(0.33f, 0.15f, 0.56f, static_cast<float>(opacity)),  // deep purple: 4 or more
  };
  // Counts from 4 up share the last colour: 7 sites clamp to 4 and take index 3.
  return sites <= 0 ? QColor(Qt::transparent) : colors[static_cast<std::size_t>(std::min(sites, 4) - 1)];
}

QColor NetworkMapImage::marginColor(double margin, SignalUnit unit) {
  const std::array<double, 3> bounds = marginBounds(unit);
  // upper_bound finds the first bound above the margin, so a value on a bound belongs to the
  // stronger class: with 3, 6 and 10 dB, 2.9 gives index 0, 6.0 gives 2, and 12 runs off the end
  // to give 3.
  const auto index = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), margin) - bounds.begin());
  return classColors()[index];
}

QString NetworkMapImage::legendTitle(NetworkLayer layer, SignalUnit unit) {
  switch (layer) {
    case NetworkLayer::bestServer: return QString::fromUtf8(NetworkBands::bestServerDescription);
    case NetworkLayer::overlap: return QString::fromUtf8(NetworkBands::overlapDescription);
    case NetworkLayer::margin: return QString::fromStdString(NetworkBands::marginDescription(unit));
  }
  return {};
}

std::vector<ColorLegendRow> NetworkMapImage::legendRows(NetworkLayer layer, SignalUnit unit,
                                                        std::span<const std::string> siteNames) {
  std::vector<ColorLegendRow> rows;
  // Swatches are less transparent than the layers: an alpha of 0.55 becomes 0.95, and the sum is
  // capped at 1.
  const auto swatch = [](QColor color) {
    color.setAlphaF(std::min(1.0f, color.alphaF() + 0.4f));
    return color;
  };
  switch (layer) {
    case NetworkLayer::bestServer:
      // Names must come in the order of the map's sites, since row and colour follow from the
      // position alone.
      for (std::size_t index = 0; index < siteNames.size(); ++index) {
        rows.push_back({QString::number(index + 1),
                        QString::number(index + 1) + QStringLiteral(". ") + QString::fromStdString(siteNames[index]),
                        swatch(colorOf(SiteColors::colorOf(index)))});
      }
      break;
    case NetworkLayer::overlap:
      for (int sites = 4; sites >= 1; --sites) {
        rows.push_back({QString::number(sites),
                        sites == 4 ? QStringLiteral("4 or more sites")
                                   : QString::number(sites) + (sites == 1 ? QStringLiteral(" site") : QStringLiteral(" sites")),
                        swatch(overlapColor(sites))});
      }
      break;
    case NetworkLayer::margin: {
      const std::array<double, 3> bounds = marginBounds(unit);
      const QString u = unit == SignalUnit::dBm ? QStringLiteral(" dB") : QStringLiteral(" %");
      // Strongest class first, each row paired by hand with its index in classColors(). A value on
      // a bound two rows share, such as 6 dB, is painted as the upper one.
      rows.push_back({QStringLiteral("3"), number(bounds[2]) + u + QStringLiteral(" or more"), swatch(classColors()[3])});
      rows.push_back({QStringLiteral("2"), number(bounds[1]) + QStringLiteral(" to ") + number(bounds[2]) + u,
                      swatch(classColors()[2])});
      rows.push_back({QStringLiteral("1"), number(bounds[0]) + QStringLiteral(" to ") + number(bounds[1]) + u,
                      swatch(classColors()[1])});
      rows.push_back({QStringLiteral("0"), QStringLiteral("under ") + number(bounds[0]) + u, swatch(classColors()[0])});
      break;
    }
  }
  return rows;
}

NetworkMapImage NetworkMapImage::make(const NetworkMap& map) {
  const SignalRasterLayout& layout = map.layout;
  NetworkMapImage made;
  made.worldRect = QRectF(WebMercator::toWorld({layout.northLatitude(), layout.westLongitude()}),
                          WebMercator::toWorld({layout.southLatitude(), layout.eastLongitude()}));
  const auto columns = static_cast<int>(layout.columnCount);
  const auto rows = static_cast<int>(layout.rowCount);
  for (QImage* image : {&made.bestServer, &made.overlap, &made.margin}) {
    *image = QImage(columns, rows, QImage::Format_ARGB32_Premultiplied);
    // Checked before any pixel is touched. A layout without rows or columns also ends here, as a
    // QImage of zero size is null, which keeps the division by rows below from meeting zero.
    if (image->isNull()) {
      return NetworkMapImage{};  // no memory for them: nothing to show
    }
    image->fill(Qt::transparent);
  }
  // Slot 0 stands for no server, so a cell's number indexes the list directly: 1 is the first
  // site. Numbers in map.bestServer must not exceed the count of sites.
  std::vector<QRgb> siteColors{qRgba(0, 0, 0, 0)};
  for (std::size_t index = 0; index < map.sites.size(); ++index) {
    siteColors.push_back(premultiplied(colorOf(SiteColors::colorOf(index))));
  }
  std::array<QRgb, 5> overlapColors{};
  for (int sites = 0; sites <= 4; ++sites) overlapColors[static_cast<std::size_t>(sites)] = premultiplied(overlapColor(sites));

  // Each image row takes the map row under its own centre, as the signal map does.
  const double top = made.worldRect.top();
  const double rowWorldHeight = made.worldRect.height() / rows;
  for (int y = 0; y < rows; ++y) {
    const double latitude = WebMercator::fromWorld({0.0, top + (y + 0.5) * rowWorldHeight}).latitude;
    // Rows count southward from the northern edge: 2.5 cell heights below it is row 2. The clamp
    // keeps rounding at the outer edges from giving row -1 or one past the last.
    const auto mapRow = std::clamp(
        static_cast<std::int64_t>(std::floor((layout.northLatitude() - latitude) / layout.cellHeightDegrees)),
        std::int64_t{0}, layout.rowCount - 1);
    auto* server = reinterpret_cast<QRgb*>(made.bestServer.scanLine(y));
    auto* overlap = reinterpret_cast<QRgb*>(made.overlap.scanLine(y));
    auto* margin = reinterpret_cast<QRgb*>(made.margin.scanLine(y));
    for (int x = 0; x < columns; ++x) {
      const std::size_t cell = map.cellIndex(x, mapRow);
      const auto best = static_cast<std::size_t>(map.bestServer[cell]);
      // Skipped pixels keep the transparent fill in all three layers.
      if (best == 0) continue;
      server[x] = siteColors[best];
      overlap[x] = overlapColors[std::min<std::size_t>(map.overlap[cell], 4)];
      const float lead = map.margin(cell);
      // The no-data marker has to be caught here, or marginColor() would put it in a class like a
      // real margin.
      if (lead != SignalRaster::noDataValue) margin[x] = premultiplied(marginColor(lead, map.unit));
    }
  }
  return made;
}

}  // namespace vantorel
