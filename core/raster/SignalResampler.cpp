#include "core/raster/SignalResampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"
#include "core/units/NumberText.h"

namespace vantorel::SignalResampler {

namespace {

// Half the raster's extent in cells, whole cells beyond the site's own: the fewest
// n with (n + 0.5) cells reaching `halfExtent`. A double, so a huge count is
// compared with the limit before it is converted.
double halfCellCount(double halfExtent, double cellExtent) {
  return std::max(0.0, std::ceil(halfExtent / cellExtent - 0.5));
}

// The largest half count that keeps a side, 2n + 1 cells, within the limit.
constexpr double maximumHalfCellCount = static_cast<double>((maximumCellsPerSide - 1) / 2);

// The circle's angular radius in radians, and its half-width in longitude at the
// site in radians: asin(sin δ / cos φ), the widest longitude a small circle of the
// sphere spans. Defined only while the circle stays clear of the pole (δ < 90° − |φ|),
// which the polar refusal ensures before it is asked for.
double angularRadius(double radiusMeters) { return radiusMeters / GeoMath::earthRadiusMeters; }

double longitudeHalfWidthRadians(const GeoCoordinate& site, double radiusMeters) {
  return std::asin(std::sin(angularRadius(radiusMeters)) / std::cos(GeoMath::degreesToRadians(site.latitude)));
}

// The cell side in metres above which every side of the raster fits the limit:
// whole metres, strictly above the bound so that rounding in plan() cannot tip a
// side over. The east-west half-width on the ground at the site is at least the
// radius (the circle's meridians converge away from it).
double smallestFittingCellSizeMeters(const GeoCoordinate& site, double radiusMeters) {
  double halfExtentMeters = radiusMeters;
  const double reach = GeoMath::radiansToDegrees(angularRadius(radiusMeters));
  if (std::abs(site.latitude) + reach < 90.0) {
    const double cosLatitude = std::cos(GeoMath::degreesToRadians(site.latitude));
    halfExtentMeters =
        std::max(halfExtentMeters, longitudeHalfWidthRadians(site, radiusMeters) * cosLatitude * GeoMath::earthRadiusMeters);
  }
  return std::floor(halfExtentMeters / (maximumHalfCellCount + 0.5)) + 1.0;
}

// Whole metres without a fraction, others to a tenth.
std::string metres(double value) { return NumberText::fixed(value, value == std::floor(value) ? 0 : 1) + " m"; }

[[noreturn]] void refuse(SignalRasterError::Kind kind, std::string message, double cellSizeMeters) {
  throw SignalRasterError(kind, std::move(message), cellSizeMeters);
}

// The bilinear value at a cell centre, or NaN. Hot: no checks beyond the ones the
// interpolation needs.
struct Interpolator {
  const SignalGrid& grid;
  double radiusMeters;
  double spacingMeters;
  double bearingStepDegrees;
  std::int64_t bearingCount;
  std::int64_t lastSample;

