// The output writers, each read back: JSON and GeoJSON with nlohmann-json, KML with
// a small well-formedness check plus structure assertions, CSV by splitting.

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/export/CoverageWriters.h"
#include "core/engine/PropagationModelType.h"
#include "core/geodesy/GeoMath.h"
#include "core/link/LinkDirection.h"
#include "core/link/StationPreset.h"
#include "core/sectors/SectorPolygonBuilder.h"

namespace vantorel::testing {
namespace {

using vantorel::CoverageFormat;

// Four bearings with reaches chosen to exercise the writers: values that print with
// many digits, a band at 0 on some bearings, and one bearing no band reaches.
CoverageResult sampleResult(bool descendingBearings = false) {
  CoverageResult result;
  result.siteParameters = SiteParameters(GeoCoordinate(34.123456789012345, -117.98765432101234), 30.48, 6.0, 50.0,
                                         146.52, 40.2336, PropagationModelType::terrainDiffraction, 1.5, 0.1 + 0.2);
  result.bands = bands(PropagationModelType::terrainDiffraction);
  const std::vector<double> bearings = descendingBearings ? std::vector<double>{270, 180, 90, 0}
                                                          : std::vector<double>{0, 90, 180, 270};
  const std::vector<std::map<std::string, double>> reaches = {
      {{"diff.marginal", 12345.678901234567}, {"diff.good", 8000.125}, {"diff.excellent", 1e-7 + 3000.0}},
      {{"diff.marginal", 20000.0}, {"diff.good", 0.0}, {"diff.excellent", 0.0}},
      {{"diff.marginal", 0.0}, {"diff.good", 0.0}, {"diff.excellent", 0.0}},
      {{"diff.marginal", 15000.333333333334}, {"diff.good", 4200.0}, {"diff.excellent", 420.16806722689074}},
  };
  for (std::size_t i = 0; i < bearings.size(); ++i) {
    result.bearingSamples.push_back(BearingSample{bearings[i], reaches[i]});
  }
  return result;
}

std::string render(CoverageFormat format, const CoverageResult& result) {
  std::ostringstream out;
  vantorel::writeCoverage(out, format, result);
  return out.str();
}

TEST(CoverageJSON, ReadsBackToTheSameResult) {
  const CoverageResult result = sampleResult();
  const nlohmann::json document = nlohmann::json::parse(render(CoverageFormat::json, result));

  EXPECT_EQ(document.at("siteParameters").get<SiteParameters>(), result.siteParameters);
  EXPECT_EQ(document.at("siteParameters").size(), 11u);

  ASSERT_EQ(document.at("bands").size(), result.bands.size());
  for (std::size_t i = 0; i < result.bands.size(); ++i) {
    const nlohmann::json& band = document.at("bands").at(i);
    const CoverageBand& expected = result.bands[i];
    EXPECT_EQ(band.at("id"), expected.id);
    EXPECT_EQ(band.at("label"), expected.label);
    EXPECT_EQ(band.at("strength").get<std::int64_t>(), expected.strength);
    EXPECT_TRUE(band.at("strength").is_number_integer());
    EXPECT_EQ(band.at("minimumScore").get<double>(), expected.minimumScore);
    EXPECT_EQ(band.at("colorRGBA").at("r").get<double>(), expected.colorRGBA.r);
    EXPECT_EQ(band.at("colorRGBA").at("g").get<double>(), expected.colorRGBA.g);
    EXPECT_EQ(band.at("colorRGBA").at("b").get<double>(), expected.colorRGBA.b);
    EXPECT_EQ(band.at("colorRGBA").at("a").get<double>(), expected.colorRGBA.a);
  }

  ASSERT_EQ(document.at("bearingSamples").size(), result.bearingSamples.size());
  for (std::size_t i = 0; i < result.bearingSamples.size(); ++i) {
    const nlohmann::json& sample = document.at("bearingSamples").at(i);
    EXPECT_EQ(sample.at("bearingDegrees").get<double>(), result.bearingSamples[i].bearingDegrees);
    using Boundaries = std::map<std::string, double>;
    EXPECT_EQ(sample.at("bandBoundaries").get<Boundaries>(), result.bearingSamples[i].bandBoundaries)
        << "every reach reads back to the same double";
  }
}

// The tilt and whether the vertical pattern was used, only for a result that says so:
// every other result writes the keys it always wrote.
TEST(CoverageJSON, SaysTheTiltAndTheVerticalPatternOnlyWhenTheResultHasThem) {
  CoverageResult result = sampleResult();
  EXPECT_FALSE(nlohmann::json::parse(render(CoverageFormat::json, result)).contains("antennaTilt"));
  for (const AntennaTilt tilt : {AntennaTilt{6.0, true}, AntennaTilt{-2.5, false}, AntennaTilt{0.0, true}}) {
    result.antennaTilt = tilt;
    const nlohmann::json written = nlohmann::json::parse(render(CoverageFormat::json, result)).at("antennaTilt");
    EXPECT_EQ(written, (nlohmann::json{{"downtiltDegrees", tilt.downtiltDegrees},
                                       {"verticalPatternUsed", tilt.verticalPatternUsed}}));
  }
}

// The document as it was written before it was streamed: built whole, then dumped
// with an indent of 2. The streamed bytes must be these, for every shape of result.
std::string wholeDocument(const CoverageResult& result) {
  nlohmann::json bandList = nlohmann::json::array();
  for (const CoverageBand& band : result.bands) bandList.push_back(bandJSON(band));
  nlohmann::json samples = nlohmann::json::array();
  for (const BearingSample& sample : result.bearingSamples) {
    nlohmann::json boundaries = nlohmann::json::object();
    for (const auto& [bandId, meters] : sample.bandBoundaries) boundaries[bandId] = meters;
    samples.push_back({{"bearingDegrees", sample.bearingDegrees}, {"bandBoundaries", std::move(boundaries)}});
  }
  nlohmann::json document = {{"siteParameters", result.siteParameters},
                              {"direction", rawValue(result.direction)},
                              {"station", stationName(result.siteParameters)},
                              {"bands", std::move(bandList)},
                              {"bearingSamples", samples}};
  if (result.siteParameters.propagationModel == PropagationModelType::longleyRice) {
    document["longleyRice"] = result.modelSettings.longleyRice;
  }
  if (result.antennaTilt) {
    document["antennaTilt"] = {{"downtiltDegrees", result.antennaTilt->downtiltDegrees},
                               {"verticalPatternUsed", result.antennaTilt->verticalPatternUsed}};
  }
  if (!result.terrainNotes.empty()) document["terrainNotes"] = result.terrainNotes;
  return document.dump(2) + "\n";
}

TEST(CoverageJSON, IsStreamedInTheBytesOfTheWholeDocument) {
  std::vector<CoverageResult> results;
  results.push_back(sampleResult());
  results.push_back(sampleResult(true));
  results.back().antennaTilt = AntennaTilt{-2.5, false};
  results.back().direction = LinkDirection::bothWays;
  results.push_back(sampleResult());
  results.back().bearingSamples.clear();
  results.push_back(sampleResult());
  results.back().siteParameters.propagationModel = PropagationModelType::longleyRice;
  results.back().modelSettings.longleyRice.climate = RadioClimate::desert;
  results.back().bearingSamples.front().bandBoundaries.clear();
  results.back().bands.front().label = "Quote \" and \n line";
  results.back().terrainNotes = {"A note.", "Another \"quoted\" note."};
  // Bearings enough to be formatted in many blocks and several windows, their count
  // a multiple of neither, each bearing's reaches its own.
  for (const std::size_t count : {1u, 127u, 128u, 129u, 20011u}) {
    CoverageResult many = sampleResult();
    many.bearingSamples.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const double d = static_cast<double>(i);
      many.bearingSamples.push_back(BearingSample{
          360.0 * d / static_cast<double>(count),
          {{"diff.marginal", 1000.0 + d / 3.0}, {"diff.good", d / 7.0}, {"diff.excellent", i % 5 == 0 ? 0.0 : d}}});
    }
    results.push_back(std::move(many));
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    std::ostringstream out;
    writeCoverageJSON(out, results[i]);
    EXPECT_EQ(out.str(), wholeDocument(results[i])) << i;
  }
}

// Twice the signed area in the lon/lat plane; positive for counter-clockwise.
double twiceSignedArea(const nlohmann::json& ring) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    sum += ring[i][0].get<double>() * ring[i + 1][1].get<double>() -
           ring[i + 1][0].get<double>() * ring[i][1].get<double>();
  }
  return sum;
}

