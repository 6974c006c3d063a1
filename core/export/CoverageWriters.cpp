#include "core/export/CoverageWriters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/geodesy/AntimeridianCut.h"
#include "core/link/StationPreset.h"
#include "core/sectors/SectorPolygonBuilder.h"
#include "platform/tasks/ConcurrentTaskGroup.h"

namespace vantorel {

namespace {

// One colour component as a byte. NaN counts as 0 so that a broken colour still
// gives valid hex instead of undefined behaviour in the cast.
int colorByte(double component) {
  if (!(component > 0.0)) {
    return 0;
  }
  return static_cast<int>(std::lround(std::min(component, 1.0) * 255.0));
}

std::string hexBytes(std::initializer_list<int> bytes) {
  std::string text;
  char buffer[3];
  for (int byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", byte);
    text += buffer;
  }
  return text;
}

const CoverageBand* findBand(const CoverageResult& result, const std::string& bandId) {
  for (const CoverageBand& band : result.bands) {
    if (band.id == bandId) {
      return &band;
    }
  }
  return nullptr;
}

// The sector's vertices as a closed ring whose exterior runs counter-clockwise on a
// map with east to the right and north up (the right-hand rule of GeoJSON; KML asks
// for the same). The builder emits the edge in the order of its interpolated
// bearings, which is clockwise when the wedge's bearings rise and counter-clockwise
// when they fall (the closing wedge of a fan given in descending order), so the
// orientation is measured rather than assumed. Longitudes are taken relative to the
// site for the measurement, so a wedge that crosses the antimeridian is not
// mistaken for one spanning the globe.
std::vector<GeoCoordinate> counterClockwiseRing(const CoverageSector& sector) {
  std::vector<GeoCoordinate> ring = sector.coordinates;
  if (ring.empty()) {
    return ring;
  }
  const double originLongitude = ring.front().longitude;
  auto x = [&](const GeoCoordinate& c) { return std::remainder(c.longitude - originLongitude, 360.0); };
  double twiceSignedArea = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const GeoCoordinate& a = ring[i];
    const GeoCoordinate& b = ring[(i + 1) % ring.size()];
    twiceSignedArea += x(a) * b.latitude - x(b) * a.latitude;
  }
  if (twiceSignedArea < 0.0) {
    // Keep the site first: reverse only the edge points.
    std::reverse(ring.begin() + 1, ring.end());
  }
  ring.push_back(ring.front());
  return ring;
}

// A style id that is a valid XML name whatever the band id holds.
std::string kmlStyleId(const std::string& bandId) {
  std::string id = "band-";
  for (char ch : bandId) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                       ch == '.' || ch == '-' || ch == '_';
    id += plain ? ch : '_';
  }
  return id;
}

}  // namespace

std::string kmlCoordinate(const GeoCoordinate& c) {
  return formatRoundTrip(c.longitude) + "," + formatRoundTrip(c.latitude) + ",0";
}

std::string siteDescription(const SiteParameters& p, LinkDirection direction) {
  std::string text = std::string(displayName(p.propagationModel)) + ", " + formatRoundTrip(p.frequencyMHz) +
                     " MHz, " + formatRoundTrip(p.transmitPowerWatts) + " W, antenna " +
                     formatRoundTrip(p.antennaHeightAboveGroundMeters) + " m AGL, " +
                     formatRoundTrip(p.antennaGainDbi) + " dBi, radius " + formatRoundTrip(p.maxAnalysisRangeKm) +
                     " km";
  if (direction != LinkDirection::talkOut) {
    const StationPresetValues station = stationOf(p);
    text += "; " + std::string(displayName(direction)) + " with a " + std::string(stationName(p)) +
            " station of " + formatRoundTrip(station.transmitPowerWatts) + " W, " +
            formatRoundTrip(station.antennaGainDbi) + " dBi, " +
            formatRoundTrip(station.antennaHeightAboveGroundMeters) + " m AGL; feed line " +
            formatRoundTrip(p.feedLineLossDb) + " dB";
  }
  return text;
}

std::string joinedNotes(std::span<const std::string> notes) {
  std::string text;
  for (const std::string& note : notes) {
    text += (text.empty() ? "" : " ") + note;
  }
  return text;
}

