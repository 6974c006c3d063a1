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

// Whole cells beyond the anchor's own that reach `extent` degrees from the anchor's
// centre: the fewest n with (n + 0.5) cells reaching it, negative when the extent
// ends short of the anchor's own cell. A double, so a huge count is compared with
// the limit before it is converted.
double cellsReaching(double extent, double cellExtent) { return std::ceil(extent / cellExtent - 0.5); }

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

// How far circles around `sites` reach from the anchor's cell along one axis, in
// whole cells: `before` north (or west) of it, `after` south (or east). Each offset
// is taken from the anchor first and the circle's half-extent added after, so the
// anchor's own circle comes out exactly as a map of it alone has it.
struct CellReach {
  double before = -std::numeric_limits<double>::infinity();
  double after = -std::numeric_limits<double>::infinity();
  double cells() const { return before + after + 1.0; }
};

CellReach rowReach(std::span<const GeoCoordinate> sites, const GeoCoordinate& anchor, double radiusMeters,
                   double cellHeightDegrees) {
  const double reach = GeoMath::radiansToDegrees(angularRadius(radiusMeters));
  CellReach cells;
  for (const GeoCoordinate& site : sites) {
    cells.before = std::max(cells.before, cellsReaching((site.latitude - anchor.latitude) + reach, cellHeightDegrees));
    cells.after = std::max(cells.after, cellsReaching((anchor.latitude - site.latitude) + reach, cellHeightDegrees));
  }
  return cells;
}

// Precondition: every circle clear of the pole (see longitudeHalfWidthRadians).
CellReach columnReach(std::span<const GeoCoordinate> sites, const GeoCoordinate& anchor, double radiusMeters,
                      double cellWidthDegrees) {
  CellReach cells;
  for (const GeoCoordinate& site : sites) {
    const double halfWidth = GeoMath::radiansToDegrees(longitudeHalfWidthRadians(site, radiusMeters));
    cells.before =
        std::max(cells.before, cellsReaching((anchor.longitude - site.longitude) + halfWidth, cellWidthDegrees));
    cells.after =
        std::max(cells.after, cellsReaching((site.longitude - anchor.longitude) + halfWidth, cellWidthDegrees));
  }
  return cells;
}

