#include "core/export/SignalRasterWriters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>

#include "core/engine/PropagationModelType.h"
#include "core/export/CoverageWriters.h"
#include "core/export/detail/GdalFiles.h"
#include "core/link/StationPreset.h"
#include "core/raster/BandRaster.h"
#include "core/raster/SignalResampler.h"
#include "core/support/Precondition.h"
#include "core/raster/SignalColorRamp.h"

namespace vantorel {

namespace {

using namespace gdalfiles;

// The legend: what the colours measure, the run behind them, and one row per band
// from the strongest down, each with its colour (opaque here; the map draws it
// with the band's own opacity) and the score at which it starts.
std::string legendHtml(const SignalRaster& raster, const SiteParameters& parameters,
                       std::span<const CoverageBand> bands, std::span<const std::string> terrainNotes) {
  const std::string unit(rawValue(raster.unit));
  std::string html = "<p><b>" + escapeHtml(signalBandDescription(raster.unit, raster.direction)) + "</b></p>";
  html += "<p>" + escapeHtml(displayName(parameters.propagationModel)) + ", " +
          exactNumber(parameters.frequencyMHz) + " MHz, site " + exactNumber(raster.layout.site.latitude) + ", " +
          exactNumber(raster.layout.site.longitude) + ", radius " + exactNumber(raster.radiusMeters / 1000.0) +
          " km.</p>";
  const SignalColorRamp ramp(bands);
  std::vector<CoverageBand> strongestFirst(bands.begin(), bands.end());
  std::stable_sort(strongestFirst.begin(), strongestFirst.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.minimumScore > b.minimumScore; });
  html += "<table>";
  for (const CoverageBand& band : strongestFirst) {
    html += "<tr><td bgcolor=\"" + hexColor(band.colorRGBA) + "\">&#160;&#160;&#160;&#160;</td><td>" +
            escapeHtml(exactNumber(band.minimumScore) + " " + unit) + " and above</td><td>" +
            escapeHtml(band.label) + "</td></tr>";
  }
  if (!ramp.stops().empty()) {
    html += "<tr><td></td><td>below " + escapeHtml(exactNumber(ramp.stops().front().score) + " " + unit) +
            "</td><td>not shown</td></tr>";
  }
  html += "</table><p>Each cell shows the band its level meets; the lines in the folder \"Farthest reach\" "
          "mark how far out each band is met on some bearing, past the dead zones between.</p>";
  if (!terrainNotes.empty()) {
    html += "<p><b>Terrain:</b> " + escapeHtml(joinedNotes(terrainNotes)) + "</p>";
  }
  return html;
}

// The outlines as KML: one line style per band (its colour, opaque) and one
// Placemark per band, a MultiGeometry of closed LineStrings.
std::string reachOutlinesKml(std::span<const SectorPolygonBuilder::ReachOutline> reach) {
  std::string kml = "<Folder><name>Farthest reach</name>\n";
  for (const SectorPolygonBuilder::ReachOutline& outline : reach) {
    ColorRGBA opaque = outline.colorRGBA;
    opaque.a = 1.0;
    kml += "<Placemark><name>" + escapeXML(outline.bandId) + "</name><Style><LineStyle><color>" + kmlColor(opaque) +
           "</color><width>2</width></LineStyle></Style><MultiGeometry>";
    for (const std::vector<GeoCoordinate>& ring : outline.rings) {
      kml += "<LineString><tessellate>1</tessellate><coordinates>";
      for (std::size_t i = 0; i <= ring.size(); ++i) {
        const GeoCoordinate& c = ring[i % ring.size()];  // closed: back to the first point
        kml += (i == 0 ? "" : " ") + exactNumber(c.longitude) + "," + exactNumber(c.latitude) + ",0";
      }
      kml += "</coordinates></LineString>";
    }
    kml += "</MultiGeometry></Placemark>\n";
  }
  kml += "</Folder>\n";
  return kml;
}


}  // namespace

std::string signalBandDescription(SignalUnit unit, LinkDirection direction) {
  return quantityName(unit, direction) + " (" + std::string(rawValue(unit)) + ")";
}

std::vector<SignalRaster> signalRastersOf(const CoverageResult& result, std::optional<double> cellSizeMeters) {
  std::vector<SignalRaster> rasters;
  for (const DirectionCoverage& kept : result.directions) {
    if (kept.signalGrid) {
      rasters.push_back(SignalResampler::resample(*kept.signalGrid, cellSizeMeters));
    }
  }
  if (rasters.empty() && result.signalGrid) {
    rasters.push_back(SignalResampler::resample(*result.signalGrid, cellSizeMeters));
  }
  return rasters;
}