std::vector<std::string> mapNotes(const CoverageResult& result) {
  std::vector<std::string> notes = result.terrainNotes;
  if (result.clutter) {
    notes.push_back(describe(*result.clutter) + ".");
  }
  return notes;
}

std::string_view rawValue(CoverageFormat format) {
  switch (format) {
    case CoverageFormat::json:
      return "json";
    case CoverageFormat::geojson:
      return "geojson";
    case CoverageFormat::kml:
      return "kml";
    case CoverageFormat::csv:
      return "csv";
    case CoverageFormat::png:
      return "png";
    case CoverageFormat::geotiff:
      return "geotiff";
    case CoverageFormat::kmz:
      return "kmz";
  }
  return "json";
}

std::string_view fileExtension(CoverageFormat format) {
  return format == CoverageFormat::geotiff ? "tif" : rawValue(format);
}

bool isSignalRasterFormat(CoverageFormat format) {
  return format == CoverageFormat::geotiff || format == CoverageFormat::kmz;
}

std::string hexColorRGB(const ColorRGBA& color) {
  return "#" + hexBytes({colorByte(color.r), colorByte(color.g), colorByte(color.b)});
}

std::string kmlColor(const ColorRGBA& color) {
  return hexBytes({colorByte(color.a), colorByte(color.b), colorByte(color.g), colorByte(color.r)});
}

std::string escapeXML(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        // XML 1.0 has no way to hold these, not even as character references.
        if (byte < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
          break;
        }
        escaped += ch;
    }
  }
  return escaped;
}

std::string formatRoundTrip(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) {
    return "nan";
  }
  return std::string(buffer, end);
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') {
      quoted += '"';
    }
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

nlohmann::json bandJSON(const CoverageBand& band) {
  return {
      {"id", band.id},
      {"label", band.label},
      {"strength", band.strength},
      {"minimumScore", band.minimumScore},
      {"colorRGBA", {{"r", band.colorRGBA.r}, {"g", band.colorRGBA.g}, {"b", band.colorRGBA.b}, {"a", band.colorRGBA.a}}},
  };
}

namespace {

// `value` as nlohmann::json::dump(2) writes it nested `depth` levels deep: every
// line after the first indented by two spaces a level (a string's own line breaks
// are escaped, so each '\n' of the dump begins a line).
void appendNested(std::string& out, const nlohmann::json& value, int depth) {
  const std::string text = value.dump(2);
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.append(text, start, end + 1 - start);
    out += indent;
    start = end + 1;
  }
  out.append(text, start, std::string::npos);
}

void writeNested(std::ostream& out, const nlohmann::json& value, int depth) {
  std::string text;
  appendNested(text, value, depth);
  out << text;
}

nlohmann::json bearingSampleJSON(const BearingSample& sample) {
  nlohmann::json boundaries = nlohmann::json::object();
  for (const auto& [bandId, meters] : sample.bandBoundaries) {
    boundaries[bandId] = meters;
  }
  return {{"bearingDegrees", sample.bearingDegrees}, {"bandBoundaries", std::move(boundaries)}};
}

// The bearing samples [first, last) as the array's lines: each after the separator
// that precedes it in the document (none before the array's first).
std::string bearingSamplesText(std::span<const BearingSample> samples, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i < last; ++i) {
    text += i == 0 ? "    " : ",\n    ";
    appendNested(text, bearingSampleJSON(samples[i]), 2);
  }
  return text;
}

// Writes the bearing samples' lines in order. Formatting them is most of a large
// run's document and would be a serial tail after the parallel scans, so blocks of
// bearings are formatted side by side and written as they come in order; a window
// of blocks at a time keeps the text held in memory small. Each block's text is
// exactly what the loop over its bearings alone writes, so the bytes do not depend
// on how the bearings are cut.
void writeBearingSamples(std::ostream& out, std::span<const BearingSample> samples) {
  constexpr std::size_t blockBearings = 128;
  constexpr std::size_t windowBlocks = 64;
  const std::size_t blocks = (samples.size() + blockBearings - 1) / blockBearings;
  std::vector<std::string> texts;
  for (std::size_t windowStart = 0; windowStart < blocks; windowStart += windowBlocks) {
    const std::size_t windowCount = std::min(windowBlocks, blocks - windowStart);
    texts.assign(windowCount, std::string());
    tasks::runConcurrently(
        windowCount,
        [&](std::size_t block) {
          const std::size_t first = (windowStart + block) * blockBearings;
          return bearingSamplesText(samples, first, std::min(samples.size(), first + blockBearings));
        },
        [&](std::size_t block, std::string text) { texts[block] = std::move(text); });
    for (const std::string& text : texts) {
      out << text;
    }
  }
}

}  // namespace