class CoverageGeoJSON : public ::testing::TestWithParam<bool> {};

TEST_P(CoverageGeoJSON, HoldsEverySectorAsAClosedCounterClockwiseRingAndTheSite) {
  const CoverageResult result = sampleResult(/*descendingBearings=*/GetParam());
  const std::vector<CoverageSector> sectors = SectorPolygonBuilder::buildSectors(result);
  ASSERT_FALSE(sectors.empty());
  const nlohmann::json collection = nlohmann::json::parse(render(CoverageFormat::geojson, result));

  EXPECT_EQ(collection.at("type"), "FeatureCollection");
  const nlohmann::json& features = collection.at("features");
  ASSERT_EQ(features.size(), sectors.size() + 1);
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    SCOPED_TRACE(sectors[i].id);
    const nlohmann::json& feature = features.at(i);
    EXPECT_EQ(feature.at("type"), "Feature");
    EXPECT_EQ(feature.at("geometry").at("type"), "Polygon");
    const nlohmann::json& rings = feature.at("geometry").at("coordinates");
    ASSERT_EQ(rings.size(), 1u);
    const nlohmann::json& ring = rings.at(0);
    ASSERT_EQ(ring.size(), sectors[i].coordinates.size() + 1);
    EXPECT_EQ(ring.front(), ring.back()) << "closed";
    // [longitude, latitude], starting at the site.
    EXPECT_EQ(ring.front()[0].get<double>(), result.siteParameters.location.longitude);
    EXPECT_EQ(ring.front()[1].get<double>(), result.siteParameters.location.latitude);
    EXPECT_GT(twiceSignedArea(ring), 0.0) << "exterior ring counter-clockwise";

    const nlohmann::json& properties = feature.at("properties");
    EXPECT_EQ(properties.at("bandId"), sectors[i].bandId);
    EXPECT_EQ(properties.at("strength").get<std::int64_t>(), sectors[i].strength);
    EXPECT_EQ(properties.at("band"), sectors[i].bandId);
    EXPECT_EQ(properties.at("kind"), "reach");
    // Not drawn by a simplestyle viewer: the farthest reach passes over dead zones.
    EXPECT_EQ(properties.at("fill-opacity").get<double>(), 0.0);
    EXPECT_EQ(properties.at("stroke-width"), 0);
  }
  // Drawing order is kept: weakest band first.
  EXPECT_EQ(features.front().at("properties").at("bandId"), "diff.marginal");
  EXPECT_EQ(features.at(sectors.size() - 1).at("properties").at("bandId"), "diff.excellent");

  const nlohmann::json& site = features.back();
  EXPECT_EQ(site.at("geometry").at("type"), "Point");
  EXPECT_EQ(site.at("geometry").at("coordinates"),
            nlohmann::json({result.siteParameters.location.longitude, result.siteParameters.location.latitude}));
  EXPECT_EQ(site.at("properties").at("name"), "Repeater");
}

