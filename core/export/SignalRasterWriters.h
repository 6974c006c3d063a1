#pragma once

// Writers of the signal map for GIS tools and Google Earth, through GDAL: a GeoTIFF
// of the scores and a KMZ of the same raster in the map's colours. Both replace the
// destination atomically: the file is either its old self or the complete new one.
//
// Thread safety: the writers may run on several threads at once; each works on
// datasets of its own.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/SiteParameters.h"
#include "core/network/NetworkMap.h"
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
inline constexpr const char* frequencyMHz = "FREQUENCY_MHZ";
inline constexpr const char* siteLatitude = "SITE_LATITUDE";   // degrees
inline constexpr const char* siteLongitude = "SITE_LONGITUDE"; // degrees
inline constexpr const char* radiusMeters = "RADIUS_M";
inline constexpr const char* bearings = "BEARINGS";
inline constexpr const char* samples = "SAMPLES";
inline constexpr const char* cellSizeMeters = "CELL_SIZE_M";
// What the terrain under the run lacked (CoverageResult::terrainNotes, joined by
// spaces); only when there is something.
inline constexpr const char* terrainNotes = "TERRAIN_NOTES";
}  // namespace SignalRasterMetadata

// "<quantityName> (<unit>)", for example "Received level (dBm)".
std::string signalBandDescription(SignalUnit unit);

// A GeoTIFF (GTiff) with one Float32 band: EPSG:4326 in longitude-latitude order,
// the raster's geotransform, DEFLATE-compressed 256 × 256 tiles, NoData −9999, the
// band's description and unit type, and the metadata above (numbers in their
// shortest exact form; the model and frequency from `parameters`, the rest from the
// raster). Throws SignalRasterWriteError or std::filesystem::filesystem_error.
void writeSignalGeoTIFF(const std::filesystem::path& path, const SignalRaster& raster,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes = {});

// One site's values on a network's cells (`layout`) as a GeoTIFF of their own,
// written as writeSignalGeoTIFF writes a map: the raster's window georeferenced
// where it lies on the network's map, so GIS tools show it in place, and the
// metadata of the site (its parameters, the run's bearings and samples, the map's
// cell size). Throws as writeSignalGeoTIFF does. Precondition: the raster holds
// its window's cells.
void writeSiteRasterGeoTIFF(const std::filesystem::path& path, const SignalRasterLayout& layout,
                            const SiteRaster& raster, const SiteParameters& parameters, std::int64_t bearingCount,
                            std::int64_t samplesPerBearing);

// The values of a signal map's GeoTIFF (writeSignalGeoTIFF, writeSiteRasterGeoTIFF)
// that must hold `columnCount` × `rowCount` cells, row-major, exactly as written.
// Throws SignalRasterReadError for a file that does not open as a GeoTIFF, holds
// other than one Float32 band, or another number of cells.
std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                           std::int64_t rowCount);

// A KMZ super-overlay (GDAL's KMLSUPEROVERLAY): each cell of the raster in the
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