// The document is written as it is made, bearing after bearing, in the bytes that
// building it whole and dumping it with an indent of 2 would give (its members in
// nlohmann::json's sorted order): a run of many bearings never holds it all.
void writeCoverageJSON(std::ostream& out, const CoverageResult& result) {
  nlohmann::json bands = nlohmann::json::array();
  for (const CoverageBand& band : result.bands) {
    bands.push_back(bandJSON(band));
  }
  nlohmann::json document = {
      {"siteParameters", result.siteParameters},
      {"direction", rawValue(result.direction)},
      {"station", stationName(result.siteParameters)},
      {"bands", std::move(bands)},
      {"bearingSamples", nullptr},  // streamed below
  };
  // As the profile document keeps them: only for the model that reads them.
  if (result.siteParameters.propagationModel == PropagationModelType::longleyRice) {
    document["longleyRice"] = result.modelSettings.longleyRice;
  }
  if (const auto offset = appliedCalibrationOffsetDb(result.siteParameters.propagationModel, result.modelSettings)) {
    document["calibrationOffsetDb"] = *offset;
  }
  if (result.clutter) {
    document["clutter"] = *result.clutter;
  }
  if (result.antennaTilt) {
    document["antennaTilt"] = {{"downtiltDegrees", result.antennaTilt->downtiltDegrees},
                               {"verticalPatternUsed", result.antennaTilt->verticalPatternUsed}};
  }
  if (!result.terrainNotes.empty()) {
    document["terrainNotes"] = result.terrainNotes;
  }
  out << "{\n";
  bool first = true;
  for (const auto& [key, value] : document.items()) {
    out << (first ? "  " : ",\n  ") << nlohmann::json(key).dump() << ": ";
    first = false;
    if (key != "bearingSamples") {
      writeNested(out, value, 1);
      continue;
    }
    if (result.bearingSamples.empty()) {
      out << "[]";
      continue;
    }
    out << "[\n";
    writeBearingSamples(out, result.bearingSamples);
    out << "\n  ]";
  }
  out << "\n}\n";
}

void writeCoverageGeoJSON(std::ostream& out, const CoverageResult& result) {
  writeCoverageGeoJSON(out, result, buildBandAreas(result));
}