INSTANTIATE_TEST_SUITE_P(BearingOrder, CoverageGeoJSON, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Descending" : "Ascending"; });

// A site 0.1° west of the antimeridian, reaching 50 km every way: the wedges to the
// east cross it, those to the west do not.
CoverageResult resultAtTheAntimeridian() {
  CoverageResult result = sampleResult();
  result.siteParameters.location = GeoCoordinate(10.0, 179.9);
  for (BearingSample& sample : result.bearingSamples) {
    for (auto& [bandId, meters] : sample.bandBoundaries) meters = 50000.0;
  }
  return result;
}

// Whether no edge of the [lon, lat] ring spans the antimeridian the long way round.
bool edgesStayOnTheirSide(const nlohmann::json& ring) {
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const double from = ring[i][0].get<double>();
    const double to = ring[i + 1][0].get<double>();
    if (std::abs(to - from) > 180.0 || std::abs(from) > 180.0) return false;
  }
  return true;
}

// RFC 7946 §3.1.9: a wedge across the antimeridian is cut there into a
// MultiPolygon; before, its ring ran the long way round the globe.
TEST(CoverageGeoJSON, WedgesAcrossTheAntimeridianAreCutIntoMultiPolygons) {
  const nlohmann::json features =
      nlohmann::json::parse(render(CoverageFormat::geojson, resultAtTheAntimeridian())).at("features");
  int cut = 0;
  int whole = 0;
  for (const nlohmann::json& feature : features) {
    const nlohmann::json& geometry = feature.at("geometry");
    SCOPED_TRACE(feature.at("id").get<std::string>());
    if (geometry.at("type") == "MultiPolygon") {
      ++cut;
      ASSERT_EQ(geometry.at("coordinates").size(), 2u);
      for (const nlohmann::json& polygon : geometry.at("coordinates")) {
        ASSERT_EQ(polygon.size(), 1u);
        EXPECT_TRUE(edgesStayOnTheirSide(polygon[0])) << polygon[0];
        EXPECT_EQ(polygon[0].front(), polygon[0].back());
        EXPECT_GT(twiceSignedArea(polygon[0]), 0.0);
      }
    } else if (geometry.at("type") == "Polygon") {
      ++whole;
      EXPECT_TRUE(edgesStayOnTheirSide(geometry.at("coordinates")[0])) << geometry;
    }
  }
  // Of each band's four wedges, the two east of the site cross.
  EXPECT_EQ(cut, 6);
  EXPECT_EQ(whole, 6);
}

