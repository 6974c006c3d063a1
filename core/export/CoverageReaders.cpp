/*
 * Rebuilds a CoverageResult from coverage JSON in two stages: the text is parsed into a document,
 * then the result is filled from its fields. The bands are read before the bearing samples,
 * because the ids gathered from them decide which band names a sample may use. Site parameters,
 * bands and samples must be present; the other fields read are optional, and one that is absent
 * leaves its member as CoverageResult initialises it.
 */
#include "core/export/CoverageReaders.h"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/support/JsonFields.h"

namespace vantorel {

namespace {

using nlohmann::json;
using namespace JsonFields;

CoverageBand bandFromJSON(const json& element) {
  const json& band = object(element, "bands");
  CoverageBand read;
  read.id = requiredText(band, "id");
  read.label = requiredText(band, "label");
  const json& strength = required(band, "strength");
  // Checked by hand because get<std::int64_t>() would quietly truncate a fraction: 2.5 would
  // become 2. A value written as 2.0 is refused too, since the parser stores it as floating point.
  if (!strength.is_number_integer()) throw Error("strength", "must be a whole number");
  read.strength = strength.get<std::int64_t>();
  read.minimumScore = requiredNumber(band, "minimumScore");
  const json& color = requiredObject(band, "colorRGBA");
  read.colorRGBA = {requiredNumber(color, "r"), requiredNumber(color, "g"), requiredNumber(color, "b"),
                    requiredNumber(color, "a")};
  return read;
}

BearingSample sampleFromJSON(const json& element, const std::set<std::string>& bandIds) {
  const json& sample = object(element, "bearingSamples");
  BearingSample read;
  read.bearingDegrees = requiredNumber(sample, "bearingDegrees");
  for (const auto& [bandId, meters] : requiredObject(sample, "bandBoundaries").items()) {
    // With only "fair" among the bands, a reach for "good" ends the whole read rather than being
    // dropped.
    if (!bandIds.contains(bandId)) {
      throw Error("bandBoundaries", "names the band \"" + bandId + "\", which \"bands\" does not list");
    }
    read.bandBoundaries[bandId] = number(meters, bandId);
  }
  return read;
}

}  // namespace

CoverageResult readCoverageJSON(std::string_view text) {
  json document;
  // Parsing has a try of its own so that bad syntax is reported as "not JSON", apart from a
  // well-formed document with wrong fields.
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    throw CoverageJSONError("the file is not JSON (" + std::string(error.what()) + ")");
  }
  try {
    // Text such as [] or 3 is valid JSON and gets past the parser, so it is reported here as
    // lacking the first field needed.
    if (!document.is_object()) throw Error("siteParameters", "is missing");
    CoverageResult result;
    result.siteParameters = requiredObject(document, "siteParameters").get<SiteParameters>();
    // Files from before a link had directions are talk-out.
    if (const json* direction = optional(document, "direction")) {
      result.direction = choice<LinkDirection>(*direction, "direction");
    }
    std::set<std::string> bandIds;
    for (const json& band : list(required(document, "bands"), "bands")) {
      result.bands.push_back(bandFromJSON(band));
      // A repeated id is stored once in the set, while result.bands keeps both entries.
      bandIds.insert(result.bands.back().id);
    }
    for (const json& sample : list(required(document, "bearingSamples"), "bearingSamples")) {
      result.bearingSamples.push_back(sampleFromJSON(sample, bandIds));
    }
    if (const json* settings = optional(document, "longleyRice")) {
      result.modelSettings.longleyRice = object(*settings, "longleyRice").get<LongleyRiceSettings>();
    }
    if (const json* notes = optional(document, "terrainNotes")) {
      for (const json& note : list(*notes, "terrainNotes")) result.terrainNotes.push_back(JsonFields::text(note, "terrainNotes"));
    }
    // The block may be absent, but once present it needs all three texts.
    if (const json* clutter = optional(document, "clutter")) {
      const json& note = object(*clutter, "clutter");
      result.clutter =
          StationSurroundingsNote{requiredText(note, "model"), requiredText(note, "landCover"), requiredText(note, "classes")};
    }
    if (const json* tilt = optional(document, "antennaTilt")) {
      const json& read = object(*tilt, "antennaTilt");
      result.antennaTilt = AntennaTilt{requiredNumber(read, "downtiltDegrees"),
                                       requiredBoolean(read, "verticalPatternUsed")};
    }
    return result;
  } catch (const json::exception& error) {
    throw CoverageJSONError(sentenceOf(error));
  }
}

}  // namespace vantorel
