// The network's GeoTIFF and KMZ, through GDAL (NetworkWriters.h).

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>

#include "core/engine/PropagationModelType.h"
#include "core/export/NetworkWriters.h"
#include "core/export/SignalRasterWriters.h"
#include "core/export/detail/GdalFiles.h"
#include "core/network/SiteColors.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

using namespace gdalfiles;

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
  static constexpr std::string_view format = "GeoTIFF";
  registerDrivers();
  const GdalErrorCapture errors;
  const MemoryFolder folder;
  const std::string file = folder.file("network.tif");
  const SignalRasterLayout& layout = map.layout;
  const auto columns = static_cast<int>(layout.columnCount);
  const auto rows = static_cast<int>(layout.rowCount);
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (driver == nullptr) errors.fail(format, "GDAL has no GTiff driver");
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "256");
    options.SetNameValue("BLOCKYSIZE", "256");
    options.SetNameValue("COMPRESS", "DEFLATE");
    // Tiles compressed on every core, for this dataset only: each tile is compressed
    // on its own either way, so the file's bytes are the same. (GDAL_NUM_THREADS,
    // the global setting, would reach the KMZ writer's PNG tiles too.)
    options.SetNameValue("NUM_THREADS", "ALL_CPUS");
    // Band after band, so a tile of one band is written whole before the next.
    options.SetNameValue("INTERLEAVE", "BAND");
    const DatasetPtr dataset(driver->Create(file.c_str(), columns, rows, 4, GDT_Float32, options.List()));
    if (!dataset) errors.fail(format, "GDAL could not create the dataset");
    georeference(*dataset, layout.westLongitude(), layout.northLatitude(), layout, format, errors);

    namespace key = SignalRasterMetadata;
    const PropagationModelType model =
        sites.empty() ? PropagationModelType::terrainDiffraction : sites.front().parameters.propagationModel;
    const std::array<std::pair<const char*, std::string>, 8> metadata{{
        {key::unit, std::string(rawValue(map.unit))},
        {key::model, std::string(rawValue(model))},
        {key::direction, std::string(rawValue(settings.direction))},
        {key::radiusMeters, exactNumber(sites.empty() ? 0.0 : sites.front().parameters.maxAnalysisRangeKm * 1000.0)},
        {key::bearings, std::to_string(settings.bearingCount)},
        {key::samples, std::to_string(settings.samplesPerBearing)},
        {key::cellSizeMeters, exactNumber(layout.cellSizeMeters)},
        {NetworkRasterMetadata::siteCount, std::to_string(sites.size())},
    }};
    for (const auto& [name, value] : metadata) dataset->SetMetadataItem(name, value.c_str());
    for (std::size_t index = 0; index < sites.size(); ++index) {
      const GeoCoordinate& location = sites[index].parameters.location;
      dataset->SetMetadataItem(NetworkRasterMetadata::siteName(index + 1).c_str(), sites[index].name.c_str());
      dataset->SetMetadataItem(NetworkRasterMetadata::siteLatitude(index + 1).c_str(),
                               exactNumber(location.latitude).c_str());
      dataset->SetMetadataItem(NetworkRasterMetadata::siteLongitude(index + 1).c_str(),
                               exactNumber(location.longitude).c_str());
    }
    dataset->SetMetadataItem("TIFFTAG_SOFTWARE", "Vantorel");

    const std::string unit(rawValue(map.unit));
    const std::array<std::string, 4> descriptions{
        NetworkBands::bestLevelDescription(map.unit), std::string(NetworkBands::bestServerDescription),
        std::string(NetworkBands::overlapDescription), NetworkBands::marginDescription(map.unit)};
    const std::array<std::string, 4> units{unit, "", "", map.unit == SignalUnit::dBm ? "dB" : unit};
    // One band's values at a time: the map's own, or the margin worked out per cell.
    std::vector<float> values(map.bestLevel.size());
    for (int b = 0; b < 4; ++b) {
      switch (b) {
        case 0: values = map.bestLevel; break;
        case 1:
          for (std::size_t cell = 0; cell < values.size(); ++cell) values[cell] = static_cast<float>(map.bestServer[cell]);
          break;
        case 2:
          for (std::size_t cell = 0; cell < values.size(); ++cell) values[cell] = static_cast<float>(map.overlap[cell]);
          break;
        default:
          for (std::size_t cell = 0; cell < values.size(); ++cell) values[cell] = map.margin(cell);
      }
      GDALRasterBand* band = dataset->GetRasterBand(b + 1);
      band->SetDescription(descriptions[static_cast<std::size_t>(b)].c_str());
      band->SetUnitType(units[static_cast<std::size_t>(b)].c_str());
      if (band->SetNoDataValue(SignalRaster::noDataValue) != CE_None) {
        errors.fail(format, "the NoData value could not be set");
      }
      if (band->RasterIO(GF_Write, 0, 0, columns, rows, values.data(), columns, rows, GDT_Float32, 0, 0, nullptr) !=
          CE_None) {
        errors.fail(format, "the values could not be written");
      }
    }
  }
  // Closing writes the last tiles and can fail too; the capture holds why.
  if (errors.failed()) errors.fail(format, "GDAL could not close the dataset");
  copyToDestination(file, path, format, errors);
}

void writeNetworkKMZ(const std::filesystem::path& path, std::span<const SiteRunInputs> sites,
                     const NetworkMap& map, LinkDirection direction) {
  VANTOREL_PRECONDITION(sites.size() == map.sites.size(), "every site of the map needs its inputs");
  std::vector<Rgba8> colors;
  colors.reserve(sites.size() + 1);
  colors.push_back(Rgba8{});  // 0: no site reaches
  for (std::size_t index = 0; index < sites.size(); ++index) colors.push_back(toRgba8(SiteColors::colorOf(index)));
  writeColoredKMZ(
      path, map.layout,
      [&](std::int64_t column, std::int64_t row) {
        return colors[static_cast<std::size_t>(map.bestServer[map.cellIndex(column, row)])];
      },
      "Best server", bestServerLegendHtml(sites, map, direction));
}

}  // namespace vantorel