TEST(CoverageGeoJSON, BandPropertiesAndSimplestyleFill) {
  const nlohmann::json features =
      nlohmann::json::parse(render(CoverageFormat::geojson, sampleResult())).at("features");
  std::map<std::string, nlohmann::json> firstByBand;
  for (const nlohmann::json& feature : features) {
    if (feature.at("properties").contains("bandId")) firstByBand.emplace(feature["properties"]["bandId"], feature);
  }
  ASSERT_EQ(firstByBand.size(), 3u);
  // 0.95, 0.85, 0.1 → 242, 217, 26.
  EXPECT_EQ(firstByBand["diff.good"]["properties"]["fill"], "#f2d91a");
  EXPECT_EQ(firstByBand["diff.good"]["properties"]["label"], "Good (-95 to -80 dBm)");
  EXPECT_EQ(firstByBand["diff.excellent"]["properties"]["fill"], "#26bf40");
}

// A result with scores: excellent out to 4 km, nothing from 4 to 7 km, marginal from
// 7 km to the circle at 15 km, on every bearing, and each band's reach as far out.
CoverageResult resultWithDeadRing() {
  CoverageResult result = sampleResult();
  constexpr double radius = 15000.0;
  constexpr std::int64_t samples = 151;  // 100 m apart
  result.siteParameters.maxAnalysisRangeKm = radius / 1000.0;
  auto grid = std::make_shared<SignalGrid>(result.siteParameters.location, radius, 72, samples, SignalUnit::dBm);
  for (std::int64_t b = 0; b < 72; ++b) {
    for (std::int64_t k = 1; k < samples; ++k) {
      const double meters = 100.0 * static_cast<double>(k);
      grid->setScore(b, k, meters <= 4000.0 ? -70.0f : meters < 7000.0 ? -130.0f : -100.0f);
    }
  }
  result.signalGrid = std::move(grid);
  result.bearingSamples.clear();
  for (int b = 0; b < 72; ++b) {
    result.bearingSamples.push_back(BearingSample{
        b * 5.0, {{"diff.marginal", radius}, {"diff.good", 4000.0}, {"diff.excellent", 4000.0}}});
  }
  return result;
}

bool insideRing(const nlohmann::json& ring, double longitude, double latitude) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = ring[i][0].get<double>(), yi = ring[i][1].get<double>();
    const double xj = ring[j][0].get<double>(), yj = ring[j][1].get<double>();
    if ((yi > latitude) != (yj > latitude) && longitude < (xj - xi) * (latitude - yi) / (yj - yi) + xi) {
      inside = !inside;
    }
  }
  return inside;
}

// The areas come first, one MultiPolygon per band met, with a hole where the band is
// not: the marginal area is a ring around the dead zone, which the excellent area
// (a disc round the site) does not fill either.
TEST(CoverageGeoJSON, BandAreasArePolygonsWithHolesBesideTheReach) {
  const CoverageResult result = resultWithDeadRing();
  const nlohmann::json features = nlohmann::json::parse(render(CoverageFormat::geojson, result)).at("features");
  std::map<std::string, nlohmann::json> areas;
  std::size_t reaches = 0;
  for (const nlohmann::json& feature : features) {
    const nlohmann::json& properties = feature.at("properties");
    if (!properties.contains("kind")) continue;
    if (properties.at("kind") == "area") {
      EXPECT_EQ(reaches, 0u) << "areas before the reach";
      areas.emplace(properties.at("band"), feature);
    } else {
      EXPECT_EQ(properties.at("kind"), "reach");
      ++reaches;
    }
  }
  EXPECT_GT(reaches, 0u);
  // Bilinear interpolation across the step at 4 km leaves thin rings of the bands
  // between too; the wide areas are the ones tested here.
  ASSERT_TRUE(areas.contains("diff.marginal") && areas.contains("diff.excellent"));
  EXPECT_EQ(areas["diff.marginal"]["properties"]["fill-opacity"], 0.35);
  EXPECT_EQ(areas["diff.marginal"]["properties"]["label"], "Marginal (-110 to -95 dBm)");
  EXPECT_EQ(areas["diff.marginal"]["id"], "area-diff.marginal");

  const GeoCoordinate site = result.siteParameters.location;
  const auto at = [&](double meters) { return GeoMath::destination(site, 60.0, meters); };
  // Whether the point lies in the area: inside an exterior and in none of its holes.
  // Every ring closed, exteriors counter-clockwise and holes clockwise.
  int holes = 0;
  const auto inArea = [&](const std::string& band, const GeoCoordinate& c) {
    const nlohmann::json& geometry = areas[band]["geometry"];
    EXPECT_EQ(geometry.at("type"), "MultiPolygon");
    bool inside = false;
    holes = 0;
    for (const nlohmann::json& rings : geometry.at("coordinates")) {
      for (std::size_t r = 0; r < rings.size(); ++r) {
        EXPECT_EQ(rings[r].front(), rings[r].back()) << "closed";
        EXPECT_EQ(twiceSignedArea(rings[r]) > 0.0, r == 0) << "exterior counter-clockwise, holes clockwise";
      }
      holes += static_cast<int>(rings.size()) - 1;
      if (!insideRing(rings[0], c.longitude, c.latitude)) continue;
      bool inHole = false;
      for (std::size_t r = 1; r < rings.size(); ++r) inHole = inHole || insideRing(rings[r], c.longitude, c.latitude);
      inside = inside || !inHole;
    }
    return inside;
  };
  EXPECT_TRUE(inArea("diff.marginal", at(11000.0)));
  EXPECT_GE(holes, 1);
  EXPECT_FALSE(inArea("diff.marginal", at(5500.0))) << "the dead zone is a hole";
  EXPECT_FALSE(inArea("diff.marginal", at(2000.0))) << "excellent, not marginal";
  EXPECT_FALSE(inArea("diff.marginal", at(16000.0))) << "beyond the circle";
  EXPECT_TRUE(inArea("diff.excellent", at(2000.0)));
  EXPECT_FALSE(inArea("diff.excellent", at(5500.0)));
  EXPECT_FALSE(inArea("diff.excellent", at(11000.0)));
}