void writeCoverageGeoJSON(std::ostream& out, const CoverageResult& result, const BandAreas& areas) {
  using Json = nlohmann::ordered_json;
  Json features = Json::array();
  const auto ringJSON = [](const std::vector<GeoCoordinate>& ring) {
    Json coordinates = Json::array();
    for (const GeoCoordinate& c : ring) {
      coordinates.push_back({c.longitude, c.latitude});
    }
    return coordinates;
  };
  for (const BandArea& area : areas.areas) {
    Json polygons = Json::array();
    for (const BandAreaPolygon& polygon : area.polygons) {
      Json rings = Json::array({ringJSON(polygon.exterior)});
      for (const auto& hole : polygon.holes) {
        rings.push_back(ringJSON(hole));
      }
      polygons.push_back(std::move(rings));
    }
    Json properties = {
        {"band", area.band.id},
        {"kind", "area"},
        {"label", area.band.label},
        {"strength", area.band.strength},
        {"fill", hexColorRGB(area.band.colorRGBA)},
        {"fill-opacity", area.band.colorRGBA.a},
        {"stroke-width", 0},
    };
    features.push_back({
        {"type", "Feature"},
        {"id", "area-" + area.band.id},
        {"geometry", {{"type", "MultiPolygon"}, {"coordinates", std::move(polygons)}}},
        {"properties", std::move(properties)},
    });
  }
  for (const CoverageSector& sector : SectorPolygonBuilder::buildSectors(result)) {
    const CoverageBand* band = findBand(result, sector.bandId);
    // A wedge across the antimeridian is cut there into a MultiPolygon (RFC 7946,
    // §3.1.9); every other wedge is one Polygon.
    const std::vector<std::vector<GeoCoordinate>> parts = AntimeridianCut::cutRing(counterClockwiseRing(sector));
    Json polygons = Json::array();
    for (const std::vector<GeoCoordinate>& part : parts) {
      polygons.push_back(Json::array({ringJSON(part)}));
    }
    Json geometry = parts.size() == 1
                        ? Json{{"type", "Polygon"}, {"coordinates", std::move(polygons.at(0))}}
                        : Json{{"type", "MultiPolygon"}, {"coordinates", std::move(polygons)}};
    Json properties = {
        {"band", sector.bandId},
        {"kind", "reach"},
        {"bandId", sector.bandId},
        {"label", band ? band->label : sector.bandId},
        {"strength", sector.strength},
        {"fill", hexColorRGB(sector.colorRGBA)},
        {"fill-opacity", 0},
        {"stroke-width", 0},
    };
    features.push_back({
        {"type", "Feature"},
        {"id", sector.id},
        {"geometry", std::move(geometry)},
        {"properties", std::move(properties)},
    });
  }
  const GeoCoordinate site = result.siteParameters.location;
  features.push_back({
      {"type", "Feature"},
      {"id", "site"},
      {"geometry", {{"type", "Point"}, {"coordinates", {site.longitude, site.latitude}}}},
      {"properties", {{"name", std::string(siteLabel)}, {"description", siteDescription(result.siteParameters, result.direction)}}},
  });
  if (!result.terrainNotes.empty()) {
    features.back()["properties"]["terrainNotes"] = result.terrainNotes;
  }
  Json collection = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
  if (result.clutter) {
    // A foreign member, which readers of GeoJSON keep or pass over.
    collection["clutter"] = Json::parse(nlohmann::json(*result.clutter).dump());
  }
  out << collection.dump(2) << '\n';
}

void writeCoverageKML(std::ostream& out, const CoverageResult& result) {
  writeCoverageKML(out, result, buildBandAreas(result));
}

