#pragma once

// Writers of a network's products for other tools: the composed map as a GeoTIFF of
// four bands and as a KMZ of the best server; per site its figures as JSON or CSV;
// every site's wedges as GeoJSON or KML. The command line and the window's export
// share them.
//
// Thread safety: every function is pure apart from writing to the given stream or
// file, and may run on several threads at once.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "core/engine/CoverageResult.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/StationSurroundings.h"
#include "core/network/NetworkInputs.h"
#include "core/network/NetworkMap.h"
#include "core/network/NetworkResult.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {

// The network's output formats; the raw value is the name given on the command line.
enum class NetworkFormat {
  json,
  csv,
  geojson,
  kml,
  geotiff,
  kmz,
};

template <>
struct EnumCases<NetworkFormat> {
  static constexpr std::array all{NetworkFormat::json, NetworkFormat::csv,     NetworkFormat::geojson,
                                  NetworkFormat::kml,  NetworkFormat::geotiff, NetworkFormat::kmz};
};

std::string_view rawValue(NetworkFormat format);
// The usual file name extension, without the dot ("tif" for geotiff).
std::string_view fileExtension(NetworkFormat format);
// geotiff and kmz: files GDAL builds, never text on standard output.
bool isNetworkRasterFormat(NetworkFormat format);
// Whether the format is made from the composed map (json, csv, geotiff, kmz) or
// from every site's result (geojson, kml: the wedges).
bool needsNetworkMap(NetworkFormat format);

// The GeoTIFF's band descriptions, in band order.
namespace NetworkBands {
// "Best level (dBm)"; under line of sight "Best clearance (%)".
std::string bestLevelDescription(SignalUnit unit);
inline constexpr std::string_view bestServerDescription = "Best server";
inline constexpr std::string_view overlapDescription = "Overlap";
// "Margin over next server (dB)"; under line of sight "Margin over next server (%)".
std::string marginDescription(SignalUnit unit);
}  // namespace NetworkBands

// The GeoTIFF's metadata keys (default domain), beside the signal map's UNIT, MODEL,
// DIRECTION, RADIUS_M, BEARINGS, SAMPLES and CELL_SIZE_M: how many sites, and each site's
// name and place under "SITE_<row>_NAME", "SITE_<row>_LATITUDE" and
// "SITE_<row>_LONGITUDE", rows from 1 as the best-server band counts them.
namespace NetworkRasterMetadata {
inline constexpr const char* siteCount = "SITE_COUNT";
std::string siteName(std::size_t row);
std::string siteLatitude(std::size_t row);
std::string siteLongitude(std::size_t row);
}  // namespace NetworkRasterMetadata

// {"model", "unit", "direction", "radiusKm", "bearings", "samples", "cellSizeMeters", "bands":
// [...as the coverage JSON writes them], "longleyRice" (that model only), "sites":
// [{"row", "name", "latitude", "longitude", "siteParameters", "feedlineLossDb" (its
// parameters' feedLineLossDb, kept under the key the format always had),
// "antennaPattern": {"name", "azimuthDegrees"} (a directional antenna only),
// "areaKm2ByBand": {band id: km²}, "bestServerAreaKm2"}]}; pretty-printed, keys
// sorted, every number in its shortest exact form. `sites` and map.sites in the same
// order.
void writeNetworkJSON(std::ostream& out, std::span<const SiteRunInputs> sites, const NetworkMap& map,
                      const NetworkRunSettings& settings);

// "row,name,latitude,longitude,bestServerAreaKm2,areaKm2[<band id>]…" (bands in the
// map's order, weakest first), then one line per site.
void writeNetworkCSV(std::ostream& out, std::span<const SiteRunInputs> sites, const NetworkMap& map);

// One GeoJSON FeatureCollection (RFC 7946 has no collection of collections): every
// site's features exactly as `coverage --format geojson` writes them for that site,
// site after site in the network's order, each feature's properties adding "site"
// (its name) and "siteRow" (from 1), its id prefixed with "<row>/", and the site's
// point named after the site. A GIS tool groups or styles them by "site".
void writeNetworkGeoJSON(std::ostream& out, std::span<const SiteRunInputs> sites,
                         std::span<const CoverageResult> results);

// A KML 2.2 document with one Folder per site, named "<row>. <name>", holding what
// `coverage --format kml` writes for that site (its band folders and its point,
// named after the site); the bands' styles once, at the top. The sites' documents
// are taken apart with GDAL's XML parser (GdalModule), so it throws GdalModuleError
// when the GDAL module cannot be loaded.
void writeNetworkKML(std::ostream& out, std::span<const SiteRunInputs> sites,
                     std::span<const CoverageResult> results);

// A GeoTIFF (GTiff) of four Float32 bands: the best level, the best server (the
// site's row, 0 where none reaches), the overlap and the margin over the next server
// (NetworkMap), each with its description (NetworkBands), EPSG:4326, DEFLATE-
// compressed 256 × 256 tiles, NoData −9999 (best level and margin only ever hold
// it), and the metadata above. Throws SignalRasterWriteError or
// std::filesystem::filesystem_error; the destination is replaced atomically.
void writeNetworkGeoTIFF(const std::filesystem::path& path, std::span<const SiteRunInputs> sites,
                         const NetworkMap& map, const NetworkRunSettings& settings);

// A KMZ super-overlay of the best server, each site in its own colour
// (SiteColors), cells that no site reaches transparent; the document's description
// is the legend naming every site by its row and colour, and the direction of the
// link when it is not talk-out. Throws as the GeoTIFF writer does.
void writeNetworkKMZ(const std::filesystem::path& path, std::span<const SiteRunInputs> sites,
                     const NetworkMap& map, LinkDirection direction = LinkDirection::talkOut);

// The text formats (json, csv, geojson, kml) of `result` by the writers above.
// Throws std::invalid_argument for geotiff or kmz, and for a format the result
// holds nothing for (the map, or the sites' results).
void writeNetwork(std::ostream& out, NetworkFormat format, const NetworkResult& result);
// Any format of `result` as the file at `path`, replaced atomically: the rasters
// by their writers, the text formats by writeNetwork(). Throws as those do.
void writeNetworkFile(const std::filesystem::path& path, NetworkFormat format, const NetworkResult& result);

}  // namespace vantorel
