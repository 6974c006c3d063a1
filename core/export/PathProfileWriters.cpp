#include "core/export/PathProfileWriters.h"

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/export/CoverageWriters.h"
#include "core/export/PathLossWriters.h"
#include "core/link/StationPreset.h"

namespace vantorel {

std::string_view rawValue(PathProfileFormat format) {
  switch (format) {
    case PathProfileFormat::json:
      return "json";
    case PathProfileFormat::csv:
      return "csv";
  }
  return "json";
}

void writePathProfileJSON(std::ostream& out, const PathProfile& profile) {
  nlohmann::json bands = nlohmann::json::array();
  for (const CoverageBand& band : profile.bands) {
    bands.push_back(bandJSON(band));
  }
  nlohmann::json points = nlohmann::json::array();
  for (const PathProfilePoint& point : profile.points) {
    points.push_back({
        {"distanceMeters", point.distanceMeters},
        {"latitude", point.coordinate.latitude},
        {"longitude", point.coordinate.longitude},
        {"groundElevationMeters", point.groundElevationMeters},
        {"earthBulgeMeters", point.earthBulgeMeters},
        {"lineHeightMeters", point.lineHeightMeters},
        {"firstFresnelRadiusMeters", point.firstFresnelRadiusMeters},
    });
  }
  nlohmann::json edges = nlohmann::json::array();
  for (const DiffractionEdge& edge : profile.diffractionEdges) {
    edges.push_back({
        {"pointIndex", edge.pointIndex},
        {"distanceMeters", profile.points[static_cast<std::size_t>(edge.pointIndex)].distanceMeters},
        {"lowIndex", edge.lowIndex},
        {"highIndex", edge.highIndex},
        {"level", edge.level},
        {"heightAboveLineMeters", edge.heightAboveLineMeters},
        {"diffractionParameter", edge.diffractionParameter},
        {"lossDb", edge.lossDb},
    });
  }
  nlohmann::json document = {
      {"siteParameters", profile.siteParameters},
      {"destination", profile.destination},
      {"bearingDegrees", profile.bearingDegrees},
      {"distanceMeters", profile.distanceMeters},
      {"sampleSpacingMeters", profile.sampleSpacingMeters},
      {"beyondAnalysisRange", profile.beyondAnalysisRange},
      {"transmitterHeightASL", profile.transmitterHeightASL},
      {"receiverHeightASL", profile.receiverHeightASL},
      {"score", profile.score},
      {"direction", rawValue(profile.direction)},
      {"station", stationName(profile.siteParameters)},
      {"talkOutLevelDbm", profile.talkOutLevelDbm ? nlohmann::json(*profile.talkOutLevelDbm) : nlohmann::json(nullptr)},
      {"talkInLevelDbm", profile.talkInLevelDbm ? nlohmann::json(*profile.talkInLevelDbm) : nlohmann::json(nullptr)},
      {"scoreUnit", scoreUnit(profile.siteParameters.propagationModel)},
      {"band", profile.band ? bandJSON(*profile.band) : nlohmann::json(nullptr)},
      {"bands", std::move(bands)},
      {"points", std::move(points)},
      {"diffractionEdges", std::move(edges)},
      {"limitingPointIndex",
       profile.limitingPointIndex ? nlohmann::json(*profile.limitingPointIndex) : nlohmann::json(nullptr)},
  };
  if (profile.clutter) {
    nlohmann::json clutter = *profile.clutter;
    clutter["stationCorrection"] =
        profile.stationCorrection
            ? nlohmann::json{{"antennaHeightMeters", profile.stationCorrection->antennaHeightAGL},
                             {"lossDb", profile.stationCorrection->lossDb}}
            : nlohmann::json(nullptr);
    document["clutter"] = std::move(clutter);
  }
  if (profile.siteParameters.propagationModel == PropagationModelType::longleyRice) {
    document["longleyRice"] = profile.modelSettings.longleyRice;
    document["longleyRicePrediction"] =
        profile.longleyRice ? longleyRicePredictionJSON(*profile.longleyRice) : nlohmann::json(nullptr);
  }
  if (const auto offset = appliedCalibrationOffsetDb(profile.siteParameters.propagationModel, profile.modelSettings)) {
    document["calibrationOffsetDb"] = *offset;
  }
  if (profile.verticalPattern) {
    document["verticalPattern"] = {{"depressionDegrees", profile.verticalPattern->depressionDegrees},
                                   {"lossDb", profile.verticalPattern->lossDb}};
  }
  out << document.dump(2) << '\n';
}

void writePathProfileCSV(std::ostream& out, const PathProfile& profile) {
  out << "distanceMeters,latitude,longitude,groundElevationMeters,earthBulgeMeters,lineHeightMeters,"
         "firstFresnelRadiusMeters,edgeLevel,edgeLossDb,limitingPoint,score,bandId,talkOutLevelDbm,talkInLevelDbm\n";
  std::map<std::int64_t, const DiffractionEdge*> edgeAt;
  for (const DiffractionEdge& edge : profile.diffractionEdges) {
    edgeAt.emplace(edge.pointIndex, &edge);
  }
  for (std::size_t i = 0; i < profile.points.size(); ++i) {
    const PathProfilePoint& p = profile.points[i];
    const auto index = static_cast<std::int64_t>(i);
    out << formatRoundTrip(p.distanceMeters) << ',' << formatRoundTrip(p.coordinate.latitude) << ','
        << formatRoundTrip(p.coordinate.longitude) << ',' << formatRoundTrip(p.groundElevationMeters) << ','
        << formatRoundTrip(p.earthBulgeMeters) << ',' << formatRoundTrip(p.lineHeightMeters) << ','
        << formatRoundTrip(p.firstFresnelRadiusMeters) << ',';
    if (const auto edge = edgeAt.find(index); edge != edgeAt.end()) {
      out << edge->second->level << ',' << formatRoundTrip(edge->second->lossDb);
    } else {
      out << ',';
    }
    out << ',' << (profile.limitingPointIndex == index ? "1" : "") << ',';
    if (i + 1 == profile.points.size()) {
      out << formatRoundTrip(profile.score) << ',' << (profile.band ? csvField(profile.band->id) : "") << ','
          << (profile.talkOutLevelDbm ? formatRoundTrip(*profile.talkOutLevelDbm) : "") << ','
          << (profile.talkInLevelDbm ? formatRoundTrip(*profile.talkInLevelDbm) : "");
    } else {
      out << ",,,";
    }
    out << '\n';
  }
}

void writePathProfile(std::ostream& out, PathProfileFormat format, const PathProfile& profile) {
  switch (format) {
    case PathProfileFormat::json:
      writePathProfileJSON(out, profile);
      return;
    case PathProfileFormat::csv:
      writePathProfileCSV(out, profile);
      return;
  }
}

}  // namespace vantorel
