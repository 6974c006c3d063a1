#include "core/profile/RepeaterProfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/profile/ProfileFields.h"
#include "core/run/RunDefaults.h"
#include "core/support/JsonFields.h"

namespace vantorel {

namespace {

using nlohmann::json;

// "2025-06-01T14:03:07Z": the instant in UTC, whole seconds. Integers only, so the
// process locale plays no part.
std::string formatInternetDateTime(std::chrono::sys_seconds instant) {
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{instant - day};
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text.data();
}

// Reads exactly `width` decimal digits at `position`.
std::optional<int> digitsAt(std::string_view text, std::size_t position, std::size_t width) {
  if (position + width > text.size()) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = position; i < position + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// An RFC 3339 internet date-time without a fraction of a second:
// YYYY-MM-DDTHH:MM:SS followed by "Z" or a numeric offset ±HH:MM.
std::optional<std::chrono::sys_seconds> parseInternetDateTime(std::string_view text) {
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto dayOfMonth = digitsAt(text, 8, 2);
  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  const auto second = digitsAt(text, 17, 2);
  if (!year || !month || !dayOfMonth || !hour || !minute || !second) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*dayOfMonth)}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }

  std::chrono::minutes offset{0};
  const std::string_view zone = text.substr(19);
  if (zone == "Z") {
    // UTC as written by this program.
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto offsetHours = digitsAt(zone, 1, 2);
    const auto offsetMinutes = digitsAt(zone, 4, 2);
    if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours{*offsetHours} + std::chrono::minutes{*offsetMinutes};
    if (zone[0] == '-') {
      offset = -offset;
    }
  } else {
    return std::nullopt;  // a fraction of a second, a missing zone, or trailing text
  }

  const std::chrono::sys_seconds local = std::chrono::sys_days{date} + std::chrono::hours{*hour} +
                                         std::chrono::minutes{*minute} + std::chrono::seconds{*second};
  return local - offset;
}

// JSON has no spelling for NaN or infinity (the library would write null, which
// reads back as a type error), so such a value must stop the writing instead.
void requireFiniteNumbers(const json& value, const std::string& path) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
      throw ProfileFormatError("The value of \"" + path + "\" (" +
                               (std::isnan(number) ? "nan" : (number > 0 ? "inf" : "-inf")) +
                               ") is not a finite number and cannot be written as JSON.");
    }
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      requireFiniteNumbers(member, path.empty() ? key : path + "." + key);
    }
  } else if (value.is_array()) {
    std::size_t index = 0;
    for (const auto& element : value) {
      requireFiniteNumbers(element, path + "[" + std::to_string(index++) + "]");
    }
  }
}

json bandMetricJSON(const RepeaterProfile::BandMetric& metric) {
  json object = json::object();
  object["bandLabel"] = metric.bandLabel;
  object["maxRangeKm"] = metric.maxRangeKm;
  object["averageRangeKm"] = metric.averageRangeKm;
  return object;
}

RepeaterProfile::BandMetric bandMetricFromJSON(const json& element) {
  if (!element.is_object()) {
    throw JsonFields::Error("bandMetrics", "must be a list of objects");
  }
  RepeaterProfile::BandMetric metric;
  metric.bandLabel = JsonFields::requiredText(element, "bandLabel");
  metric.maxRangeKm = JsonFields::requiredNumber(element, "maxRangeKm");
  metric.averageRangeKm = JsonFields::requiredNumber(element, "averageRangeKm");
  return metric;
}

}  // namespace