bool clearOfThePoles(std::span<const GeoCoordinate> sites, double radiusMeters) {
  const double reach = GeoMath::radiansToDegrees(angularRadius(radiusMeters));
  return std::all_of(sites.begin(), sites.end(),
                     [reach](const GeoCoordinate& site) { return std::abs(site.latitude) + reach < 90.0; });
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

// The same for circles around several sites, the raster anchored on the first: the
// smallest whole metres at which both sides fit. A side of a raster spanning S on
// the ground holds at most S / cell + 2 cells (the rounding out to whole cells on
// either side of the anchor's), so floor(S / (limit − 2)) + 1 always fits; the few
// metres below it are tried in turn.
double smallestFittingCellSizeMeters(std::span<const GeoCoordinate> sites, double radiusMeters) {
  if (sites.size() == 1) {
    return smallestFittingCellSizeMeters(sites.front(), radiusMeters);
  }
  const GeoCoordinate& anchor = sites.front();
  const double reach = GeoMath::radiansToDegrees(angularRadius(radiusMeters));
  const bool polesClear = clearOfThePoles(sites, radiusMeters);
  double south = 90.0, north = -90.0, west = 180.0, east = -180.0;
  for (const GeoCoordinate& site : sites) {
    south = std::min(south, site.latitude - reach);
    north = std::max(north, site.latitude + reach);
    const double halfWidth =
        polesClear ? GeoMath::radiansToDegrees(longitudeHalfWidthRadians(site, radiusMeters)) : reach;
    west = std::min(west, site.longitude - halfWidth);
    east = std::max(east, site.longitude + halfWidth);
  }
  const double metresPerDegree = GeoMath::degreesToRadians(1.0) * GeoMath::earthRadiusMeters;
  const double spanMeters = std::max((north - south) * metresPerDegree,
                                     (east - west) * metresPerDegree *
                                         std::cos(GeoMath::degreesToRadians(anchor.latitude)));
  const auto fits = [&](double cellSizeMeters) {
    const double height = GeoMath::radiansToDegrees(cellSizeMeters / GeoMath::earthRadiusMeters);
    if (rowReach(sites, anchor, radiusMeters, height).cells() > static_cast<double>(maximumCellsPerSide)) {
      return false;
    }
    const double width = height / std::cos(GeoMath::degreesToRadians(anchor.latitude));
    return !polesClear ||
           columnReach(sites, anchor, radiusMeters, width).cells() <= static_cast<double>(maximumCellsPerSide);
  };
  double size = std::max(std::floor(spanMeters / static_cast<double>(maximumCellsPerSide - 2)) + 1.0,
                         minimumCellSizeMeters);
  for (int tried = 0; tried < 8 && size - 1.0 >= minimumCellSizeMeters && fits(size - 1.0); ++tried) {
    size -= 1.0;
  }
  return size;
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

double defaultCellSizeMeters(std::span<const GeoCoordinate> sites, double radiusMeters,
                             std::int64_t samplesPerBearing) {
  VANTOREL_PRECONDITION(!sites.empty(), "a signal map needs a site");
  return std::max(defaultCellSizeMeters(sites.front(), radiusMeters, samplesPerBearing),
                  smallestFittingCellSizeMeters(sites, radiusMeters));
}

SignalRasterLayout plan(const GeoCoordinate& site, double radiusMeters, double cellSizeMeters) {
  return plan(std::span<const GeoCoordinate>(&site, 1), radiusMeters, cellSizeMeters);
}

SignalRasterLayout plan(std::span<const GeoCoordinate> sites, double radiusMeters, double cellSizeMeters) {
  VANTOREL_PRECONDITION(!sites.empty(), "a signal map needs a site");
  VANTOREL_PRECONDITION(std::all_of(sites.begin(), sites.end(), [](const GeoCoordinate& site) {
                          return isValidCoordinate(site);
                        }),
                        "a signal map needs valid sites");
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

  const GeoCoordinate& anchor = sites.front();
  SignalRasterLayout layout;
  layout.site = anchor;
  layout.cellSizeMeters = cellSizeMeters;
  layout.cellHeightDegrees = GeoMath::radiansToDegrees(cellSizeMeters / GeoMath::earthRadiusMeters);
  const CellReach rows = rowReach(sites, anchor, radiusMeters, layout.cellHeightDegrees);
  if (anchor.latitude + (rows.before + 0.5) * layout.cellHeightDegrees > polarLimitLatitudeDegrees ||
      anchor.latitude - (rows.after + 0.5) * layout.cellHeightDegrees < -polarLimitLatitudeDegrees) {
    refuse(Kind::nearPole,
           "The signal map would reach beyond " + NumberText::fixed(polarLimitLatitudeDegrees, 0) +
               "\u00b0 of latitude; so near the pole it cannot be drawn on a latitude-longitude grid.",
           cellSizeMeters);
  }

  layout.cellWidthDegrees = layout.cellHeightDegrees / std::cos(GeoMath::degreesToRadians(anchor.latitude));
  const CellReach columns = columnReach(sites, anchor, radiusMeters, layout.cellWidthDegrees);
  if (anchor.longitude - (columns.before + 0.5) * layout.cellWidthDegrees < -180.0 ||
      anchor.longitude + (columns.after + 0.5) * layout.cellWidthDegrees > 180.0) {
    refuse(Kind::crossesAntimeridian,
           "The signal map would cross the antimeridian (180\u00b0 longitude), which a single "
           "latitude-longitude raster cannot span.",
           cellSizeMeters);
  }

  const double side = std::max(rows.cells(), columns.cells());
  if (side > static_cast<double>(maximumCellsPerSide)) {
    refuse(Kind::tooManyCells,
           "Cells of " + metres(cellSizeMeters) + " would make a signal map " + NumberText::fixed(side, 0) +
               " cells across; at most " + std::to_string(maximumCellsPerSide) +
               " are possible. Choose a cell size of at least " +
               metres(smallestFittingCellSizeMeters(sites, radiusMeters)) + ".",
           cellSizeMeters);
  }

  layout.siteRow = static_cast<std::int64_t>(rows.before);
  layout.siteColumn = static_cast<std::int64_t>(columns.before);
  layout.rowCount = static_cast<std::int64_t>(rows.cells());
  layout.columnCount = static_cast<std::int64_t>(columns.cells());
  return layout;
}

SignalRasterWindow window(const SignalRasterLayout& layout, const GeoCoordinate& site, double radiusMeters) {
  VANTOREL_PRECONDITION(isValidCoordinate(site), "a window needs a valid site");
  VANTOREL_PRECONDITION(std::isfinite(radiusMeters) && radiusMeters > 0.0, "a window needs a positive radius");
  const std::span<const GeoCoordinate> one(&site, 1);
  const CellReach rows = rowReach(one, layout.site, radiusMeters, layout.cellHeightDegrees);
  const CellReach columns = columnReach(one, layout.site, radiusMeters, layout.cellWidthDegrees);
  // Rounded out to whole cells of the layout and kept within it: a site the layout
  // was planned for lies inside it whole.
  const auto clamp = [](double index, std::int64_t count) {
    return static_cast<std::int64_t>(std::clamp(index, 0.0, static_cast<double>(count)));
  };
  const double anchorRow = static_cast<double>(layout.siteRow);
  const double anchorColumn = static_cast<double>(layout.siteColumn);
  SignalRasterWindow window;
  window.firstRow = clamp(anchorRow - rows.before, layout.rowCount);
  window.firstColumn = clamp(anchorColumn - columns.before, layout.columnCount);
  window.rowCount = clamp(anchorRow + rows.after + 1.0, layout.rowCount) - window.firstRow;
  window.columnCount = clamp(anchorColumn + columns.after + 1.0, layout.columnCount) - window.firstColumn;
  window.rowCount = std::max<std::int64_t>(window.rowCount, 0);
  window.columnCount = std::max<std::int64_t>(window.columnCount, 0);
  return window;
}

void resampleWindow(const SignalGrid& grid, const SignalRasterLayout& layout, const SignalRasterWindow& window,
                    std::span<float> values) {
  VANTOREL_PRECONDITION(values.size() == static_cast<std::size_t>(window.columnCount * window.rowCount),
                        "the values must hold the window's cells");
  std::fill(values.begin(), values.end(), SignalRaster::noDataValue);
  if (grid.bearingCount() == 0) {
    return;
  }
  const Interpolator interpolator{grid,
                                  grid.radiusMeters(),
                                  grid.sampleSpacingMeters(),
                                  grid.bearingStepDegrees(),
                                  grid.bearingCount(),
                                  grid.samplesPerBearing() - 1};
  // Rows are independent, and each cell is computed the same way on any thread.
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, window.rowCount), [&](const auto& rows) {
    for (std::int64_t row = rows.begin(); row != rows.end(); ++row) {
      float* out = values.data() + row * window.columnCount;
      for (std::int64_t column = 0; column < window.columnCount; ++column) {
        const double value =
            interpolator.valueAt(layout.cellCenter(window.firstColumn + column, window.firstRow + row));
        if (std::isnan(value)) continue;
        float stored = static_cast<float>(value);
        if (stored == SignalRaster::noDataValue) {
          stored = std::nextafter(stored, -std::numeric_limits<float>::infinity());
        }
        out[column] = stored;
      }
    }
  });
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
  raster.values.resize(static_cast<std::size_t>(layout.columnCount * layout.rowCount));
  resampleWindow(grid, layout, SignalRasterWindow{0, 0, layout.columnCount, layout.rowCount}, raster.values);
  return raster;
}

}  // namespace vantorel::SignalResampler
