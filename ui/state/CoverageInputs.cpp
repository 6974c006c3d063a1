#include "ui/state/CoverageInputs.h"

#include <algorithm>

#include "core/run/RunRefusals.h"
#include "core/terrain/LandCoverMap.h"
#include "core/units/CoordinateParsing.h"
#include "core/units/NumberText.h"
#include "platform/files/Files.h"
#include "ui/state/LocalCoordinateText.h"
#include "ui/state/RefusalWording.h"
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
          maxAnalysisRangeDisplay(), stationPreset()};
}

void CoverageInputs::setLandCover(std::optional<std::filesystem::path> map,
                                  std::optional<std::filesystem::path> classes) {
  write(landCover_, LandCover{std::move(map), std::move(classes)}, &CoverageInputs::landCoverChanged);
}

// Out of line and without optionals passed through: g++ 12 at -O1 under the
// sanitizers takes an empty optional path moved into the record for one read
// uninitialised (-Wmaybe-uninitialized) when this is inlined into a caller.
void CoverageInputs::clearLandCover() { write(landCover_, LandCover{}, &CoverageInputs::landCoverChanged); }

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
  if (before.stationPreset != after.stationPreset) {
    emit stationPresetChanged();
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

void CoverageInputs::applyStationPreset(StationPreset preset) {
  const StationPresetValues values = presetValues(preset);
  setStationTransmitPowerWatts(values.transmitPowerWatts);
  setReceiverAntennaGainDbi(values.antennaGainDbi);
  setReceiverHeightMeters(values.antennaHeightAboveGroundMeters);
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
  setLinkDirection(profile.direction);
  setLongleyRiceSettings(profile.modelSettings.longleyRice);
  setCalibrationOffsetDb(profile.modelSettings.calibrationOffsetDb);
  setElevationFilePaths(profile.elevationFiles);
  setLandCover(profile.landCover, profile.landCover ? profile.landCoverClasses : std::nullopt);
}

namespace {

QString elevationFileRefusal(const RasterFileError& error) {
  return QStringLiteral("Couldn't use the elevation file ") + QString::fromStdString(error.what());
}

}  // namespace

std::shared_ptr<const ElevationFile> CoverageInputs::openElevationFile(const std::filesystem::path& path) const {
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(path, error);
  const auto size = error ? 0 : std::filesystem::file_size(path, error);
  if (!error) {
    const auto kept = openedFiles_.find(path);
    if (kept != openedFiles_.end() && kept->second.modified == modified && kept->second.size == size) {
      return kept->second.file;
    }
  }
  std::shared_ptr<const ElevationFile> file = ElevationFile::open(path);
  if (!error) {
    openedFiles_[path] = OpenedFile{modified, size, file};
  }
  return file;
}

std::optional<std::vector<std::shared_ptr<const ElevationFile>>> CoverageInputs::openElevationFiles(
    RunRefusal& refusal) const {
  // Only the files listed stay open.
  std::erase_if(openedFiles_, [this](const auto& entry) {
    return std::find(elevationFilePaths_.begin(), elevationFilePaths_.end(), entry.first) ==
           elevationFilePaths_.end();
  });
  std::vector<std::shared_ptr<const ElevationFile>> files;
  for (const std::filesystem::path& path : elevationFilePaths_) {
    try {
      files.push_back(openElevationFile(path));
    } catch (const RasterFileError& error) {
      refusal = RunRefusal{RunInput::elevationFiles, elevationFileRefusal(error).toStdString(), {}};
      return std::nullopt;
    }
  }
  return files;
}

namespace {

// The legend of `classes`, ESA WorldCover's without; throws what reading it throws.
// A named pipe or a device is refused unread: it is read on the main thread.
LandCoverLegend legendOf(const std::optional<std::filesystem::path>& classes) {
  if (classes && files::isPipeOrDevice(*classes)) {
    throw LandCoverClassesError(classes->string() + ": " + pipeOrDeviceReason().toStdString());
  }
  return classes ? LandCoverLegend::readFile(*classes) : LandCoverLegend::worldCover();
}

QString landCoverRefusal(const std::string& what) {
  return QStringLiteral("Couldn't use the land cover ") + QString::fromStdString(what);
}

}  // namespace

std::optional<std::shared_ptr<const StationSurroundings>> CoverageInputs::openLandCover(
    const SiteParameters& parameters, RunRefusal& refusal) const {
  if (!landCover_.map) {
    return std::shared_ptr<const StationSurroundings>();
  }
  if (auto refused = RunRefusals::checkClutter(parameters)) {
    refusal = std::move(*refused);
    return std::nullopt;
  }
  try {
    return std::make_shared<const LandCoverClutter>(LandCoverMap::open(*landCover_.map, legendOf(landCover_.classes)));
  } catch (const RasterFileError& error) {
    refusal = RunRefusal{RunInput::landCover, landCoverRefusal(error.what()).toStdString(), {}};
  } catch (const LandCoverClassesError& error) {
    refusal = RunRefusal{RunInput::landCover, landCoverRefusal(error.what()).toStdString(), {}};
  } catch (const std::filesystem::filesystem_error& error) {
    refusal = RunRefusal{RunInput::landCover,
                         landCoverRefusal(landCover_.classes->string() + ": " + error.code().message()).toStdString(),
                         {}};
  }
  return std::nullopt;
}

void CoverageInputs::chooseLandCover(const std::filesystem::path& path) {
  try {
    LandCoverMap::open(path, LandCoverLegend::worldCover());
  } catch (const RasterFileError& error) {
    messages_.setErrorMessage(landCoverRefusal(error.what()), RunInput::landCover);
    return;
  }
  messages_.clearError();
  setLandCover(path, landCover_.classes);
}

void CoverageInputs::chooseLandCoverClasses(const std::filesystem::path& path) {
  try {
    legendOf(path);
  } catch (const LandCoverClassesError& error) {
    messages_.setErrorMessage(landCoverRefusal(error.what()), RunInput::landCover);
    return;
  } catch (const std::filesystem::filesystem_error& error) {
    messages_.setErrorMessage(landCoverRefusal(path.string() + ": " + error.code().message()), RunInput::landCover);
    return;
  }
  messages_.clearError();
  setLandCover(landCover_.map, path);
}

void CoverageInputs::addElevationFile(const std::filesystem::path& path) {
  try {
    openElevationFile(path);
  } catch (const RasterFileError& error) {
    messages_.setErrorMessage(elevationFileRefusal(error), RunInput::elevationFiles);
    return;
  }
  messages_.clearError();
  if (std::find(elevationFilePaths_.begin(), elevationFilePaths_.end(), path) != elevationFilePaths_.end()) {
    return;
  }
  std::vector<std::filesystem::path> paths = elevationFilePaths_;
  paths.push_back(path);
  setElevationFilePaths(std::move(paths));
}

void CoverageInputs::removeElevationFile(std::size_t index) {
  if (index >= elevationFilePaths_.size()) {
    return;
  }
  std::vector<std::filesystem::path> paths = elevationFilePaths_;
  paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(index));
  setElevationFilePaths(std::move(paths));
}

void CoverageInputs::moveElevationFile(std::size_t index, bool towardsFirst) {
  if (index >= elevationFilePaths_.size() || (towardsFirst && index == 0) ||
      (!towardsFirst && index + 1 >= elevationFilePaths_.size())) {
    return;
  }
  std::vector<std::filesystem::path> paths = elevationFilePaths_;
  std::swap(paths[index], paths[towardsFirst ? index - 1 : index + 1]);
  setElevationFilePaths(std::move(paths));
}

}  // namespace vantorel
