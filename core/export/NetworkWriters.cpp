#include "core/export/NetworkWriters.h"

#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/export/CoverageWriters.h"
#include "core/gdal/GdalModule.h"
#include "core/support/Precondition.h"
#include "platform/files/AtomicFile.h"

namespace vantorel {

namespace {

double radiusKmOf(std::span<const SiteRunInputs> sites) {
  return sites.empty() ? 0.0 : sites.front().parameters.maxAnalysisRangeKm;
}

// The bytes of a writer of one site, for the network's writers to take apart: every
// site's wedges are exactly what that site's own file holds.
template <class Writer>
std::string rendered(Writer writer, const CoverageResult& result) {
  std::ostringstream text;
  writer(text, result);
  return std::move(text).str();
}

XmlNode* childElement(XmlNode* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  for (XmlNode& child : parent->children) {
    if (child.kind == XmlNode::Kind::element && child.value == name) return &child;
  }
  return nullptr;
}

// The text of an element with text alone (<name>Repeater</name>), or none.
XmlNode* textOf(XmlNode* element) {
  return element != nullptr && element->children.size() == 1 && element->children.front().kind == XmlNode::Kind::text
             ? &element->children.front()
             : nullptr;
}

// Every line of `text` indented by `indent`.
std::string indented(std::string_view text, std::string_view indent) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) {
      out += indent;
      out += line;
      out += '\n';
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string_view rawValue(NetworkFormat format) {
  switch (format) {
    case NetworkFormat::json: return "json";
    case NetworkFormat::csv: return "csv";
    case NetworkFormat::geojson: return "geojson";
    case NetworkFormat::kml: return "kml";
    case NetworkFormat::geotiff: return "geotiff";
    case NetworkFormat::kmz: return "kmz";
  }
  return "json";
}

std::string_view fileExtension(NetworkFormat format) {
  return format == NetworkFormat::geotiff ? "tif" : rawValue(format);
}

bool isNetworkRasterFormat(NetworkFormat format) {
  return format == NetworkFormat::geotiff || format == NetworkFormat::kmz;
}

bool needsNetworkMap(NetworkFormat format) {
  return format != NetworkFormat::geojson && format != NetworkFormat::kml;
}

namespace NetworkBands {

std::string bestLevelDescription(SignalUnit unit) {
  return unit == SignalUnit::dBm ? "Best level (dBm)" : "Best clearance (%)";
}

std::string marginDescription(SignalUnit unit) {
  return unit == SignalUnit::dBm ? "Margin over next server (dB)" : "Margin over next server (%)";
}

}  // namespace NetworkBands

namespace NetworkRasterMetadata {

std::string siteName(std::size_t row) { return "SITE_" + std::to_string(row) + "_NAME"; }
std::string siteLatitude(std::size_t row) { return "SITE_" + std::to_string(row) + "_LATITUDE"; }
std::string siteLongitude(std::size_t row) { return "SITE_" + std::to_string(row) + "_LONGITUDE"; }

}  // namespace NetworkRasterMetadata

void writeNetworkJSON(std::ostream& out, std::span<const SiteRunInputs> sites, const NetworkMap& map,
                      const NetworkRunSettings& settings) {
  VANTOREL_PRECONDITION(sites.size() == map.sites.size(), "every site of the map needs its inputs");
  using nlohmann::json;
  json bands = json::array();
  for (const CoverageBand& band : map.bands) bands.push_back(bandJSON(band));
  json siteList = json::array();
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const SiteRunInputs& site = sites[index];
    const SiteAreas& areas = map.sites[index];
    json byBand = json::object();
    for (std::size_t band = 0; band < map.bands.size(); ++band) byBand[map.bands[band].id] = areas.bandAreasKm2[band];
    json entry = {
        {"row", index + 1},
        {"name", site.name},
        {"latitude", site.parameters.location.latitude},
        {"longitude", site.parameters.location.longitude},
        {"siteParameters", site.parameters},
        {"feedlineLossDb", site.parameters.feedLineLossDb},
        {"areaKm2ByBand", std::move(byBand)},
        {"bestServerAreaKm2", areas.bestServerAreaKm2},
    };
    if (site.pattern) {
      entry["antennaPattern"] = {{"name", site.pattern->name}, {"azimuthDegrees", site.antennaAzimuthDegrees}};
    }
    siteList.push_back(std::move(entry));
  }
  const PropagationModelType model =
      sites.empty() ? PropagationModelType::terrainDiffraction : sites.front().parameters.propagationModel;
  json document = {
      {"model", model},
      {"unit", std::string(rawValue(map.unit))},
      {"radiusKm", radiusKmOf(sites)},
      {"bearings", settings.bearingCount},
      {"direction", std::string(rawValue(settings.direction))},
      {"samples", settings.samplesPerBearing},
      {"cellSizeMeters", map.layout.cellSizeMeters},
      {"bands", std::move(bands)},
      {"sites", std::move(siteList)},
  };
  // As the coverage JSON keeps them: only for the model that reads them.
  if (model == PropagationModelType::longleyRice) {
    document["longleyRice"] = settings.modelSettings.longleyRice;
  }
  if (settings.clutter) {
    document["clutter"] = *settings.clutter;
  }
  out << document.dump(2) << '\n';
}

void writeNetworkCSV(std::ostream& out, std::span<const SiteRunInputs> sites, const NetworkMap& map) {
  VANTOREL_PRECONDITION(sites.size() == map.sites.size(), "every site of the map needs its inputs");
  out << "row,name,latitude,longitude,bestServerAreaKm2";
  for (const CoverageBand& band : map.bands) out << ',' << csvField("areaKm2[" + band.id + "]");
  out << '\n';
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const SiteRunInputs& site = sites[index];
    out << index + 1 << ',' << csvField(site.name) << ',' << formatRoundTrip(site.parameters.location.latitude) << ','
        << formatRoundTrip(site.parameters.location.longitude) << ','
        << formatRoundTrip(map.sites[index].bestServerAreaKm2);
    for (const double area : map.sites[index].bandAreasKm2) out << ',' << formatRoundTrip(area);
    out << '\n';
  }
}

