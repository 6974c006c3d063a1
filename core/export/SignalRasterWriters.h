#pragma once

// Writers of the signal map for GIS tools and Google Earth, through GDAL: a GeoTIFF
// of the scores and a KMZ of the same raster in the map's colours. Both replace the
// destination atomically: the file is either its old self or the complete new one.
//
// Thread safety: the writers may run on several threads at once; each works on
// datasets of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/SiteParameters.h"
#include "core/network/NetworkMap.h"
#include "core/engine/StationSurroundings.h"
#include "core/raster/SignalRaster.h"
#include "core/sectors/SectorPolygonBuilder.h"

namespace vantorel {

// GDAL could not build a file (an internal failure, not the destination's: those
// are std::filesystem::filesystem_error). what() is "Could not write the <format>
// file: " and GDAL's own message.
class SignalRasterWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A signal map's GeoTIFF that does not read back: what() is "Couldn't read FILE: "
// and the reason.
class SignalRasterReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The dataset's metadata keys (default domain) and the band's description,
// "<quantityName> (<unit>)", as the GeoTIFF carries them.
namespace SignalRasterMetadata {
inline constexpr const char* unit = "UNIT";                    // "dBm" or "%"
inline constexpr const char* model = "MODEL";                  // the model's raw value
inline constexpr const char* clutter = "CLUTTER";              // describe(note), only when clutter was applied
inline constexpr const char* frequencyMHz = "FREQUENCY_MHZ";
inline constexpr const char* siteLatitude = "SITE_LATITUDE";   // degrees
inline constexpr const char* siteLongitude = "SITE_LONGITUDE"; // degrees
inline constexpr const char* radiusMeters = "RADIUS_M";
inline constexpr const char* bearings = "BEARINGS";
inline constexpr const char* samples = "SAMPLES";
inline constexpr const char* cellSizeMeters = "CELL_SIZE_M";
inline constexpr const char* feedLineLossDb = "FEEDLINE_LOSS_DB";
inline constexpr const char* station = "STATION";               // "handheld", … or "custom"
inline constexpr const char* stationPowerWatts = "STATION_POWER_W";
inline constexpr const char* stationGainDbi = "STATION_GAIN_DBI";
inline constexpr const char* stationHeightMeters = "STATION_HEIGHT_M";
// Of each band: "out", "in" or "both".
inline constexpr const char* direction = "DIRECTION";
// What the terrain under the run lacked (CoverageResult::terrainNotes, joined by
// spaces); only when there is something.
inline constexpr const char* terrainNotes = "TERRAIN_NOTES";
}  // namespace SignalRasterMetadata

// "<quantityName> (<unit>)" of one direction of the link, for example "Talk-out
// level (dBm)", "Both ways level (dBm)" or "Talk-in Fresnel clearance (%)".
std::string signalBandDescription(SignalUnit unit, LinkDirection direction);

// The signal maps of every direction `result` computed, talk-out, talk-in and both
// ways in that order (its own direction alone when it kept no others), each
// resampled with cells of `cellSizeMeters` (SignalResampler::resample; none: the
// run's spacing). Empty when the result kept no scores. Throws SignalRasterError as
// the resampler does.
std::vector<SignalRaster> signalRastersOf(const CoverageResult& result,
                                          std::optional<double> cellSizeMeters = std::nullopt);

// A GeoTIFF (GTiff) with one Float32 band per raster, in the order given, each
// described by its direction and unit ("Talk-out level (dBm)", with its direction
// in the band's metadata too): EPSG:4326 in longitude-latitude order, the rasters'
// geotransform, DEFLATE-compressed 256 × 256 tiles, NoData −9999, and the metadata
// above (numbers in their shortest exact form; the model, frequency, feed line and
// station from `parameters`, the terrain notes when there are any, the rest from the
// rasters). Throws
// SignalRasterWriteError or std::filesystem::filesystem_error. Precondition: at
// least one raster, all of the same layout.
void writeSignalGeoTIFF(const std::filesystem::path& path, std::span<const SignalRaster> rasters,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes = {},
                        const std::optional<StationSurroundingsNote>& clutter = std::nullopt);
// The same with one band.
void writeSignalGeoTIFF(const std::filesystem::path& path, const SignalRaster& raster,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes = {},
                        const std::optional<StationSurroundingsNote>& clutter = std::nullopt);

// One site's values on a network's cells (`layout`) as a GeoTIFF of their own,
// written as writeSignalGeoTIFF writes a map: the raster's window georeferenced
// where it lies on the network's map, so GIS tools show it in place, and the
// metadata of the site (its parameters and place, the direction, the run's bearings
// and samples, the map's cell size, the clutter when it was charged). Throws as
// writeSignalGeoTIFF does. Precondition: the raster holds its window's cells.
void writeSiteRasterGeoTIFF(const std::filesystem::path& path, const SignalRasterLayout& layout,
                            const SiteRaster& raster, const SiteParameters& parameters, LinkDirection direction,
                            std::int64_t bearingCount, std::int64_t samplesPerBearing,
                            const std::optional<StationSurroundingsNote>& clutter = std::nullopt);

// The values of a signal map's GeoTIFF (writeSignalGeoTIFF, writeSiteRasterGeoTIFF)
// that must hold `columnCount` × `rowCount` cells, row-major, exactly as written.
// Throws SignalRasterReadError for a file that does not open as a GeoTIFF, holds
// other than one Float32 band, or another number of cells.
std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                           std::int64_t rowCount);

// A KMZ super-overlay (GDAL's KMLSUPEROVERLAY) of one direction's raster, named by
// it ("Signal map: Talk-in level (dBm)"): each cell of the raster in the
// colour of the band it lies in (BandRaster: the strongest band its score meets, at
// the band's own opacity), NoData and scores below the weakest band transparent, as
// a pyramid of RGBA PNG tiles, each a GroundOverlay with its LatLonBox; over it, in a
// Folder "Farthest reach", each band's `reach` outlines as lines in its colour. The
// driver takes no screen overlay, so the legend (the bands with their thresholds and
// the unit, and `terrainNotes` when there are any) is the document's description,
// which Google Earth shows as HTML.
// Throws SignalRasterWriteError or std::filesystem::filesystem_error.
void writeSignalKMZ(const std::filesystem::path& path, const SignalRaster& raster, const SiteParameters& parameters,
                    std::span<const CoverageBand> bands,
                    std::span<const SectorPolygonBuilder::ReachOutline> reach = {},
                    std::span<const std::string> terrainNotes = {});

}  // namespace vantorel