  double valueAt(const GeoCoordinate& point) const {
    const GeoCoordinate& site = grid.site();
    const double distance = GeoMath::distanceMeters(site, point);
    if (!(distance <= radiusMeters)) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    const double alongSamples = distance / spacingMeters;
    // On the circle itself the cell takes the last sample in full, from the last
    // interval rather than one past the end.
    const auto k0 = std::min(static_cast<std::int64_t>(alongSamples), lastSample - 1);
    const double t = alongSamples - static_cast<double>(k0);

    const double aroundBearings = GeoMath::initialBearingDegrees(site, point) / bearingStepDegrees;
    auto b0 = static_cast<std::int64_t>(aroundBearings);
    const double w = aroundBearings - static_cast<double>(b0);
    // A bearing just below 360° can divide out to exactly bearingCount.
    if (b0 >= bearingCount) b0 -= bearingCount;
    const std::int64_t b1 = b0 + 1 == bearingCount ? 0 : b0 + 1;

    const double near0 = grid.score(b0, k0);
    const double far0 = grid.score(b0, k0 + 1);
    const double near1 = grid.score(b1, k0);
    const double far1 = grid.score(b1, k0 + 1);
    // A NaN sample makes the whole sum NaN, even with a weight of 0: the map shows a
    // value only where all four samples around it have one.
    return (1.0 - w) * ((1.0 - t) * near0 + t * far0) + w * ((1.0 - t) * near1 + t * far1);
  }
};

}  // namespace

double defaultCellSizeMeters(const SignalGrid& grid) {
  return std::max({grid.sampleSpacingMeters(), minimumCellSizeMeters,
                   smallestFittingCellSizeMeters(grid.site(), grid.radiusMeters())});
}

double defaultCellSizeMeters(const GeoCoordinate& site, double radiusMeters, std::int64_t samplesPerBearing) {
  // The grid's own spacing and rules, without its scores.
  return defaultCellSizeMeters(SignalGrid(site, radiusMeters, 0, samplesPerBearing, SignalUnit::dBm));
}

SignalRasterLayout plan(const GeoCoordinate& site, double radiusMeters, double cellSizeMeters) {
  VANTOREL_PRECONDITION(isValidCoordinate(site), "a signal map needs a valid site");
  VANTOREL_PRECONDITION(std::isfinite(radiusMeters) && radiusMeters > 0.0, "a signal map needs a positive radius");
  using Kind = SignalRasterError::Kind;

  if (!(cellSizeMeters >= minimumCellSizeMeters)) {
    refuse(Kind::cellSizeTooSmall, "The cell size must be at least " + metres(minimumCellSizeMeters) + ".",
           cellSizeMeters);
  }
  if (cellSizeMeters > radiusMeters) {
    refuse(Kind::cellSizeAboveRadius,
           "The cell size must not exceed the analysis radius (" + metres(radiusMeters) + ").", cellSizeMeters);
  }

  SignalRasterLayout layout;
  layout.site = site;
  layout.cellSizeMeters = cellSizeMeters;
  layout.cellHeightDegrees = GeoMath::radiansToDegrees(cellSizeMeters / GeoMath::earthRadiusMeters);
  const double halfRows = halfCellCount(GeoMath::radiansToDegrees(angularRadius(radiusMeters)), layout.cellHeightDegrees);
  const double reachDegrees = (halfRows + 0.5) * layout.cellHeightDegrees;
  if (site.latitude + reachDegrees > polarLimitLatitudeDegrees ||
      site.latitude - reachDegrees < -polarLimitLatitudeDegrees) {
    refuse(Kind::nearPole,
           "The signal map would reach beyond " + NumberText::fixed(polarLimitLatitudeDegrees, 0) +
               "\u00b0 of latitude; so near the pole it cannot be drawn on a latitude-longitude grid.",
           cellSizeMeters);
  }

  layout.cellWidthDegrees = layout.cellHeightDegrees / std::cos(GeoMath::degreesToRadians(site.latitude));
  const double halfColumns = halfCellCount(GeoMath::radiansToDegrees(longitudeHalfWidthRadians(site, radiusMeters)),
                                           layout.cellWidthDegrees);
  const double spanDegrees = (halfColumns + 0.5) * layout.cellWidthDegrees;
  if (site.longitude - spanDegrees < -180.0 || site.longitude + spanDegrees > 180.0) {
    refuse(Kind::crossesAntimeridian,
           "The signal map would cross the antimeridian (180\u00b0 longitude), which a single "
           "latitude-longitude raster cannot span.",
           cellSizeMeters);
  }

  if (halfRows > maximumHalfCellCount || halfColumns > maximumHalfCellCount) {
    const double side = 2.0 * std::max(halfRows, halfColumns) + 1.0;
    refuse(Kind::tooManyCells,
           "Cells of " + metres(cellSizeMeters) + " would make a signal map " + NumberText::fixed(side, 0) +
               " cells across; at most " + std::to_string(maximumCellsPerSide) +
               " are possible. Choose a cell size of at least " +
               metres(smallestFittingCellSizeMeters(site, radiusMeters)) + ".",
           cellSizeMeters);
  }

  layout.siteRow = static_cast<std::int64_t>(halfRows);
  layout.siteColumn = static_cast<std::int64_t>(halfColumns);
  layout.rowCount = 2 * layout.siteRow + 1;
  layout.columnCount = 2 * layout.siteColumn + 1;
  return layout;
}

SignalRaster resample(const SignalGrid& grid, std::optional<double> cellSizeMeters) {
  SignalRaster raster;
  raster.layout = plan(grid.site(), grid.radiusMeters(), cellSizeMeters.value_or(defaultCellSizeMeters(grid)));
  raster.unit = grid.unit();
  raster.direction = grid.direction();
  raster.radiusMeters = grid.radiusMeters();
  raster.bearingCount = grid.bearingCount();
  raster.samplesPerBearing = grid.samplesPerBearing();
  const SignalRasterLayout& layout = raster.layout;
  raster.values.assign(static_cast<std::size_t>(layout.columnCount * layout.rowCount), SignalRaster::noDataValue);
  if (grid.bearingCount() == 0) {
    return raster;
  }

  const Interpolator interpolator{grid,
                                  grid.radiusMeters(),
                                  grid.sampleSpacingMeters(),
                                  grid.bearingStepDegrees(),
                                  grid.bearingCount(),
                                  grid.samplesPerBearing() - 1};
  // Rows are independent, and each cell is computed the same way on any thread.
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, layout.rowCount), [&](const auto& rows) {
    for (std::int64_t row = rows.begin(); row != rows.end(); ++row) {
      float* out = raster.values.data() + row * layout.columnCount;
      for (std::int64_t column = 0; column < layout.columnCount; ++column) {
        const double value = interpolator.valueAt(layout.cellCenter(column, row));
        if (std::isnan(value)) continue;
        float stored = static_cast<float>(value);
        if (stored == SignalRaster::noDataValue) {
          stored = std::nextafter(stored, -std::numeric_limits<float>::infinity());
        }
        out[column] = stored;
      }
    }
  });
  return raster;
}

}  // namespace vantorel::SignalResampler