namespace ProfileFields {

json directionalAntennaJSON(const DirectionalAntenna& antenna) {
  // Written only as the reader accepts it, so a saved profile always loads again.
  if (!isValidAzimuth(antenna.azimuthDegrees)) {
    throw ProfileFormatError("The antenna azimuth (" + std::to_string(antenna.azimuthDegrees) +
                             ") is not from 0 up to 360 degrees, so the profile cannot be written.");
  }
  if (!isValidDowntilt(antenna.downtiltDegrees)) {
    throw ProfileFormatError("The antenna downtilt (" + std::to_string(antenna.downtiltDegrees) +
                             ") is not from -30 to 30 degrees, so the profile cannot be written.");
  }
  json object = json::object();
  object["name"] = antenna.pattern.name;
  object["azimuthDegrees"] = antenna.azimuthDegrees;
  if (antenna.downtiltDegrees != 0.0) {
    object["downtiltDegrees"] = antenna.downtiltDegrees;
  }
  if (antenna.pattern.gainDbi) {
    object["gainDbi"] = *antenna.pattern.gainDbi;
  }
  object["horizontalLossDb"] = antenna.pattern.horizontalLossDb;
  if (antenna.pattern.verticalLossDb) {
    object["verticalLossDb"] = *antenna.pattern.verticalLossDb;
  }
  return object;
}

namespace {

// 360 losses in dB below the peak under `key`, each from 0 to maximumLossDb.
std::array<double, 360> patternCutFromJSON(const json& object, const char* key) {
  const json& losses = JsonFields::list(JsonFields::required(object, key), key);
  std::array<double, 360> cut{};
  if (losses.size() != cut.size()) {
    throw JsonFields::Error(key, "must hold 360 numbers, one per degree, not " + std::to_string(losses.size()));
  }
  for (std::size_t degree = 0; degree < losses.size(); ++degree) {
    const double loss = losses[degree].is_number() ? losses[degree].get<double>() : -1.0;
    if (!(loss >= 0.0 && loss <= AntennaPattern::maximumLossDb)) {
      throw JsonFields::Error(key, "must hold losses in dB below the peak, from 0 to " +
                                       std::to_string(static_cast<int>(AntennaPattern::maximumLossDb)) +
                                       " (entry " + std::to_string(degree) + " is not)");
    }
    cut[degree] = loss;
  }
  return cut;
}

}  // namespace

DirectionalAntenna directionalAntennaFromJSON(const json& object) {
  using namespace JsonFields;
  DirectionalAntenna antenna;
  antenna.pattern.name = requiredText(object, "name");
  antenna.azimuthDegrees = requiredNumber(object, "azimuthDegrees");
  if (!isValidAzimuth(antenna.azimuthDegrees)) {
    throw Error("azimuthDegrees", "must be at least 0 and less than 360 degrees");
  }
  if (const json* tilt = optional(object, "downtiltDegrees")) {
    antenna.downtiltDegrees = number(*tilt, "downtiltDegrees");
    if (!isValidDowntilt(antenna.downtiltDegrees)) {
      throw Error("downtiltDegrees", "must be from -30 to 30 degrees");
    }
  }
  if (const json* gain = optional(object, "gainDbi")) {
    antenna.pattern.gainDbi = number(*gain, "gainDbi");
  }
  antenna.pattern.horizontalLossDb = patternCutFromJSON(object, "horizontalLossDb");
  if (optional(object, "verticalLossDb")) {
    antenna.pattern.verticalLossDb = patternCutFromJSON(object, "verticalLossDb");
  }
  return antenna;
}

namespace {

// A network's site: {"name", "location"} and each value it sets for itself.
constexpr std::string_view siteHeightKey = "antennaHeightAboveGroundMeters";
constexpr std::string_view siteGainKey = "antennaGainDbi";
constexpr std::string_view sitePowerKey = "transmitPowerWatts";
constexpr std::string_view siteFrequencyKey = "frequencyMHz";
constexpr std::string_view siteFeedlineLossKey = "feedlineLossDb";
constexpr std::string_view siteAzimuthKey = "antennaAzimuthDegrees";
constexpr std::string_view siteDowntiltKey = "antennaDowntiltDegrees";
constexpr std::string_view sitePatternKey = "antennaPattern";

}  // namespace

json siteJSON(const NetworkSite& site) {
  if (site.antennaPatternFile) {
    throw ProfileFormatError("The pattern file of site \"" + site.name +
                             "\" was not read, so the profile cannot carry it.");
  }
  json object = json::object();
  object["name"] = site.name;
  object["location"] = site.location;
  const auto put = [&object](std::string_view key, const std::optional<double>& value) {
    if (value) object[std::string(key)] = *value;
  };
  put(siteHeightKey, site.antennaHeightAboveGroundMeters);
  put(siteGainKey, site.antennaGainDbi);
  put(sitePowerKey, site.transmitPowerWatts);
  put(siteFrequencyKey, site.frequencyMHz);
  put(siteFeedlineLossKey, site.feedlineLossDb);
  if (site.antennaAzimuthDegrees) {
    if (!isValidAzimuth(*site.antennaAzimuthDegrees)) {
      throw ProfileFormatError("The antenna azimuth of site \"" + site.name + "\" (" +
                               std::to_string(*site.antennaAzimuthDegrees) +
                               ") is not from 0 up to 360 degrees, so the profile cannot be written.");
    }
    object[std::string(siteAzimuthKey)] = *site.antennaAzimuthDegrees;
  }
  if (site.antennaDowntiltDegrees) {
    if (!isValidDowntilt(*site.antennaDowntiltDegrees)) {
      throw ProfileFormatError("The antenna downtilt of site \"" + site.name + "\" (" +
                               std::to_string(*site.antennaDowntiltDegrees) +
                               ") is not from -30 to 30 degrees, so the profile cannot be written.");
    }
    object[std::string(siteDowntiltKey)] = *site.antennaDowntiltDegrees;
  }
  if (site.antennaPattern) {
    // The same object as the profile's own pattern; the site's azimuth and downtilt
    // are keys of their own.
    object[std::string(sitePatternKey)] = directionalAntennaJSON(
        DirectionalAntenna{*site.antennaPattern, site.antennaAzimuthDegrees.value_or(RunDefaults::antennaAzimuthDegrees),
                           site.antennaDowntiltDegrees.value_or(RunDefaults::antennaDowntiltDegrees)});
  }
  return object;
}

NetworkSite siteFromJSON(const json& element) {
  using namespace JsonFields;
  if (!element.is_object()) {
    throw Error("sites", "must be a list of objects");
  }
  NetworkSite site;
  site.name = requiredText(element, "name");
  if (site.name.empty()) {
    throw Error("name", "of a site must not be empty");
  }
  site.location = requiredObject(element, "location").get<GeoCoordinate>();
  const auto take = [&element](std::string_view key, std::optional<double>& value) {
    if (const json* member = optional(element, key)) value = number(*member, key);
  };
  take(siteHeightKey, site.antennaHeightAboveGroundMeters);
  take(siteGainKey, site.antennaGainDbi);
  take(sitePowerKey, site.transmitPowerWatts);
  take(siteFrequencyKey, site.frequencyMHz);
  take(siteFeedlineLossKey, site.feedlineLossDb);
  take(siteAzimuthKey, site.antennaAzimuthDegrees);
  take(siteDowntiltKey, site.antennaDowntiltDegrees);
  if (site.antennaDowntiltDegrees && !isValidDowntilt(*site.antennaDowntiltDegrees)) {
    throw Error(siteDowntiltKey, "must be from -30 to 30 degrees");
  }
  if (site.antennaAzimuthDegrees && !isValidAzimuth(*site.antennaAzimuthDegrees)) {
    throw Error(siteAzimuthKey, "must be at least 0 and less than 360 degrees");
  }
  if (const json* pattern = optional(element, sitePatternKey)) {
    site.antennaPattern = directionalAntennaFromJSON(object(*pattern, sitePatternKey)).pattern;
  }
  return site;
}

}  // namespace ProfileFields