void writeNetworkGeoJSON(std::ostream& out, std::span<const SiteRunInputs> sites,
                         std::span<const CoverageResult> results) {
  VANTOREL_PRECONDITION(sites.size() == results.size(), "every site needs its result");
  using Json = nlohmann::ordered_json;
  out << "{\n  \"type\": \"FeatureCollection\",\n  \"features\": [";
  bool first = true;
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const std::string row = std::to_string(index + 1);
    Json collection = Json::parse(rendered(static_cast<void (*)(std::ostream&, const CoverageResult&)>(writeCoverageGeoJSON), results[index]));
    for (Json& feature : collection["features"]) {
      Json& properties = feature["properties"];
      if (feature["geometry"]["type"] == "Point" && properties.value("name", "") == siteLabel) {
        properties["name"] = sites[index].name;
      }
      properties["site"] = sites[index].name;
      properties["siteRow"] = index + 1;
      if (feature.contains("id")) {
        const Json& id = feature["id"];
        feature["id"] = row + "/" + (id.is_string() ? id.get<std::string>() : id.dump());
      }
      std::string text = indented(feature.dump(2), "    ");
      text.pop_back();  // the separator or the closing bracket starts the next line
      out << (first ? "\n" : ",\n") << text;
      first = false;
    }
  }
  out << (first ? "]\n}\n" : "\n  ]\n}\n");
}

void writeNetworkKML(std::ostream& out, std::span<const SiteRunInputs> sites,
                     std::span<const CoverageResult> results) {
  VANTOREL_PRECONDITION(sites.size() == results.size(), "every site needs its result");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
      << "  <Document>\n"
      << "    <name>Vantorel network</name>\n";
  std::ostringstream folders;
  std::set<std::string> styles;
  const GdalModule& gdal = gdalModule();
  for (std::size_t index = 0; index < sites.size(); ++index) {
    std::optional<std::vector<XmlNode>> tree = gdal.parseXml(
        rendered(static_cast<void (*)(std::ostream&, const CoverageResult&)>(writeCoverageKML), results[index]));
    XmlNode* kml = nullptr;
    for (std::size_t node = 0; tree && node < tree->size() && kml == nullptr; ++node) {
      if ((*tree)[node].kind == XmlNode::Kind::element && (*tree)[node].value == "kml") kml = &(*tree)[node];
    }
    XmlNode* document = childElement(kml, "Document");
    if (document == nullptr) {
      throw std::logic_error("the coverage KML writer wrote no Document");
    }
    folders << "    <Folder>\n"
            << "      <name>" << escapeXML(std::to_string(index + 1) + ". " + sites[index].name) << "</name>\n";
    for (XmlNode& child : document->children) {
      if (child.kind != XmlNode::Kind::element || child.value == "name") continue;
      if (child.value == "Style") {
        // The bands' styles are the same for every site of a network: once is enough.
        const std::string style = gdal.serializeXml(child);
        if (styles.insert(style).second) out << indented(style, "    ");
        continue;
      }
      if (child.value == "Placemark" && childElement(&child, "Point") != nullptr) {
        if (XmlNode* name = textOf(childElement(&child, "name")); name != nullptr && name->value == siteLabel) {
          name->value = sites[index].name;
        }
      }
      folders << indented(gdal.serializeXml(child), "      ");
    }
    folders << "    </Folder>\n";
  }
  out << folders.str() << "  </Document>\n"
      << "</kml>\n";
}

namespace {

const NetworkMap& mapOf(const NetworkResult& result) {
  if (!result.map) throw std::invalid_argument("the network was run without its map");
  return *result.map;
}

std::span<const CoverageResult> resultsOf(const NetworkResult& result) {
  if (result.results.size() != result.sites.size()) {
    throw std::invalid_argument("the network was run without its sites' results");
  }
  return result.results;
}

}  // namespace

void writeNetwork(std::ostream& out, NetworkFormat format, const NetworkResult& result) {
  switch (format) {
    case NetworkFormat::json: writeNetworkJSON(out, result.sites, mapOf(result), result.settings); return;
    case NetworkFormat::csv: writeNetworkCSV(out, result.sites, mapOf(result)); return;
    case NetworkFormat::geojson: writeNetworkGeoJSON(out, result.sites, resultsOf(result)); return;
    case NetworkFormat::kml: writeNetworkKML(out, result.sites, resultsOf(result)); return;
    case NetworkFormat::geotiff:
    case NetworkFormat::kmz: break;
  }
  throw std::invalid_argument("a network's GeoTIFF and KMZ are files, not text");
}

void writeNetworkFile(const std::filesystem::path& path, NetworkFormat format, const NetworkResult& result) {
  if (format == NetworkFormat::geotiff) {
    writeNetworkGeoTIFF(path, result.sites, mapOf(result), result.settings);
  } else if (format == NetworkFormat::kmz) {
    writeNetworkKMZ(path, result.sites, mapOf(result), result.settings.direction);
  } else {
    std::ostringstream text;
    writeNetwork(text, format, result);
    const std::string bytes = std::move(text).str();
    files::writeFileAtomically(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                   bytes.size()));
  }
}

}  // namespace vantorel