// Without scores there are no areas, only the reach, and the reason is given.
TEST(CoverageGeoJSON, AResultWithoutScoresHasTheReachAlone) {
  const BandAreas areas = buildBandAreas(sampleResult());
  EXPECT_TRUE(areas.areas.empty());
  EXPECT_FALSE(areas.problem.empty());
  CoverageResult nearPole = resultWithDeadRing();
  nearPole.siteParameters.location = GeoCoordinate(84.99, 10.0);
  nearPole.signalGrid = std::make_shared<SignalGrid>(nearPole.siteParameters.location, 15000.0, 8, 10, SignalUnit::dBm);
  EXPECT_NE(buildBandAreas(nearPole).problem.find("85"), std::string::npos);
}

// A small checker of XML well-formedness for the subset the KML writer produces:
// declaration, elements with quoted attributes, text, and the five predefined
// entities. Returns an empty string when well-formed, else what is wrong.
std::string xmlProblem(const std::string& xml, std::map<std::string, int>* elementCounts = nullptr) {
  std::vector<std::string> open;
  std::size_t i = 0;
  bool sawRoot = false;
  const auto checkText = [](const std::string& text) -> std::string {
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '<' || text[k] == '>') return "raw angle bracket in text";
      if (text[k] == '&') {
        const std::size_t semicolon = text.find(';', k);
        if (semicolon == std::string::npos) return "unterminated entity";
        const std::string entity = text.substr(k + 1, semicolon - k - 1);
        if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
          return "unknown entity &" + entity + ";";
      }
      if (static_cast<unsigned char>(text[k]) < 0x20 && text[k] != '\n' && text[k] != '\t' && text[k] != '\r')
        return "control character";
    }
    return "";
  };
  if (xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) != 0) return "no XML declaration";
  i = xml.find("?>") + 2;
  while (i < xml.size()) {
    const std::size_t lt = xml.find('<', i);
    const std::string text = xml.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (const std::string problem = checkText(text); !problem.empty()) return problem;
    if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos) return "text outside the root";
    if (lt == std::string::npos) break;
    const std::size_t gt = xml.find('>', lt);
    if (gt == std::string::npos) return "unterminated tag";
    std::string tag = xml.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (tag.front() == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return "mismatched </" + tag.substr(1) + ">";
      open.pop_back();
      continue;
    }
    const bool selfClosing = tag.back() == '/';
    if (selfClosing) tag.pop_back();
    const std::size_t nameEnd = tag.find_first_of(" \t\n");
    const std::string name = tag.substr(0, nameEnd);
    if (name.empty()) return "empty tag name";
    // Attributes: name="value" pairs whose values are escaped text.
    std::string attributes = nameEnd == std::string::npos ? "" : tag.substr(nameEnd);
    std::size_t a = 0;
    while ((a = attributes.find('=', a)) != std::string::npos) {
      if (a + 1 >= attributes.size() || attributes[a + 1] != '"') return "unquoted attribute in <" + name + ">";
      const std::size_t close = attributes.find('"', a + 2);
      if (close == std::string::npos) return "unterminated attribute";
      if (const std::string problem = checkText(attributes.substr(a + 2, close - a - 2)); !problem.empty())
        return problem;
      a = close + 1;
    }
    if (open.empty() && sawRoot) return "second root element";
    sawRoot = true;
    if (elementCounts) ++(*elementCounts)[name];
    if (!selfClosing) open.push_back(name);
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return sawRoot ? "" : "no root element";
}