namespace {

// Line and column (both from 1, the column in characters) of the byte at the 1-based
// `position`, as an editor shows them.
std::string lineAndColumn(std::span<const char> bytes, std::size_t position) {
  const std::size_t end = std::min(bytes.size(), position == 0 ? 0 : position - 1);
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // a UTF-8 continuation byte is no new character
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

json parseDocument(std::span<const char> bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
    throw ProfileFormatError("the file is empty");
  }
  try {
    json document = json::parse(bytes.begin(), bytes.end());
    if (!document.is_object()) {
      throw ProfileFormatError("the file is JSON but holds no profile (an object with its fields)");
    }
    return document;
  } catch (const json::parse_error& error) {
    throw ProfileFormatError("the file is not JSON (" + lineAndColumn(bytes, error.byte) + ")");
  } catch (const json::out_of_range&) {
    // The one such failure of the parser: a number beyond the range of a double.
    throw ProfileFormatError("the file holds a number too large to read");
  }
}

}  // namespace

std::vector<RepeaterProfile::BandMetric> RepeaterProfile::bandMetricsOf(const CoverageResult& result) {
  std::vector<CoverageBand> bands = result.bands;
  std::stable_sort(bands.begin(), bands.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.strength > b.strength; });

  std::vector<BandMetric> metrics;
  metrics.reserve(bands.size());
  for (const CoverageBand& band : bands) {
    double largestMeters = 0.0;
    double sumMeters = 0.0;
    std::size_t count = 0;
    for (const BearingSample& sample : result.bearingSamples) {
      const auto entry = sample.bandBoundaries.find(band.id);
      if (entry == sample.bandBoundaries.end()) {
        continue;
      }
      largestMeters = count == 0 ? entry->second : std::max(largestMeters, entry->second);
      sumMeters += entry->second;
      ++count;
    }
    BandMetric metric;
    metric.bandLabel = band.label;
    if (count > 0) {
      metric.maxRangeKm = largestMeters / 1000.0;
      metric.averageRangeKm = sumMeters / static_cast<double>(count) / 1000.0;
    }
    metrics.push_back(std::move(metric));
  }
  return metrics;
}