void writeSignalGeoTIFF(const std::filesystem::path& path, const SignalRaster& raster,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes,
                        const std::optional<StationSurroundingsNote>& clutter) {
  writeSignalGeoTIFF(path, std::span(&raster, 1), parameters, terrainNotes, clutter);
}

namespace {

// The GeoTIFF of writeSignalGeoTIFF, its metadata naming `site` as the site: the
// layout's own for a site's map, the site's for its window of a network's map.
void writeGeoTIFF(const std::filesystem::path& path, std::span<const SignalRaster> rasters,
                  const SiteParameters& parameters, std::span<const std::string> terrainNotes,
                  const std::optional<StationSurroundingsNote>& clutter, const GeoCoordinate& site) {
  static constexpr std::string_view format = "GeoTIFF";
  VANTOREL_PRECONDITION(!rasters.empty(), "a GeoTIFF needs at least one raster");
  registerDrivers();
  const GdalErrorCapture errors;
  const MemoryFolder folder;
  const std::string file = folder.file("signal.tif");
  const SignalRaster& first = rasters.front();
  const SignalRasterLayout& layout = first.layout;
  for (const SignalRaster& raster : rasters) {
    VANTOREL_PRECONDITION(raster.layout.columnCount == layout.columnCount && raster.layout.rowCount == layout.rowCount,
                          "the bands of one GeoTIFF share their cells");
  }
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
    // Several bands are stored one after the other, so that a reader of one band
    // reads none of the others.
    if (rasters.size() > 1) options.SetNameValue("INTERLEAVE", "BAND");
    const DatasetPtr dataset(driver->Create(file.c_str(), static_cast<int>(layout.columnCount),
                                            static_cast<int>(layout.rowCount), static_cast<int>(rasters.size()),
                                            GDT_Float32, options.List()));
    if (!dataset) errors.fail(format, "GDAL could not create the dataset");
    georeference(*dataset, layout.westLongitude(), layout.northLatitude(), layout, format, errors);

    namespace key = SignalRasterMetadata;
    const StationPresetValues station = stationOf(parameters);
    const std::array<std::pair<const char*, std::string>, 14> metadata{{
        {key::unit, std::string(rawValue(first.unit))},
        {key::model, std::string(rawValue(parameters.propagationModel))},
        {key::frequencyMHz, exactNumber(parameters.frequencyMHz)},
        {key::siteLatitude, exactNumber(site.latitude)},
        {key::siteLongitude, exactNumber(site.longitude)},
        {key::radiusMeters, exactNumber(first.radiusMeters)},
        {key::bearings, std::to_string(first.bearingCount)},
        {key::samples, std::to_string(first.samplesPerBearing)},
        {key::cellSizeMeters, exactNumber(layout.cellSizeMeters)},
        {key::feedLineLossDb, exactNumber(parameters.feedLineLossDb)},
        {key::station, std::string(stationName(parameters))},
        {key::stationPowerWatts, exactNumber(station.transmitPowerWatts)},
        {key::stationGainDbi, exactNumber(station.antennaGainDbi)},
        {key::stationHeightMeters, exactNumber(station.antennaHeightAboveGroundMeters)},
    }};
    for (const auto& [name, value] : metadata) {
      dataset->SetMetadataItem(name, value.c_str());
    }
    if (!terrainNotes.empty()) {
      dataset->SetMetadataItem(key::terrainNotes, joinedNotes(terrainNotes).c_str());
    }
    if (clutter) {
      dataset->SetMetadataItem(key::clutter, describe(*clutter).c_str());
    }
    dataset->SetMetadataItem("TIFFTAG_SOFTWARE", "Vantorel");

    for (std::size_t index = 0; index < rasters.size(); ++index) {
      const SignalRaster& raster = rasters[index];
      GDALRasterBand* band = dataset->GetRasterBand(static_cast<int>(index) + 1);
      band->SetDescription(signalBandDescription(raster.unit, raster.direction).c_str());
      band->SetUnitType(std::string(rawValue(raster.unit)).c_str());
      band->SetMetadataItem(key::direction, std::string(rawValue(raster.direction)).c_str());
      if (band->SetNoDataValue(SignalRaster::noDataValue) != CE_None) {
        errors.fail(format, "the NoData value could not be set");
      }
      // GDAL's RasterIO takes a non-const buffer even for writing; it does not change it.
      if (band->RasterIO(GF_Write, 0, 0, static_cast<int>(layout.columnCount), static_cast<int>(layout.rowCount),
                         const_cast<float*>(raster.values.data()), static_cast<int>(layout.columnCount),
                         static_cast<int>(layout.rowCount), GDT_Float32, 0, 0, nullptr) != CE_None) {
        errors.fail(format, "the values could not be written");
      }
    }
  }
  // Closing writes the last tiles and can fail too; the capture holds why.
  if (errors.failed()) errors.fail(format, "GDAL could not close the dataset");
  copyToDestination(file, path, format, errors);
}

}  // namespace