void writeCoverageKML(std::ostream& out, const CoverageResult& result, const BandAreas& areas) {
  const std::vector<CoverageSector> sectors = SectorPolygonBuilder::buildSectors(result);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
      << "  <Document>\n"
      << "    <name>Vantorel coverage</name>\n";
  if (const std::vector<std::string> notes = mapNotes(result); !notes.empty()) {
    out << "    <description>" << escapeXML(joinedNotes(notes)) << "</description>\n";
  }
  for (const CoverageBand& band : result.bands) {
    out << "    <Style id=\"" << escapeXML(kmlStyleId(band.id)) << "\">\n"
        << "      <LineStyle><width>0</width></LineStyle>\n"
        << "      <PolyStyle><color>" << kmlColor(band.colorRGBA)
        << "</color><fill>1</fill><outline>0</outline></PolyStyle>\n"
        << "    </Style>\n";
  }
  const auto writeRing = [&out](const std::vector<GeoCoordinate>& ring) {
    out << "<LinearRing><coordinates>";
    bool first = true;
    for (const GeoCoordinate& c : ring) {
      out << (first ? "" : " ") << kmlCoordinate(c);
      first = false;
    }
    out << "</coordinates></LinearRing>";
  };
  const auto writeKind = [&out](const std::string& bandId, std::string_view kind) {
    out << "        <ExtendedData><Data name=\"band\"><value>" << escapeXML(bandId)
        << "</value></Data><Data name=\"kind\"><value>" << kind << "</value></Data></ExtendedData>\n";
  };
  // One folder per band, weakest first, so Google Earth draws stronger bands on top
  // and lets the user switch a band on and off as a whole. The area shows where the
  // band is met; the wedges of its farthest reach pass over dead zones, so they are
  // there to switch on, not shown at first.
  for (const CoverageBand& band : result.bands) {
    out << "    <Folder>\n"
        << "      <name>" << escapeXML(band.label) << "</name>\n";
    const auto area = std::find_if(areas.areas.begin(), areas.areas.end(),
                                   [&](const BandArea& candidate) { return candidate.band.id == band.id; });
    if (area != areas.areas.end()) {
      out << "      <Folder>\n"
          << "      <name>Area</name>\n"
          << "      <Placemark>\n"
          << "        <name>" << escapeXML("area-" + band.id) << "</name>\n"
          << "        <styleUrl>#" << escapeXML(kmlStyleId(band.id)) << "</styleUrl>\n";
      writeKind(band.id, "area");
      out << "        <MultiGeometry>";
      for (const BandAreaPolygon& polygon : area->polygons) {
        out << "<Polygon><tessellate>1</tessellate><outerBoundaryIs>";
        writeRing(polygon.exterior);
        out << "</outerBoundaryIs>";
        for (const auto& hole : polygon.holes) {
          out << "<innerBoundaryIs>";
          writeRing(hole);
          out << "</innerBoundaryIs>";
        }
        out << "</Polygon>";
      }
      out << "</MultiGeometry>\n"
          << "      </Placemark>\n"
          << "      </Folder>\n";
    }
    out << "      <Folder>\n"
        << "      <name>Farthest reach</name>\n"
        << "      <visibility>0</visibility>\n";
    for (const CoverageSector& sector : sectors) {
      if (sector.bandId != band.id) {
        continue;
      }
      out << "      <Placemark>\n"
          << "        <name>" << escapeXML(sector.id) << "</name>\n"
          << "        <styleUrl>#" << escapeXML(kmlStyleId(band.id)) << "</styleUrl>\n";
      writeKind(band.id, "reach");
      // Cut at the antimeridian as the GeoJSON is: one Polygon each side of it.
      const std::vector<std::vector<GeoCoordinate>> parts = AntimeridianCut::cutRing(counterClockwiseRing(sector));
      const bool cut = parts.size() > 1;
      out << (cut ? "        <MultiGeometry>\n" : "");
      for (const std::vector<GeoCoordinate>& part : parts) {
        out << (cut ? "          " : "        ")
            << "<Polygon><tessellate>1</tessellate><outerBoundaryIs><LinearRing><coordinates>";
        bool first = true;
        for (const GeoCoordinate& c : part) {
          out << (first ? "" : " ") << kmlCoordinate(c);
          first = false;
        }
        out << "</coordinates></LinearRing></outerBoundaryIs></Polygon>\n";
      }
      out << (cut ? "        </MultiGeometry>\n" : "") << "      </Placemark>\n";
    }
    out << "      </Folder>\n"
        << "    </Folder>\n";
  }
  out << "    <Placemark>\n"
      << "      <name>" << escapeXML(siteLabel) << "</name>\n"
      << "      <description>" << escapeXML(siteDescription(result.siteParameters, result.direction)) << "</description>\n"
      << "      <Point><coordinates>" << kmlCoordinate(result.siteParameters.location)
      << "</coordinates></Point>\n"
      << "    </Placemark>\n"
      << "  </Document>\n"
      << "</kml>\n";
}

void writeCoverageCSV(std::ostream& out, const CoverageResult& result) {
  out << "bearingDegrees,bandId,reachMeters,direction,station\n";
  const std::string link = "," + std::string(rawValue(result.direction)) + "," +
                           csvField(std::string(stationName(result.siteParameters)));
  for (const BearingSample& sample : result.bearingSamples) {
    const std::string bearing = formatRoundTrip(sample.bearingDegrees);
    for (const CoverageBand& band : result.bands) {
      const auto found = sample.bandBoundaries.find(band.id);
      const double reachMeters = found == sample.bandBoundaries.end() ? 0.0 : found->second;
      out << bearing << ',' << csvField(band.id) << ',' << formatRoundTrip(reachMeters) << link << '\n';
    }
  }
}

void writeCoverage(std::ostream& out, CoverageFormat format, const CoverageResult& result) {
  switch (format) {
    case CoverageFormat::json:
      writeCoverageJSON(out, result);
      return;
    case CoverageFormat::geojson:
      writeCoverageGeoJSON(out, result);
      return;
    case CoverageFormat::kml:
      writeCoverageKML(out, result);
      return;
    case CoverageFormat::csv:
      writeCoverageCSV(out, result);
      return;
    case CoverageFormat::png:
      throw std::invalid_argument("a PNG picture is painted, not written as text");
    case CoverageFormat::geotiff:
    case CoverageFormat::kmz:
      throw std::invalid_argument("the signal map is a raster file, not text (SignalRasterWriters.h)");
  }
}

}  // namespace vantorel
