// The network's GeoTIFF and KMZ, through the GDAL module (NetworkWriters.h).

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/PropagationModelType.h"
#include "core/export/NetworkWriters.h"
#include "core/export/SignalRasterWriters.h"
#include "core/export/detail/RasterText.h"
#include "core/gdal/GdalModule.h"
#include "core/network/SiteColors.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

using namespace rastertext;

// The legend of the best-server map: the quantity, the run, and one row per site
// with its colour (opaque here; the map draws it half opaque).
std::string bestServerLegendHtml(std::span<const SiteRunInputs> sites, const NetworkMap& map,
                                 LinkDirection direction) {
  std::string html = "<p><b>Best server</b>";
  if (direction != LinkDirection::talkOut) {
    html += " (" + escapeHtml(displayName(direction)) + ")";
  }
  html += "</p>";
  if (!sites.empty()) {
    const SiteParameters& first = sites.front().parameters;
    html += "<p>" + escapeHtml(displayName(first.propagationModel)) + ", radius " +
            exactNumber(first.maxAnalysisRangeKm) + " km: each place in the colour of the site that serves it best (" +
            escapeHtml(NetworkBands::bestLevelDescription(map.unit)) + " of at least " +
            escapeHtml(exactNumber(map.bands.front().minimumScore) + " " + std::string(rawValue(map.unit))) +
            ").</p>";
  }
  html += "<table>";
  for (std::size_t index = 0; index < sites.size(); ++index) {
    ColorRGBA color = SiteColors::colorOf(index);
    color.a = 1.0;
    html += "<tr><td bgcolor=\"" + hexColor(color) + "\">&#160;&#160;&#160;&#160;</td><td>" +
            std::to_string(index + 1) + "</td><td>" + escapeHtml(sites[index].name) + "</td></tr>";
  }
  html += "<tr><td></td><td></td><td>no site: not shown</td></tr></table>";
  return html;
}

}  // namespace

void writeNetworkGeoTIFF(const std::filesystem::path& path, std::span<const SiteRunInputs> sites,
                         const NetworkMap& map, const NetworkRunSettings& settings) {
  VANTOREL_PRECONDITION(sites.size() == map.sites.size(), "every site of the map needs its inputs");
  namespace key = SignalRasterMetadata;
  const PropagationModelType model =
      sites.empty() ? PropagationModelType::terrainDiffraction : sites.front().parameters.propagationModel;
  GeoTIFFImage image;
  image.layout = map.layout;
  image.noDataValue = SignalRaster::noDataValue;
  image.metadata = {
      {key::unit, std::string(rawValue(map.unit))},
      {key::model, std::string(rawValue(model))},
      {key::direction, std::string(rawValue(settings.direction))},
      {key::radiusMeters, exactNumber(sites.empty() ? 0.0 : sites.front().parameters.maxAnalysisRangeKm * 1000.0)},
      {key::bearings, std::to_string(settings.bearingCount)},
      {key::samples, std::to_string(settings.samplesPerBearing)},
      {key::cellSizeMeters, exactNumber(map.layout.cellSizeMeters)},
      {NetworkRasterMetadata::siteCount, std::to_string(sites.size())},
  };
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const GeoCoordinate& location = sites[index].parameters.location;
    image.metadata.emplace_back(NetworkRasterMetadata::siteName(index + 1), sites[index].name);
    image.metadata.emplace_back(NetworkRasterMetadata::siteLatitude(index + 1), exactNumber(location.latitude));
    image.metadata.emplace_back(NetworkRasterMetadata::siteLongitude(index + 1), exactNumber(location.longitude));
  }
  image.metadata.emplace_back("TIFFTAG_SOFTWARE", "Vantorel");

  const std::string unit(rawValue(map.unit));
  // The map's own best levels, and the other bands worked out per cell into the one
  // scratch buffer, a band at a time.
  const auto converted = [&map](auto valueOf) {
    return [&map, valueOf](std::vector<float>& scratch) {
      scratch.resize(map.bestLevel.size());
      for (std::size_t cell = 0; cell < scratch.size(); ++cell) scratch[cell] = valueOf(cell);
      return std::span<const float>(scratch);
    };
  };
  image.bands.push_back(GeoTIFFBand{[&map](std::vector<float>&) { return std::span<const float>(map.bestLevel); },
                                    NetworkBands::bestLevelDescription(map.unit), unit, {}});
  image.bands.push_back(
      GeoTIFFBand{converted([&map](std::size_t cell) { return static_cast<float>(map.bestServer[cell]); }),
                  std::string(NetworkBands::bestServerDescription), "", {}});
  image.bands.push_back(
      GeoTIFFBand{converted([&map](std::size_t cell) { return static_cast<float>(map.overlap[cell]); }),
                  std::string(NetworkBands::overlapDescription), "", {}});
  image.bands.push_back(GeoTIFFBand{converted([&map](std::size_t cell) { return map.margin(cell); }),
                                    NetworkBands::marginDescription(map.unit),
                                    map.unit == SignalUnit::dBm ? "dB" : unit, {}});
  gdalModule().writeGeoTIFF(path, image, "GeoTIFF");
}

void writeNetworkKMZ(const std::filesystem::path& path, std::span<const SiteRunInputs> sites,
                     const NetworkMap& map, LinkDirection direction) {
  VANTOREL_PRECONDITION(sites.size() == map.sites.size(), "every site of the map needs its inputs");
  std::vector<Rgba8> colors;
  colors.reserve(sites.size() + 1);
  colors.push_back(Rgba8{});  // 0: no site reaches
  for (std::size_t index = 0; index < sites.size(); ++index) colors.push_back(toRgba8(SiteColors::colorOf(index)));
  gdalModule().writeColoredKMZ(
      path, map.layout,
      [&](std::int64_t column, std::int64_t row) {
        return colors[static_cast<std::size_t>(map.bestServer[map.cellIndex(column, row)])];
      },
      "Best server", bestServerLegendHtml(sites, map, direction), "");
}

}  // namespace vantorel
