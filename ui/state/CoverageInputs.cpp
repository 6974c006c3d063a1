#include "ui/state/CoverageInputs.h"

#include "ui/state/LocalCoordinateText.h"
#include "ui/state/RefusalWording.h"

#include "core/run/RunRefusals.h"
#include "core/units/CoordinateParsing.h"
#include "core/units/NumberText.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

namespace {

QString sixDecimals(double degrees) { return QString::fromStdString(NumberText::fixed(degrees, 6)); }

// Field by field, numbers by sameValue: a run input of NaN written again is no change.
bool sameParameters(const std::optional<SiteParameters>& a, const std::optional<SiteParameters>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return a->location == b->location &&
         sameValue(a->antennaHeightAboveGroundMeters, b->antennaHeightAboveGroundMeters) &&
         sameValue(a->antennaGainDbi, b->antennaGainDbi) && sameValue(a->transmitPowerWatts, b->transmitPowerWatts) &&
         sameValue(a->frequencyMHz, b->frequencyMHz) && sameValue(a->maxAnalysisRangeKm, b->maxAnalysisRangeKm) &&
         a->propagationModel == b->propagationModel &&
         sameValue(a->receiverHeightAboveGroundMeters, b->receiverHeightAboveGroundMeters) &&
         sameValue(a->receiverAntennaGainDbi, b->receiverAntennaGainDbi) &&
         sameValue(a->feedLineLossDb, b->feedLineLossDb) &&
         sameValue(a->stationTransmitPowerWatts, b->stationTransmitPowerWatts);
}

bool samePercentages(const std::variant<TimeLocationSituation, ReliabilityConfidence>& a,
                     const std::variant<TimeLocationSituation, ReliabilityConfidence>& b) {
  if (a.index() != b.index()) {
    return false;
  }
  if (const auto* tls = std::get_if<TimeLocationSituation>(&a)) {
    const auto& other = std::get<TimeLocationSituation>(b);
    return sameValue(tls->timePercent, other.timePercent) && sameValue(tls->locationPercent, other.locationPercent) &&
           sameValue(tls->situationPercent, other.situationPercent);
  }
  const auto& rc = std::get<ReliabilityConfidence>(a);
  const auto& other = std::get<ReliabilityConfidence>(b);
  return sameValue(rc.reliabilityPercent, other.reliabilityPercent) &&
         sameValue(rc.confidencePercent, other.confidencePercent);
}

}  // namespace

bool sameValue(const LongleyRiceSettings& a, const LongleyRiceSettings& b) {
  return a.polarization == b.polarization && a.climate == b.climate &&
         sameValue(a.surfaceRefractivityNUnits, b.surfaceRefractivityNUnits) &&
         sameValue(a.ground.relativePermittivity, b.ground.relativePermittivity) &&
         sameValue(a.ground.conductivitySiemensPerMeter, b.ground.conductivitySiemensPerMeter) &&
         a.variabilityMode == b.variabilityMode && a.noLocationVariability == b.noLocationVariability &&
         a.noSituationVariability == b.noSituationVariability && samePercentages(a.percentages, b.percentages);
}

CoverageInputs::CoverageInputs(UserMessages& messages, QObject* parent) : QObject(parent), messages_(messages) {}

// --- Derived properties ------------------------------------------------------

std::optional<GeoCoordinate> CoverageInputs::siteLocation() const {
  return CoordinateParsing::fromFields(latitudeText_.toStdString(), longitudeText_.toStdString());
}

std::optional<SiteParameters> CoverageInputs::currentParameters() const {
  const auto location = siteLocation();
  if (!location) {
    return std::nullopt;
  }
  SiteParameters parameters(*location, antennaHeightMeters_, antennaGainDbi_, transmitPowerWatts_, frequencyMHz_,
                            maxAnalysisRangeKm_, propagationModel_, receiverHeightMeters_, receiverAntennaGainDbi_);
  parameters.feedLineLossDb = feedLineLossDb_;
  parameters.stationTransmitPowerWatts = stationTransmitPowerWatts_;
  return parameters;
}

std::optional<SiteParameters> CoverageInputs::validatedRunParameters(RunRefusal& refusal) const {
  const auto parameters = currentParameters();
  if (!parameters) {
    refusal = RunRefusal{RunInput::location, std::string(RunRefusals::invalidLocationMessage), {}};
    return std::nullopt;
  }
  const auto patternAzimuth = antennaPattern_ ? std::optional<double>(antennaAzimuthDegrees_) : std::nullopt;
  const auto patternDowntilt = antennaPattern_ ? std::optional<double>(antennaDowntiltDegrees_) : std::nullopt;
  if (auto refused = RunRefusals::check(*parameters, patternAzimuth, modelSettings(), patternDowntilt)) {
    refusal = std::move(*refused);
    refusal.message = RefusalWording::inUnits(refusal, unitSystem_, *parameters, modelSettings());
    return std::nullopt;
  }
  return parameters;
}