void writeSignalGeoTIFF(const std::filesystem::path& path, std::span<const SignalRaster> rasters,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes,
                        const std::optional<StationSurroundingsNote>& clutter) {
  VANTOREL_PRECONDITION(!rasters.empty(), "a GeoTIFF needs at least one raster");
  writeGeoTIFF(path, rasters, parameters, terrainNotes, clutter, rasters.front().layout.site);
}

void writeSiteRasterGeoTIFF(const std::filesystem::path& path, const SignalRasterLayout& layout,
                            const SiteRaster& raster, const SiteParameters& parameters, LinkDirection direction,
                            std::int64_t bearingCount, std::int64_t samplesPerBearing,
                            const std::optional<StationSurroundingsNote>& clutter) {
  VANTOREL_PRECONDITION(raster.values.size() == static_cast<std::size_t>(raster.window.cellCount()),
                        "the raster must hold its window's cells");
  // The window as a map of its own, its cells still counted from the network's
  // anchor, so its edges are where the network's map has them.
  SignalRaster window;
  window.layout = layout;
  window.layout.siteColumn = layout.siteColumn - raster.window.firstColumn;
  window.layout.siteRow = layout.siteRow - raster.window.firstRow;
  window.layout.columnCount = raster.window.columnCount;
  window.layout.rowCount = raster.window.rowCount;
  window.unit = signalUnit(parameters.propagationModel);
  window.direction = direction;
  window.radiusMeters = parameters.maxAnalysisRangeKm * 1000.0;
  window.bearingCount = bearingCount;
  window.samplesPerBearing = samplesPerBearing;
  window.values = raster.values;
  writeGeoTIFF(path, std::span(&window, 1), parameters, {}, clutter, parameters.location);
}

std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                           std::int64_t rowCount) {
  registerDrivers();
  const GdalErrorCapture errors;
  const char* const drivers[] = {"GTiff", nullptr};
  const DatasetPtr dataset(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
  const auto refuse = [&path](const std::string& problem) {
    throw SignalRasterReadError("Couldn't read " + path.string() + ": " + problem);
  };
  if (!dataset) {
    refuse(errors.failed() ? errors.firstFailure() : "it is not a GeoTIFF file");
  }
  if (dataset->GetRasterCount() != 1 || dataset->GetRasterBand(1)->GetRasterDataType() != GDT_Float32) {
    refuse("it is not a signal map of one band of Float32 values");
  }
  if (dataset->GetRasterXSize() != columnCount || dataset->GetRasterYSize() != rowCount) {
    refuse("it holds " + std::to_string(dataset->GetRasterXSize()) + " × " +
           std::to_string(dataset->GetRasterYSize()) + " cells, not the " + std::to_string(columnCount) + " × " +
           std::to_string(rowCount) + " of its site");
  }
  std::vector<float> values(static_cast<std::size_t>(columnCount * rowCount));
  if (dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, static_cast<int>(columnCount), static_cast<int>(rowCount),
                                          values.data(), static_cast<int>(columnCount), static_cast<int>(rowCount),
                                          GDT_Float32, 0, 0, nullptr) != CE_None) {
    refuse(errors.failed() ? errors.firstFailure() : "its values could not be read");
  }
  return values;
}

void writeSignalKMZ(const std::filesystem::path& path, const SignalRaster& raster, const SiteParameters& parameters,
                    std::span<const CoverageBand> bands, std::span<const SectorPolygonBuilder::ReachOutline> reach,
                    std::span<const std::string> terrainNotes) {
  const std::vector<CoverageBand> bandsAscending = bandsByStrength(bands);
  std::vector<Rgba8> bandColours{Rgba8{}};
  for (const CoverageBand& band : bandsAscending) bandColours.push_back(toRgba8(band.colorRGBA));
  gdalfiles::writeColoredKMZ(
      path, raster.layout,
      [&](std::int64_t column, std::int64_t row) {
        const float value = raster.value(column, row);
        return value == SignalRaster::noDataValue ? Rgba8{} : bandColours[bandIndexOf(value, bandsAscending)];
      },
      "Signal map: " + signalBandDescription(raster.unit, raster.direction),
      legendHtml(raster, parameters, bands, terrainNotes), reach.empty() ? std::string() : reachOutlinesKml(reach));
}

}  // namespace vantorel
