#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/SignalGrid.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// Where the cells of a north-up signal map lie, in EPSG:4326 (degrees of latitude
// and longitude on the WGS 84 datum; the engine's spherical earth gives the
// distances). The site is the centre of cell (siteColumn, siteRow), so the cells'
// centres along the site's column lie exactly on its meridian. A map of one site
// holds as many cells either side of it; a network's map, anchored on its first
// site, reaches further on the sides where the other sites' circles lie.
struct SignalRasterLayout {
  GeoCoordinate site;
  double cellSizeMeters = 0.0;     // a cell's side on the ground at the site's latitude
  double cellWidthDegrees = 0.0;   // of longitude
  double cellHeightDegrees = 0.0;  // of latitude
  std::int64_t columnCount = 0;    // west to east; odd for one site
  std::int64_t rowCount = 0;       // north to south; odd for one site
  std::int64_t siteColumn = 0;     // (columnCount − 1) / 2 for one site
  std::int64_t siteRow = 0;        // (rowCount − 1) / 2 for one site

  // The raster's outer edges, in degrees.
  double westLongitude() const;
  double eastLongitude() const;
  double northLatitude() const;
  double southLatitude() const;

  // The centre of a cell, counted from the site's cell, so the site's row and column
  // reproduce its latitude and longitude exactly. No bounds checks.
  GeoCoordinate cellCenter(std::int64_t column, std::int64_t row) const;
};

// A rectangle of a layout's cells: columns [firstColumn, firstColumn + columnCount)
// and rows [firstRow, firstRow + rowCount); values of it are row-major, row 0 its
// northernmost.
struct SignalRasterWindow {
  std::int64_t firstColumn = 0;
  std::int64_t firstRow = 0;
  std::int64_t columnCount = 0;
  std::int64_t rowCount = 0;

  std::int64_t cellCount() const { return columnCount * rowCount; }
  friend bool operator==(const SignalRasterWindow&, const SignalRasterWindow&) = default;
};

// A signal map resampled from a SignalGrid: one Float32 value per cell, row-major,
// row 0 the northernmost and column 0 the westernmost; noDataValue where there is
// no value. It keeps what it was made from, for the files that describe it.
struct SignalRaster {
  // The value of a cell outside the circle or without a score. A score that would
  // round to this very float is stored as the next float below it instead, so no
  // value is ever mistaken for a hole.
  static constexpr float noDataValue = -9999.0f;

  SignalRasterLayout layout;
  SignalUnit unit = SignalUnit::dBm;
  LinkDirection direction = LinkDirection::talkOut;  // whose levels the values are
  double radiusMeters = 0.0;
  std::int64_t bearingCount = 0;
  std::int64_t samplesPerBearing = 0;
  std::vector<float> values;  // columnCount × rowCount

  // No bounds checks.
  float value(std::int64_t column, std::int64_t row) const {
    return values[static_cast<std::size_t>(row * layout.columnCount + column)];
  }
};

}  // namespace vantorel