AntennaOffsets CoverageInputs::antennaOffsets() const {
  // No pattern: no function at all, so the run is exactly the omnidirectional one.
  if (!antennaPattern_) {
    return {};
  }
  return makeAntennaOffsets(antennaPattern_, antennaAzimuthDegrees_, antennaDowntiltDegrees_);
}

std::optional<DirectionalAntenna> CoverageInputs::directionalAntenna() const {
  if (!antennaPattern_) {
    return std::nullopt;
  }
  return DirectionalAntenna{*antennaPattern_, antennaAzimuthDegrees_, antennaDowntiltDegrees_};
}

CoverageInputs::Derived CoverageInputs::derived() const {
  return {siteLocation(), currentParameters(), antennaHeightDisplay(), receiverHeightDisplay(),
          maxAnalysisRangeDisplay()};
}

void CoverageInputs::emitDerivedChanges(const Derived& before) {
  const Derived after = derived();
  if (!sameValue(before.antennaHeightDisplay, after.antennaHeightDisplay)) {
    emit antennaHeightDisplayChanged();
  }
  if (!sameValue(before.receiverHeightDisplay, after.receiverHeightDisplay)) {
    emit receiverHeightDisplayChanged();
  }
  if (!sameValue(before.maxAnalysisRangeDisplay, after.maxAnalysisRangeDisplay)) {
    emit maxAnalysisRangeDisplayChanged();
  }
  if (before.siteLocation != after.siteLocation) {
    emit siteLocationChanged();
  }
  if (!sameParameters(before.currentParameters, after.currentParameters)) {
    emit currentParametersChanged();
  }
}

// --- Operations --------------------------------------------------------------

void CoverageInputs::applyPastedCoordinate() {
  const auto coordinate = LocalCoordinateText::parse(pasteCoordinateText_);
  if (!coordinate) {
    // The example in the user's own notation first.
    const GeoCoordinate example(36.578581, -118.291995);
    const QString local = LocalCoordinateText::format(example);
    const QString c = LocalCoordinateText::format(example, QLocale::c());
    messages_.setErrorMessage("Couldn't parse \"" + pasteCoordinateText_ + "\" as coordinates. Expected something like " +
                                  local + (local == c ? QString() : " or " + c) + ".",
                              RunInput::location);
    return;
  }
  setLatitudeText(sixDecimals(coordinate->latitude));
  setLongitudeText(sixDecimals(coordinate->longitude));
  setPasteCoordinateText(QString());
  messages_.clearError();
}

void CoverageInputs::applyDeviceLocation(const GeoCoordinate& coordinate) {
  setLatitudeText(sixDecimals(coordinate.latitude));
  setLongitudeText(sixDecimals(coordinate.longitude));
  messages_.clearError();
}

void CoverageInputs::applyBandPreset(BandPreset preset) {
  setBandPreset(preset);
  if (const auto frequency = defaultFrequencyMHz(preset)) {
    setFrequencyMHz(*frequency);
  }
}

void CoverageInputs::applyProfile(const RepeaterProfile& profile) {
  const SiteParameters& p = profile.parameters;
  setLatitudeText(sixDecimals(p.location.latitude));
  setLongitudeText(sixDecimals(p.location.longitude));
  setPasteCoordinateText(QString::fromStdString(CoordinateParsing::format(p.location)));
  setAntennaHeightMeters(p.antennaHeightAboveGroundMeters);
  setAntennaGainDbi(p.antennaGainDbi);
  setTransmitPowerWatts(p.transmitPowerWatts);
  setFrequencyMHz(p.frequencyMHz);
  setMaxAnalysisRangeKm(p.maxAnalysisRangeKm);
  setPropagationModel(p.propagationModel);
  setReceiverHeightMeters(p.receiverHeightAboveGroundMeters);
  setReceiverAntennaGainDbi(p.receiverAntennaGainDbi);
  setFeedLineLossDb(p.feedLineLossDb);
  setStationTransmitPowerWatts(p.stationTransmitPowerWatts);
  // The profile keeps no preset: the one whose own frequency this is, else custom.
  BandPreset preset = BandPreset::customBand;
  for (const BandPreset candidate : allCases<BandPreset>()) {
    if (defaultFrequencyMHz(candidate) == p.frequencyMHz) {
      preset = candidate;
    }
  }
  setBandPreset(preset);
  if (const auto system = fromRawValue<UnitSystem>(profile.unitSystemRawValue)) {
    setUnitSystem(*system);
  }
  if (profile.directionalAntenna) {
    setAntennaPattern(std::make_shared<const AntennaPattern>(profile.directionalAntenna->pattern));
    setAntennaAzimuthDegrees(profile.directionalAntenna->azimuthDegrees);
    setAntennaDowntiltDegrees(profile.directionalAntenna->downtiltDegrees);
  } else {
    setAntennaPattern(nullptr);
    setAntennaAzimuthDegrees(RunDefaults::antennaAzimuthDegrees);
    setAntennaDowntiltDegrees(RunDefaults::antennaDowntiltDegrees);
  }
  setAnalysisDetail(profile.detail);
  setLongleyRiceSettings(profile.modelSettings.longleyRice);
}

}  // namespace vantorel
