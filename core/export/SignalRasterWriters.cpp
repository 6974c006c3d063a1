/*
 * Exports signal rasters as georeferenced files: GeoTIFFs holding the values themselves, and a KMZ
 * holding a coloured picture with a legend and outlines. signalRastersOf first resamples the polar
 * grids of a coverage result into rasters, which the writers then take. All GeoTIFF entry points
 * end in the internal writeGeoTIFF, which assembles metadata and bands and hands them to the GDAL
 * module; the KMZ writer passes it a colour callback and ready-made HTML and KML. The file access
 * itself lies behind that module, which is also used to read values back.
 */
#include "core/export/SignalRasterWriters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/engine/PropagationModelType.h"
#include "core/export/CoverageWriters.h"
#include "core/export/detail/RasterText.h"
#include "core/gdal/GdalModule.h"
#include "core/link/StationPreset.h"
#include "core/raster/BandRaster.h"
#include "core/raster/SignalResampler.h"
#include "core/support/Precondition.h"
#include "core/raster/SignalColorRamp.h"

namespace vantorel {

namespace {

using namespace rastertext;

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
  // Built just for its stops, whose first score is quoted below as the limit under which nothing
  // is drawn.
  const SignalColorRamp ramp(bands);
  // The span is read-only, so the bands are copied before sorting. The sort is stable: bands with
  // the same minimumScore keep the order they were given in.
  std::vector<CoverageBand> strongestFirst(bands.begin(), bands.end());
  std::stable_sort(strongestFirst.begin(), strongestFirst.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.minimumScore > b.minimumScore; });
  html += "<table>";
  for (const CoverageBand& band : strongestFirst) {
    // The cell holds four non-breaking spaces, because ordinary spaces would collapse and leave
    // the colour swatch without width.
    html += "<tr><td bgcolor=\"" + hexColor(band.colorRGBA) + "\">&#160;&#160;&#160;&#160;</td><td>" +
            escapeHtml(exactNumber(band.minimumScore) + " " + unit) + " and above</td><td>" +
            escapeHtml(band.label) + "</td></tr>";
  }
  // Without stops there is no lowest score to quote, so the row is left out.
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
    // Works on a copy, so the band's colour keeps its own opacity elsewhere while the line is
    // drawn solid.
    ColorRGBA opaque = outline.colorRGBA;
    opaque.a = 1.0;
    kml += "<Placemark><name>" + escapeXML(outline.bandId) + "</name><Style><LineStyle><color>" + kmlColor(opaque) +
           "</color><width>2</width></LineStyle></Style><MultiGeometry>";
    for (const std::vector<GeoCoordinate>& ring : outline.rings) {
      kml += "<LineString><tessellate>1</tessellate><coordinates>";
      // Runs one step past the end so that the modulo returns to the start: a ring of 3 points
      // gives indices 0, 1, 2, 0 and thus four coordinates. A LineString does not close itself.
      for (std::size_t i = 0; i <= ring.size(); ++i) {
        const GeoCoordinate& c = ring[i % ring.size()];  // closed: back to the first point
        // KML wants longitude, latitude and altitude joined by commas without spaces, because a
        // space separates one coordinate from the next.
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

// The shared wording for the legend heading, the KMZ name and each GeoTIFF band description, so a
// map is titled alike in both formats.
std::string signalBandDescription(SignalUnit unit, LinkDirection direction) {
  return quantityName(unit, direction) + " (" + std::string(rawValue(unit)) + ")";
}

std::vector<SignalRaster> signalRastersOf(const CoverageResult& result, std::optional<double> cellSizeMeters) {
  std::vector<SignalRaster> rasters;
  // Grids kept per direction take precedence, and the rasters follow their order, which later
  // becomes the band order of a GeoTIFF. Directions without a grid are skipped.
  for (const DirectionCoverage& kept : result.directions) {
    if (kept.signalGrid) {
      rasters.push_back(SignalResampler::resample(*kept.signalGrid, cellSizeMeters));
    }
  }
  // The single grid is a fallback for when no direction kept one; adding it regardless could
  // export the same signal twice. If it is missing too, the result is empty, which
  // writeSignalGeoTIFF does not accept.
  if (rasters.empty() && result.signalGrid) {
    rasters.push_back(SignalResampler::resample(*result.signalGrid, cellSizeMeters));
  }
  return rasters;
}

void writeSignalGeoTIFF(const std::filesystem::path& path, const SignalRaster& raster,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes,
                        const std::optional<StationSurroundingsNote>& clutter) {
  // Wraps the one raster in a span of length 1 without copying it, so both overloads produce the
  // same kind of file.
  writeSignalGeoTIFF(path, std::span(&raster, 1), parameters, terrainNotes, clutter);
}

namespace {

// The GeoTIFF of writeSignalGeoTIFF, its metadata naming `site` as the site: the
// layout's own for a site's map, the site's for its window of a network's map.
void writeGeoTIFF(const std::filesystem::path& path, std::span<const SignalRaster> rasters,
                  const SiteParameters& parameters, std::span<const std::string> terrainNotes,
                  const std::optional<StationSurroundingsNote>& clutter, const GeoCoordinate& site) {
  VANTOREL_PRECONDITION(!rasters.empty(), "a GeoTIFF needs at least one raster");
  const SignalRaster& first = rasters.front();
  const SignalRasterLayout& layout = first.layout;
  // The file has a single layout, taken from the first raster, so the others must have the same
  // number of columns and rows. Unit, radius, bearings and samples in the metadata also come from
  // the first one.
  for (const SignalRaster& raster : rasters) {
    VANTOREL_PRECONDITION(raster.layout.columnCount == layout.columnCount && raster.layout.rowCount == layout.rowCount,
                          "the bands of one GeoTIFF share their cells");
  }
  namespace key = SignalRasterMetadata;
  const StationPresetValues station = stationOf(parameters);
  GeoTIFFImage image;
  image.layout = layout;
  image.noDataValue = SignalRaster::noDataValue;
  image.metadata = {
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
  };
  // Optional entries are left out when there is nothing to say, so a reader must treat a missing
  // key as "none".
  if (!terrainNotes.empty()) {
    image.metadata.emplace_back(key::terrainNotes, joinedNotes(terrainNotes));
  }
  if (clutter) {
    image.metadata.emplace_back(key::clutter, describe(*clutter));
  }
  // GDAL's name for the standard TIFF Software tag, so it is not one of the keys of
  // SignalRasterMetadata.
  image.metadata.emplace_back("TIFFTAG_SOFTWARE", "Vantorel");
  for (const SignalRaster& raster : rasters) {
    // The callback returns a view of the raster's values and leaves the buffer it is offered
    // unused. It refers to the caller's raster, not to the loop variable, so it stays valid after
    // the loop, but the rasters must live until the write below is done.
    image.bands.push_back(GeoTIFFBand{
        [&raster](std::vector<float>&) { return std::span<const float>(raster.values); },
        signalBandDescription(raster.unit, raster.direction),
        std::string(rawValue(raster.unit)),
        {{key::direction, std::string(rawValue(raster.direction))}},
    });
  }
  gdalModule().writeGeoTIFF(path, image, "GeoTIFF");
}

}  // namespace

void writeSignalGeoTIFF(const std::filesystem::path& path, std::span<const SignalRaster> rasters,
                        const SiteParameters& parameters, std::span<const std::string> terrainNotes,
                        const std::optional<StationSurroundingsNote>& clutter) {
  // Checked here as well as in writeGeoTIFF, because front() is evaluated as an argument before
  // that function runs, and it is undefined on an empty span.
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
  // Starts from the network's layout to keep its anchor and cell size; the lines below then
  // replace the offsets and counts.
  window.layout = layout;
  // Re-expresses the anchor's column relative to the window: with the anchor at column 500 and a
  // window starting at 300 it becomes 200. A window starting at 620 gives −120, an anchor left of
  // the window.
  window.layout.siteColumn = layout.siteColumn - raster.window.firstColumn;
  window.layout.siteRow = layout.siteRow - raster.window.firstRow;
  window.layout.columnCount = raster.window.columnCount;
  window.layout.rowCount = raster.window.rowCount;
  window.unit = signalUnit(parameters.propagationModel);
  window.direction = direction;
  // The range is given in kilometres and stored in metres, so 50 km becomes 50000.
  window.radiusMeters = parameters.maxAnalysisRangeKm * 1000.0;
  window.bearingCount = bearingCount;
  window.samplesPerBearing = samplesPerBearing;
  window.values = raster.values;
  // Passes the site's own location, because window.layout.site is still the network's anchor. No
  // terrain notes are given, so that metadata entry is absent.
  writeGeoTIFF(path, std::span(&window, 1), parameters, {}, clutter, parameters.location);
}

std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                           std::int64_t rowCount) {
  // The pointer lets the try block cover just the loading of the module. A GdalModuleError becomes
  // a SignalRasterReadError that names the path, while errors from the read itself pass through
  // unchanged.
  const GdalModule* gdal = nullptr;
  try {
    gdal = &gdalModule();
  } catch (const GdalModuleError& error) {
    throw SignalRasterReadError("Couldn't read " + path.string() + ": " + error.what());
  }
  return gdal->readSignalGeoTIFFValues(path, columnCount, rowCount);
}

void writeSignalKMZ(const std::filesystem::path& path, const SignalRaster& raster, const SiteParameters& parameters,
                    std::span<const CoverageBand> bands, std::span<const SectorPolygonBuilder::ReachOutline> reach,
                    std::span<const std::string> terrainNotes) {
  const std::vector<CoverageBand> bandsAscending = bandsByStrength(bands);
  // Slot 0 is a blank colour for values that meet no band, and each band follows one place later:
  // three bands give four entries. This order must match the numbering of bandIndexOf.
  std::vector<Rgba8> bandColours{Rgba8{}};
  for (const CoverageBand& band : bandsAscending) bandColours.push_back(toRgba8(band.colorRGBA));
  gdalModule().writeColoredKMZ(
      path, raster.layout,
      [&](std::int64_t column, std::int64_t row) {
        const float value = raster.value(column, row);
        // The no-data marker is tested first, because it is not a level and must not be looked up
        // among the bands. The callback refers to local variables, so it is usable only during
        // this call.
        return value == SignalRaster::noDataValue ? Rgba8{} : bandColours[bandIndexOf(value, bandsAscending)];
      },
      "Signal map: " + signalBandDescription(raster.unit, raster.direction),
      legendHtml(raster, parameters, bands, terrainNotes), reach.empty() ? std::string() : reachOutlinesKml(reach));
}

}  // namespace vantorel