TEST(XMLChecker, FindsTheFaultsItLooksFor) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  EXPECT_EQ(xmlProblem(head + "<a><b x=\"1\">t &amp; u</b></a>"), "");
  EXPECT_NE(xmlProblem(head + "<a><b></a></b>"), "");
  EXPECT_NE(xmlProblem(head + "<a>x >= y</a>"), "");
  EXPECT_NE(xmlProblem(head + "<a>R&D</a>"), "");
  EXPECT_NE(xmlProblem(head + "<a x=1></a>"), "");
  EXPECT_NE(xmlProblem(head + "<a></a><b></b>"), "");
  EXPECT_NE(xmlProblem(head + "<a>"), "");
}

// The terrain notes go where each file can hold them, and nowhere when there are none.
TEST(CoverageWriters, CarryTheTerrainNotesWhenThereAreAny) {
  CoverageResult result = sampleResult();
  const nlohmann::json plain = nlohmann::json::parse(render(CoverageFormat::json, result));
  EXPECT_FALSE(plain.contains("terrainNotes"));
  EXPECT_EQ(render(CoverageFormat::kml, result).find("<description>No"), std::string::npos);

  result.terrainNotes = {"No elevation data exists for N34W118; that area was read as sea level (0 m).",
                         "5 % of the terrain samples fell in data gaps of N34W117 & were read as 0 m."};
  const nlohmann::json json = nlohmann::json::parse(render(CoverageFormat::json, result));
  EXPECT_EQ(json.at("terrainNotes").get<std::vector<std::string>>(), result.terrainNotes);
  const nlohmann::json geojson = nlohmann::json::parse(render(CoverageFormat::geojson, result));
  EXPECT_EQ(geojson.at("features").back().at("properties").at("terrainNotes").get<std::vector<std::string>>(),
            result.terrainNotes);
  const std::string kml = render(CoverageFormat::kml, result);
  EXPECT_EQ(xmlProblem(kml), "");
  EXPECT_NE(kml.find("<description>No elevation data exists for N34W118; that area was read as sea level (0 m). 5 % "
                     "of the terrain samples fell in data gaps of N34W117 &amp; were read as 0 m.</description>"),
            std::string::npos);
}

