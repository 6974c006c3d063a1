#include "render/map/SignalMapImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/geodesy/GeoMath.h"
#include "core/raster/BandRaster.h"
#include "core/raster/SignalColorRamp.h"
#include "core/raster/SignalResampler.h"
#include "render/map/MapProjection.h"

namespace vantorel {

namespace {
// Below this many pixels across, cells are drawn several pixels each.
constexpr int minimumSidePixels = 512;
}  // namespace

SignalMapImage SignalMapImage::make(const SignalGrid& grid, std::span<const CoverageBand> bands,
                                    std::optional<double> cellSizeMeters) {
  const SignalRaster raster = SignalResampler::resample(grid, cellSizeMeters);
  const SignalRasterLayout& layout = raster.layout;
  const SignalColorRamp ramp(bands);
  const std::vector<CoverageBand> bandsAscending = bandsByStrength(bands);
  std::vector<QRgb> bandColours{qRgba(0, 0, 0, 0)};
  for (const CoverageBand& band : bandsAscending) {
    const Rgba8 colour = toRgba8(band.colorRGBA);
    bandColours.push_back(qPremultiply(qRgba(colour.r, colour.g, colour.b, colour.a)));
  }

  SignalMapImage map;
  map.unit = raster.unit;
  map.worldRect = QRectF(WebMercator::toWorld({layout.northLatitude(), layout.westLongitude()}),
                         WebMercator::toWorld({layout.southLatitude(), layout.eastLongitude()}));
  // A coarse raster (a run of few samples) is drawn several pixels to a cell, each
  // pixel beyond the radius left clear, so that the circle's edge is where it lies
  // rather than out at the corners of whole cells.
  const auto cellColumns = static_cast<int>(layout.columnCount);
  const int pixelsPerCell = std::clamp((minimumSidePixels + cellColumns - 1) / cellColumns, 1, 8);
  const int columns = cellColumns * pixelsPerCell;
  const int rows = static_cast<int>(layout.rowCount) * pixelsPerCell;
  map.image = QImage(columns, rows, QImage::Format_ARGB32_Premultiplied);
  map.image.fill(Qt::transparent);
  map.bandImage = QImage(columns, rows, QImage::Format_ARGB32_Premultiplied);
  map.bandImage.fill(Qt::transparent);
  if (map.image.isNull() || map.bandImage.isNull()) {
    map.image = QImage();
    map.bandImage = QImage();
    return map;  // no memory for them: nothing to show, as for an empty grid
  }

  // Longitude is linear in world x, so columns map evenly onto cells; latitude is not
  // linear in world y, so each image row takes the raster row under its own centre (a
  // row of the raster spans slightly more image rows towards the pole).
  const double top = map.worldRect.top();
  const double rowWorldHeight = map.worldRect.height() / rows;
  const double pixelWidthDegrees = layout.cellWidthDegrees / pixelsPerCell;
  for (int y = 0; y < rows; ++y) {
    const double latitude = WebMercator::fromWorld({0.0, top + (y + 0.5) * rowWorldHeight}).latitude;
    const auto rasterRow = std::clamp(
        static_cast<std::int64_t>(std::floor((layout.northLatitude() - latitude) / layout.cellHeightDegrees)),
        std::int64_t{0}, layout.rowCount - 1);
    auto* line = reinterpret_cast<QRgb*>(map.image.scanLine(y));
    auto* bandLine = reinterpret_cast<QRgb*>(map.bandImage.scanLine(y));
    for (int x = 0; x < columns; ++x) {
      const float value = raster.value(x / pixelsPerCell, rasterRow);
      if (value == SignalRaster::noDataValue) {
        continue;
      }
      if (pixelsPerCell > 1 &&
          GeoMath::distanceMeters(grid.site(), {latitude, layout.westLongitude() + (x + 0.5) * pixelWidthDegrees}) >
              grid.radiusMeters()) {
        continue;
      }
      const Rgba8 colour = toRgba8(ramp.colorAt(value));
      if (colour.a != 0) {
        line[x] = qPremultiply(qRgba(colour.r, colour.g, colour.b, colour.a));
      }
      bandLine[x] = bandColours[bandIndexOf(value, bandsAscending)];
    }
  }
  return map;
}

}  // namespace vantorel
