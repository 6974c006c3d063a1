#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/engine/SignalGrid.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/raster/SignalRaster.h"
#include "core/raster/SignalRasterError.h"

// Turns a run's polar score grid into a north-up raster in EPSG:4326 that covers the
// circle: the signal map that the GeoTIFF and KMZ files carry and the window paints.
//
// Thread safety: every function is pure; resample() spreads its rows over the
// worker pool and gives the same values whatever the number of threads.
namespace vantorel::SignalResampler {

// A finer cell than this says nothing the terrain (SRTM, 30 m at best) does not.
inline constexpr double minimumCellSizeMeters = 1.0;

// 10000 × 10000 cells are 400 MB of Float32; more would not fit in memory beside
// the coloured copy a KMZ needs.
inline constexpr std::int64_t maximumCellsPerSide = 10000;

// A raster reaching beyond this latitude is refused. Its rows of cells, square on
// the ground at the site, narrow quickly towards the pole (a degree of longitude at
// 85° is under a tenth of one at the equator) and meet at it, and the window's Web
// Mercator map ends at 85.05°, so such a map could be neither drawn nor shown.
inline constexpr double polarLimitLatitudeDegrees = 85.0;

// The cell size a map of `grid` gets unless one is asked for: the run's sample
// spacing, so a cell is about as fine as the data behind it, but no finer than
// minimumCellSizeMeters nor than fits maximumCellsPerSide across the circle.
double defaultCellSizeMeters(const SignalGrid& grid);
// The same for a run not yet made: around `site`, of `radiusMeters`, with
// `samplesPerBearing` samples on each bearing. Lets a caller plan() before the run.
double defaultCellSizeMeters(const GeoCoordinate& site, double radiusMeters, std::int64_t samplesPerBearing);
// The same for a map of circles around several `sites` anchored on the first: the
// first site's, or the smallest whole metres at which the map of them all fits
// maximumCellsPerSide when that is coarser. For one site the same as above.
// Precondition: `sites` not empty.
double defaultCellSizeMeters(std::span<const GeoCoordinate> sites, double radiusMeters,
                             std::int64_t samplesPerBearing);

// Where the cells of a map around `site` of radius `radiusMeters` with square cells
// of `cellSizeMeters` lie. The cell size is converted to degrees of latitude on the
// engine's spherical earth and to degrees of longitude at the site's latitude
// (divided by its cosine), so cells are square on the ground at the site; the
// raster holds an odd number of cells each way, centred on the site, just enough
// that its outer edges enclose the circle.
//
// Throws SignalRasterError when the map cannot be made, checked in this order:
// - cellSizeTooSmall: cellSizeMeters below minimumCellSizeMeters (or NaN);
// - cellSizeAboveRadius: cellSizeMeters above radiusMeters;
// - nearPole: the raster's north edge lies north of +polarLimitLatitudeDegrees or its
//   south edge south of −polarLimitLatitudeDegrees;
// - crossesAntimeridian: the raster's west edge lies west of −180° or its east
//   edge east of +180° (a site on the antimeridian itself always does);
// - tooManyCells: more than maximumCellsPerSide columns or rows.
// The edges are those of the raster itself, that is the circle rounded out to whole
// cells. A caller may plan before a run to refuse early with the same words.
// Preconditions: `site` is a valid coordinate, radiusMeters finite and > 0.
SignalRasterLayout plan(const GeoCoordinate& site, double radiusMeters, double cellSizeMeters);

// The map of a network: circles of `radiusMeters` around every one of `sites`,
// anchored on the first exactly as a map of it alone is (its cell size in degrees,
// its cell centred on it, every other cell counted from it), reaching out in whole
// cells just far enough on each side that its edges enclose every circle. With one
// site, the layout above. Refused as above, the edges being the whole map's; the
// suggested cell size of tooManyCells is the smallest that fits them all.
// Preconditions: `sites` not empty, every one a valid coordinate; radiusMeters
// finite and > 0.
SignalRasterLayout plan(std::span<const GeoCoordinate> sites, double radiusMeters, double cellSizeMeters);

// The cells of `layout` whose edges enclose the circle of `radiusMeters` around
// `site` (every cell whose centre can lie within it), rounded out to whole cells as
// plan() rounds and kept within the layout. For the layout of the site alone, the
// whole layout. Preconditions: as for plan().
SignalRasterWindow window(const SignalRasterLayout& layout, const GeoCoordinate& site, double radiusMeters);

// The map of `grid` with cells of `cellSizeMeters` (defaultCellSizeMeters when none):
// each cell whose centre lies within the radius of the site (distanceMeters) gets
// the score interpolated bilinearly in (bearing, distance) between the four
// samples around the centre's initial bearing from the site and its distance,
// bearings wrapping from the last one back to 0°. A cell is NoData when its centre
// lies beyond the radius, when any of the four samples is NaN (so every cell within
// one sample spacing of the site, whose sample 0 is NaN) or when the grid has no
// bearings. Throws SignalRasterError as plan() does. Precondition: as for plan().
SignalRaster resample(const SignalGrid& grid, std::optional<double> cellSizeMeters = std::nullopt);

// The same values on the cells of `window` of any `layout` (another site's lattice,
// a network's): each cell as resample() takes it, from the centre the layout gives
// it, into `values`, row-major, NoData where resample() leaves it. resample() is
// this on its own plan's whole layout, so a network's map of one site is cell for
// cell that site's map. Precondition: values.size() is the window's cell count.
void resampleWindow(const SignalGrid& grid, const SignalRasterLayout& layout, const SignalRasterWindow& window,
                    std::span<float> values);

}  // namespace vantorel::SignalResampler