TEST(CoverageKML, IsWellFormedKML22WithAStylePerBandAndAPlacemarkPerSector) {
  const CoverageResult result = sampleResult();
  const std::string kml = render(CoverageFormat::kml, result);
  std::map<std::string, int> counts;
  EXPECT_EQ(xmlProblem(kml, &counts), "") << kml;
  EXPECT_NE(kml.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
  EXPECT_EQ(counts["kml"], 1);
  EXPECT_EQ(counts["Document"], 1);
  EXPECT_EQ(counts["Style"], 3);
  const int sectorCount = static_cast<int>(SectorPolygonBuilder::buildSectors(result).size());
  EXPECT_EQ(counts["Placemark"], sectorCount + 1);
  EXPECT_EQ(counts["Polygon"], sectorCount);
  EXPECT_EQ(counts["Point"], 1);
  // aabbggrr of diff.good (0.95, 0.85, 0.1, 0.4): 66 1a d9 f2.
  EXPECT_NE(kml.find("<Style id=\"band-diff.good\">"), std::string::npos);
  EXPECT_NE(kml.find("<color>661ad9f2</color>"), std::string::npos);
  EXPECT_NE(kml.find("<styleUrl>#band-diff.good</styleUrl>"), std::string::npos);
  // The label's ">=" is escaped; the model is named in the site's description.
  EXPECT_NE(kml.find("<name>Excellent (&gt;= -80 dBm)</name>"), std::string::npos);
  EXPECT_NE(kml.find("Knife-Edge Diffraction, 146.52 MHz"), std::string::npos);
  EXPECT_NE(kml.find("<name>Repeater</name>"), std::string::npos);
}

// Each band's folder holds its area (with the holes as inner boundaries) and, hidden
// at first, the wedges of its farthest reach; both say which they are.
TEST(CoverageKML, BandAreasBesideTheReachHiddenAtFirst) {
  const CoverageResult result = resultWithDeadRing();
  const std::string kml = render(CoverageFormat::kml, result);
  std::map<std::string, int> counts;
  EXPECT_EQ(xmlProblem(kml, &counts), "");
  const int sectorCount = static_cast<int>(SectorPolygonBuilder::buildSectors(result).size());
  const int areaCount = static_cast<int>(buildBandAreas(result).areas.size());
  EXPECT_GE(areaCount, 2);
  EXPECT_EQ(counts["Placemark"], sectorCount + areaCount + 1);  // the wedges, the areas, the site
  EXPECT_GE(counts["innerBoundaryIs"], 1);
  EXPECT_EQ(counts["MultiGeometry"], areaCount);
  const auto occurrences = [&](const std::string& text) {
    int n = 0;
    for (std::size_t at = kml.find(text); at != std::string::npos; at = kml.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences("<Data name=\"kind\"><value>area</value></Data>"), areaCount);
  EXPECT_EQ(occurrences("<Data name=\"kind\"><value>reach</value></Data>"), sectorCount);
  EXPECT_EQ(occurrences("<Data name=\"band\"><value>diff.marginal</value></Data>"),
            1 + occurrences("<name>diff.marginal-"));
  EXPECT_EQ(occurrences("<name>Farthest reach</name>\n      <visibility>0</visibility>"), 3);  // one per band
}

TEST(CoverageKML, WedgesAcrossTheAntimeridianAreCutIntoMultiGeometry) {
  const std::string kml = render(CoverageFormat::kml, resultAtTheAntimeridian());
  std::map<std::string, int> counts;
  EXPECT_EQ(xmlProblem(kml, &counts), "");
  EXPECT_EQ(counts["MultiGeometry"], 6);
  EXPECT_EQ(counts["Polygon"], 6 * 2 + 6);
  const std::string open = "<coordinates>";
  for (std::size_t at = kml.find(open); at != std::string::npos; at = kml.find(open, at + 1)) {
    const std::size_t start = at + open.size();
    std::istringstream tuples(kml.substr(start, kml.find("</coordinates>", start) - start));
    nlohmann::json ring = nlohmann::json::array();
    for (std::string tuple; tuples >> tuple;) {
      ring.push_back({std::stod(tuple.substr(0, tuple.find(','))), 0.0});
    }
    EXPECT_TRUE(edgesStayOnTheirSide(ring)) << ring;
  }
}

TEST(CoverageKML, RingsAreClosedLonLatTriples) {
  const CoverageResult result = sampleResult();
  const std::string kml = render(CoverageFormat::kml, result);
  const std::string open = "<LinearRing><coordinates>";
  const std::size_t start = kml.find(open) + open.size();
  const std::string coordinates = kml.substr(start, kml.find("</coordinates>", start) - start);
  std::istringstream tuples(coordinates);
  std::vector<std::string> points;
  for (std::string tuple; tuples >> tuple;) points.push_back(tuple);
  ASSERT_GE(points.size(), 4u);
  EXPECT_EQ(points.front(), points.back());
  const std::string site = vantorel::formatRoundTrip(result.siteParameters.location.longitude) + "," +
                           vantorel::formatRoundTrip(result.siteParameters.location.latitude) + ",0";
  EXPECT_EQ(points.front(), site);
}

TEST(CoverageKML, HostileLabelsStayWellFormed) {
  CoverageResult result = sampleResult();
  result.bands[0].label = "<b>R&D \"north\" 'lobe'</b>\x01";
  result.bands[1].id = "odd id/with \"quotes\"";
  result.bands[2].label = "Tr\u00e8s bon \u2013 north";
  for (BearingSample& sample : result.bearingSamples) sample.bandBoundaries[result.bands[1].id] = 1000.0;
  const std::string kml = render(CoverageFormat::kml, result);
  EXPECT_EQ(xmlProblem(kml), "") << kml;
  EXPECT_NE(kml.find("&lt;b&gt;R&amp;D &quot;north&quot; &apos;lobe&apos;&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(kml.find("<name>Tr\u00e8s bon \u2013 north</name>"), std::string::npos) << "UTF-8 kept as it is";
}

struct EscapeCase {
  std::string text;
  std::string escaped;
};

TEST(EscapeXML, ReplacesTheFiveReservedCharactersAndDropsControlCharacters) {
  const EscapeCase cases[] = {
      {"plain", "plain"},
      {"a & b", "a &amp; b"},
      {"<tag>", "&lt;tag&gt;"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"&amp;", "&amp;amp;"},
      {"tab\tnew\nline", "tab\tnew\nline"},
      {std::string("nul\0bell\x07", 9), "nulbell"},
      {"\u2013 \u00b0", "\u2013 \u00b0"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(vantorel::escapeXML(c.text), c.escaped) << c.text;
}

TEST(Colors, ComponentsBecomeClampedBytes) {
  EXPECT_EQ(vantorel::hexColorRGB({0.0, 0.5, 1.0, 1.0}), "#0080ff");
  EXPECT_EQ(vantorel::hexColorRGB({-0.2, 1.7, std::nan(""), 0.0}), "#00ff00");
  EXPECT_EQ(vantorel::kmlColor({1.0, 0.0, 0.0, 0.5}), "800000ff");
  EXPECT_EQ(vantorel::kmlColor({0.1, 0.3, 0.9, 0.45}), "73e64d1a");
}

TEST(CoverageCSV, OneRowPerBearingAndBandThatReadsBackExactly) {
  const CoverageResult result = sampleResult();
  std::istringstream csv(render(CoverageFormat::csv, result));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line, "bearingDegrees,bandId,reachMeters,direction,station");
  for (const BearingSample& sample : result.bearingSamples) {
    for (const CoverageBand& band : result.bands) {
      ASSERT_TRUE(std::getline(csv, line));
      const std::size_t first = line.find(',');
      const std::size_t second = line.find(',', first + 1);
      const std::size_t third = line.find(',', second + 1);
      ASSERT_NE(third, std::string::npos) << line;
      EXPECT_EQ(std::strtod(line.substr(0, first).c_str(), nullptr), sample.bearingDegrees);
      EXPECT_EQ(line.substr(first + 1, second - first - 1), band.id);
      EXPECT_EQ(std::strtod(line.substr(second + 1, third - second - 1).c_str(), nullptr),
                sample.bandBoundaries.at(band.id))
          << line;
      // The sample's station gains 0.30000000000000004 dBi: a station of its own.
      EXPECT_EQ(line.substr(third + 1), "out,custom") << line;
    }
  }
  EXPECT_FALSE(std::getline(csv, line)) << "no extra rows";
}

TEST(CoverageCSV, QuotesABandIdThatHoldsACommaOrQuote) {
  CoverageResult result = sampleResult();
  result.bands = {CoverageBand{"a,\"b\"", "odd", 1, 0.0, {}}};
  result.bearingSamples = {BearingSample{0.0, {{"a,\"b\"", 5.0}}}};
  EXPECT_EQ(render(CoverageFormat::csv, result),
            "bearingDegrees,bandId,reachMeters,direction,station\n0,\"a,\"\"b\"\"\",5,out,custom\n");
}

// The files name the direction their reaches are of and the station they assume:
// the preset it is, or custom.
TEST(CoverageFiles, NameTheDirectionAndTheStation) {
  const struct {
    LinkDirection direction;
    double stationPowerWatts, stationGainDbi, stationHeightMeters;
    const char* station;
  } cases[] = {
      {LinkDirection::talkOut, 5.0, 0.0, 1.5, "handheld"},
      {LinkDirection::talkIn, 50.0, 3.0, 1.5, "mobile"},
      {LinkDirection::bothWays, 50.0, 4.5, 10.0, "base"},
      {LinkDirection::talkIn, 25.0, 2.15, 3.0, "custom"},
  };
  for (const auto& c : cases) {
    CoverageResult result = sampleResult();
    result.direction = c.direction;
    result.siteParameters.stationTransmitPowerWatts = c.stationPowerWatts;
    result.siteParameters.receiverAntennaGainDbi = c.stationGainDbi;
    result.siteParameters.receiverHeightAboveGroundMeters = c.stationHeightMeters;
    const nlohmann::json document = nlohmann::json::parse(render(CoverageFormat::json, result));
    EXPECT_EQ(document.at("direction"), rawValue(c.direction)) << c.station;
    EXPECT_EQ(document.at("station"), c.station);
    const std::string csv = render(CoverageFormat::csv, result);
    const std::string rowEnd = "," + std::string(rawValue(c.direction)) + "," + c.station + "\n";
    EXPECT_EQ(csv.substr(csv.size() - rowEnd.size()), rowEnd);
    // The wedges of a direction other than talk-out say whose they are; talk-out's
    // read as they always did.
    const std::string geojson = render(CoverageFormat::geojson, result);
    const std::string kml = render(CoverageFormat::kml, result);
    const bool named = geojson.find(std::string(displayName(c.direction)) + " with a " + c.station) != std::string::npos;
    EXPECT_EQ(named, c.direction != LinkDirection::talkOut) << c.station;
    EXPECT_EQ(kml.find(std::string(displayName(c.direction)) + " with a " + c.station) != std::string::npos, named);
  }
}

TEST(CoverageFormat, NamesReadBackAsTheirCase) {
  for (CoverageFormat format : allCases<CoverageFormat>()) {
    EXPECT_EQ(fromRawValue<CoverageFormat>(rawValue(format)), format);
  }
  EXPECT_FALSE(fromRawValue<CoverageFormat>("JSON").has_value());
}

}  // namespace
}  // namespace vantorel::testing