std::string RepeaterProfile::writeJSON() const {
  // nlohmann::json keeps object members in a std::map, so every level is written
  // with its keys in ascending order.
  json document = json::object();
  document["name"] = name;
  document["savedAt"] = formatInternetDateTime(savedAt);
  document["parameters"] = parameters;
  document["unitSystemRawValue"] = unitSystemRawValue;
  if (bandMetrics) {
    json metrics = json::array();
    for (const BandMetric& metric : *bandMetrics) {
      metrics.push_back(bandMetricJSON(metric));
    }
    document["bandMetrics"] = std::move(metrics);
  }
  if (directionalAntenna) {
    document["antennaPattern"] = ProfileFields::directionalAntennaJSON(*directionalAntenna);
  }
  if (parameters.propagationModel == PropagationModelType::longleyRice) {
    document["longleyRice"] = modelSettings.longleyRice;
  }
  if (detail != AnalysisDetail::standard) {
    document["detail"] = std::string(rawValue(detail));
  }
  if (modelSettings.calibrationOffsetDb != 0.0) {
    document["calibrationOffsetDb"] = modelSettings.calibrationOffsetDb;
  }
  if (!elevationFiles.empty()) {
    json files = json::array();
    for (const std::filesystem::path& file : elevationFiles) {
      files.push_back(file.string());
    }
    document["elevationFiles"] = std::move(files);
  }
  if (landCover) {
    document["landCover"] = landCover->string();
  }
  if (landCoverClasses) {
    document["landCoverClasses"] = landCoverClasses->string();
  }
  document["direction"] = std::string(rawValue(direction));
  if (!sites.empty()) {
    json list = json::array();
    for (const NetworkSite& site : sites) list.push_back(ProfileFields::siteJSON(site));
    document["sites"] = std::move(list);
  }
  requireFiniteNumbers(document, "");
  std::string text;
  try {
    text = document.dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception& error) {
    throw ProfileFormatError(error.what());  // text that is not valid UTF-8
  }
  if (text.size() > maximumFileBytes) {
    throw ProfileFormatError("The profile would be larger than " + std::to_string(maximumFileBytes / 1024 / 1024) +
                             " MiB (" + std::to_string(sites.size()) +
                             " sites), which no profile may be; a network this large belongs in a sites file.");
  }
  return text;
}

