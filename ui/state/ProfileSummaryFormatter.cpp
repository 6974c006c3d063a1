#include "ui/state/ProfileSummaryFormatter.h"

#include <QStringList>

#include "core/link/StationPreset.h"
#include "core/profile/RepeaterProfile.h"
#include "core/units/CoordinateParsing.h"
#include "core/units/DisplayPrecision.h"
#include "core/units/NumberText.h"

namespace vantorel::ProfileSummaryFormatter {

namespace {

QString oneDecimal(double value) { return QString::fromStdString(NumberText::fixed(value, 1)); }

// A figure the user typed (or the field showed), as the field shows it.
QString asTyped(double value) {
  return QString::fromStdString(
      NumberText::trimmed(value, DisplayPrecision::typedDecimals, DisplayPrecision::summaryFewestDecimals));
}
// A height or distance converted to the unit system shown, as its field shows it.
QString asShownLength(double value) {
  return QString::fromStdString(
      NumberText::trimmed(value, DisplayPrecision::lengthDecimals, DisplayPrecision::summaryFewestDecimals));
}

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// "Antenna downtilt: 6.0° (vertical pattern used)".
QString tiltLine(const AntennaTilt& tilt) {
  return "Antenna downtilt: " + oneDecimal(tilt.downtiltDegrees) + QStringLiteral("\u00B0 (vertical pattern ") +
         (tilt.verticalPatternUsed ? "used)" : "not used)");
}

}  // namespace

QString summaryText(const SiteParameters& parameters, UnitSystem unitSystem,
                    const std::optional<CoverageResult>& coverageResult, const QString& callsign,
                    const QString& notes, ResultFreshness freshness, LinkDirection direction,
                    const ModelSettings& modelSettings) {
  const QString height = text(heightUnitLabel(unitSystem));
  const QString distance = text(distanceUnitLabel(unitSystem));
  const auto shownDistance = [&](double kilometers) {
    return oneDecimal(distanceFromKilometers(unitSystem, kilometers)) + " " + distance;
  };

  QStringList lines;
  if (!callsign.isEmpty()) {
    lines << "Callsign: " + callsign;
  }
  lines << "Site: " + QString::fromStdString(CoordinateParsing::format(parameters.location));
  // The settings as their fields show them, every digit the user typed kept.
  lines << "Antenna height: " +
               asShownLength(heightFromMeters(unitSystem, parameters.antennaHeightAboveGroundMeters)) + " " + height +
               " AGL";
  lines << "Antenna gain: " + asTyped(parameters.antennaGainDbi) + " dBi";
  lines << "Transmit power: " + asTyped(parameters.transmitPowerWatts) + " W";
  lines << "Frequency: " + asTyped(parameters.frequencyMHz) + " MHz";
  lines << "Propagation model: " + text(displayName(parameters.propagationModel));
  lines << "Analysis radius: " + asShownLength(distanceFromKilometers(unitSystem, parameters.maxAnalysisRangeKm)) +
               " " + distance;
  lines << "Receiver height: " +
               asShownLength(heightFromMeters(unitSystem, parameters.receiverHeightAboveGroundMeters)) + " " + height +
               " AGL";
  lines << "Receiver antenna gain: " + asTyped(parameters.receiverAntennaGainDbi) + " dBi";
  const std::optional<StationPreset> preset = matchingPreset(stationOf(parameters));
  lines << "Station: " + (preset ? text(displayName(*preset)) : QStringLiteral("Custom")) + ", " +
               asTyped(parameters.stationTransmitPowerWatts) + " W";
  lines << "Feed-line loss: " + asTyped(parameters.feedLineLossDb) + " dB";
  lines << "Direction: " + text(displayName(direction));
  if (const auto offset = appliedCalibrationOffsetDb(parameters.propagationModel, modelSettings)) {
    // As typed, with its sign: it is added to every level.
    lines << "Calibration offset: " + (*offset > 0.0 ? QStringLiteral("+") : QString()) + asTyped(*offset) + " dB";
  }
  lines << QString();
  if (!coverageResult) {
    lines << "(No coverage calculation run yet)";
  } else if (freshness == ResultFreshness::outdated) {
    lines << "(Inputs changed since the last calculation)";
  } else {
    lines << "Coverage results:";
    for (const RepeaterProfile::BandMetric& metric : RepeaterProfile::bandMetricsOf(*coverageResult)) {
      lines << "  " + QString::fromStdString(metric.bandLabel) + ": max " + shownDistance(metric.maxRangeKm) +
                   ", avg " + shownDistance(metric.averageRangeKm);
    }
    if (coverageResult->antennaTilt) {
      lines << "  " + tiltLine(*coverageResult->antennaTilt);
    }
  }
  if (!notes.isEmpty()) {
    lines << QString() << "Notes: " + notes;
  }
  return lines.join('\n');
}

QString coverageInWords(const CoverageResult& result, UnitSystem unitSystem) {
  const QString distance = text(distanceUnitLabel(unitSystem));
  const auto shownDistance = [&](double kilometers) {
    return oneDecimal(distanceFromKilometers(unitSystem, kilometers)) + " " + distance;
  };
  QStringList bands;
  for (const RepeaterProfile::BandMetric& metric : RepeaterProfile::bandMetricsOf(result)) {
    bands << QString::fromStdString(metric.bandLabel) + " to " + shownDistance(metric.maxRangeKm) + " max, " +
                 shownDistance(metric.averageRangeKm) + " average";
  }
  const QString coverage = result.direction == LinkDirection::talkOut
                               ? QStringLiteral("Coverage")
                               : text(displayName(result.direction)) + " coverage";
  if (bands.isEmpty()) {
    return coverage + ": no signal bands in this result.";
  }
  QString words = coverage + ": " + bands.join("; ") + ".";
  if (result.antennaTilt) {
    words += " " + tiltLine(*result.antennaTilt) + ".";
  }
  return words;
}

}  // namespace vantorel::ProfileSummaryFormatter