RepeaterProfile RepeaterProfile::readJSON(std::span<const char> bytes) {
  if (bytes.size() > maximumFileBytes) {
    throw ProfileFormatError("the file is larger than " + std::to_string(maximumFileBytes / 1024 / 1024) +
                             " MiB; a profile is a few kilobytes");
  }
  using namespace JsonFields;
  const json document = parseDocument(bytes);
  try {
    RepeaterProfile profile;
    profile.name = requiredText(document, "name");
    const auto savedAtText = requiredText(document, "savedAt");
    const auto savedAt = parseInternetDateTime(savedAtText);
    if (!savedAt) {
      throw Error("savedAt", "must be a date and time in whole seconds such as 2025-06-01T14:03:07Z, not \"" +
                                 savedAtText + "\"");
    }
    profile.savedAt = *savedAt;
    profile.parameters = object(required(document, "parameters"), "parameters").get<SiteParameters>();
    profile.unitSystemRawValue = requiredText(document, "unitSystemRawValue");
    if (const json* metrics = optional(document, "bandMetrics")) {
      std::vector<BandMetric> read;
      for (const json& element : list(*metrics, "bandMetrics")) {
        read.push_back(bandMetricFromJSON(element));
      }
      profile.bandMetrics = std::move(read);
    }
    if (const json* antenna = optional(document, "antennaPattern")) {
      profile.directionalAntenna = ProfileFields::directionalAntennaFromJSON(object(*antenna, "antennaPattern"));
    }
    if (const json* settings = optional(document, "longleyRice")) {
      profile.modelSettings.longleyRice = object(*settings, "longleyRice").get<LongleyRiceSettings>();
    }
    if (const json* offset = optional(document, "calibrationOffsetDb")) {
      profile.modelSettings.calibrationOffsetDb = number(*offset, "calibrationOffsetDb");
    }
    if (const json* listed = optional(document, "sites")) {
      std::set<std::string, std::less<>> names;
      for (const json& element : list(*listed, "sites")) {
        NetworkSite site = ProfileFields::siteFromJSON(element);
        if (!names.insert(site.name).second) {
          throw Error("sites", "must name each site once; \"" + site.name + "\" is there twice");
        }
        profile.sites.push_back(std::move(site));
      }
    }
    if (const auto detail = document.find("detail"); detail != document.end() && !detail->is_null()) {
      const std::string detailText = text(*detail, "detail");
      const auto read = fromRawValue<AnalysisDetail>(detailText);
      if (!read) {
        throw ProfileFormatError("The value of \"detail\" (\"" + detailText + "\") is not standard, fine or terrain.");
      }
      profile.detail = *read;
    }
    if (const json* files = optional(document, "elevationFiles")) {
      for (const json& file : list(*files, "elevationFiles")) {
        if (!file.is_string() || file.get<std::string>().empty()) {
          throw Error("elevationFiles", "must hold file names");
        }
        profile.elevationFiles.emplace_back(file.get<std::string>());
      }
    }
    for (const auto& [key, field] : {std::pair{"landCover", &RepeaterProfile::landCover},
                                     std::pair{"landCoverClasses", &RepeaterProfile::landCoverClasses}}) {
      if (const json* file = optional(document, key)) {
        if (!file->is_string() || file->get<std::string>().empty()) {
          throw Error(key, "must be a file name");
        }
        profile.*field = std::filesystem::path(file->get<std::string>());
      }
    }
    if (const auto direction = document.find("direction"); direction != document.end() && !direction->is_null()) {
      const auto read = direction->is_string() ? fromRawValue<LinkDirection>(direction->get<std::string>())
                                               : std::nullopt;
      if (!read) {
        throw Error("direction", "must be " + rawValueChoices<LinkDirection>());
      }
      profile.direction = *read;
    }
    return profile;
  } catch (const JsonFields::Error& error) {
    throw ProfileFormatError(error.what());
  } catch (const json::exception&) {
    // Every field is read through JsonFields, whose Error is the plain sentence; a
    // library exception would mean a field read around it, and its own text
    // ("[json.exception.type_error.302] ...") is no sentence for a user.
    throw ProfileFormatError("the file holds a value of the wrong type");
  }
}

RepeaterProfile RepeaterProfile::readFile(const std::filesystem::path& path) {
  // A folder opens as a stream that reads as empty, which would be reported as a
  // file that is no JSON.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::make_error_code(std::errc::is_a_directory));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::filesystem::filesystem_error("cannot open file", path, std::error_code(errno, std::generic_category()));
  }
  std::vector<char> bytes(maximumFileBytes + 1);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::error_code(errno, std::generic_category()));
  }
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return readJSON(bytes);
}

}  // namespace vantorel
