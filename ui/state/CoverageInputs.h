#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/antenna/AntennaPattern.h"
#include "core/engine/BandPreset.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/link/LinkDirection.h"
#include "core/link/StationPreset.h"
#include "core/profile/RepeaterProfile.h"
#include "core/run/AnalysisDetail.h"
#include "core/run/RunDefaults.h"
#include "core/run/RunRefusals.h"
#include "core/engine/StationSurroundings.h"
#include "core/terrain/ElevationFile.h"
#include "core/units/UnitSystem.h"
#include "ui/state/StoredValue.h"

namespace vantorel {

class UserMessages;

// Settings written again with no number where there was none are no change (NaN, as
// for the other fields); compared field by field.
bool sameValue(const LongleyRiceSettings& a, const LongleyRiceSettings& b);

// Everything the user types or picks for a run, with the program's starting values
// (RunDefaults). Heights are stored in metres and the radius in kilometres whatever
// unit system is shown; the *Display properties convert. Inputs are accepted as
// written and checked only when used (siteLocation, currentParameters, the run).
//
// Each signal is emitted after its value changed, never for an equal write; a
// derived property's signal follows when its own value changed. Signals carry no
// arguments: re-read the property. Thread safety: main thread only.
class CoverageInputs final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString latitudeText READ latitudeText WRITE setLatitudeText NOTIFY latitudeTextChanged)
  Q_PROPERTY(QString longitudeText READ longitudeText WRITE setLongitudeText NOTIFY longitudeTextChanged)
  Q_PROPERTY(QString pasteCoordinateText READ pasteCoordinateText WRITE setPasteCoordinateText NOTIFY
                 pasteCoordinateTextChanged)
  Q_PROPERTY(vantorel::UnitSystem unitSystem READ unitSystem WRITE setUnitSystem NOTIFY unitSystemChanged)
  Q_PROPERTY(double antennaHeightMeters READ antennaHeightMeters WRITE setAntennaHeightMeters NOTIFY
                 antennaHeightMetersChanged)
  Q_PROPERTY(double antennaGainDbi READ antennaGainDbi WRITE setAntennaGainDbi NOTIFY antennaGainDbiChanged)
  Q_PROPERTY(double transmitPowerWatts READ transmitPowerWatts WRITE setTransmitPowerWatts NOTIFY
                 transmitPowerWattsChanged)
  Q_PROPERTY(vantorel::BandPreset bandPreset READ bandPreset WRITE setBandPreset NOTIFY bandPresetChanged)
  Q_PROPERTY(double frequencyMHz READ frequencyMHz WRITE setFrequencyMHz NOTIFY frequencyMHzChanged)
  Q_PROPERTY(double maxAnalysisRangeKm READ maxAnalysisRangeKm WRITE setMaxAnalysisRangeKm NOTIFY
                 maxAnalysisRangeKmChanged)
  Q_PROPERTY(vantorel::PropagationModelType propagationModel READ propagationModel WRITE setPropagationModel NOTIFY
                 propagationModelChanged)
  Q_PROPERTY(double receiverHeightMeters READ receiverHeightMeters WRITE setReceiverHeightMeters NOTIFY
                 receiverHeightMetersChanged)
  Q_PROPERTY(double receiverAntennaGainDbi READ receiverAntennaGainDbi WRITE setReceiverAntennaGainDbi NOTIFY
                 receiverAntennaGainDbiChanged)
  Q_PROPERTY(double feedLineLossDb READ feedLineLossDb WRITE setFeedLineLossDb NOTIFY feedLineLossDbChanged)
  Q_PROPERTY(double stationTransmitPowerWatts READ stationTransmitPowerWatts WRITE setStationTransmitPowerWatts NOTIFY
                 stationTransmitPowerWattsChanged)
  Q_PROPERTY(double antennaAzimuthDegrees READ antennaAzimuthDegrees WRITE setAntennaAzimuthDegrees NOTIFY
                 antennaAzimuthDegreesChanged)
  Q_PROPERTY(double antennaDowntiltDegrees READ antennaDowntiltDegrees WRITE setAntennaDowntiltDegrees NOTIFY
                 antennaDowntiltDegreesChanged)
  Q_PROPERTY(vantorel::LinkDirection linkDirection READ linkDirection WRITE setLinkDirection NOTIFY
                 linkDirectionChanged)
  Q_PROPERTY(vantorel::AnalysisDetail analysisDetail READ analysisDetail WRITE setAnalysisDetail NOTIFY
                 analysisDetailChanged)
  Q_PROPERTY(double calibrationOffsetDb READ calibrationOffsetDb WRITE setCalibrationOffsetDb NOTIFY
                 calibrationOffsetDbChanged)
  Q_PROPERTY(double antennaHeightDisplay READ antennaHeightDisplay WRITE setAntennaHeightDisplay NOTIFY
                 antennaHeightDisplayChanged)
  Q_PROPERTY(double receiverHeightDisplay READ receiverHeightDisplay WRITE setReceiverHeightDisplay NOTIFY
                 receiverHeightDisplayChanged)
  Q_PROPERTY(double maxAnalysisRangeDisplay READ maxAnalysisRangeDisplay WRITE setMaxAnalysisRangeDisplay NOTIFY
                 maxAnalysisRangeDisplayChanged)

 public:
  // `messages` receives the input actions' outcomes; it must outlive this object.
  explicit CoverageInputs(UserMessages& messages, QObject* parent = nullptr);

  // --- Stored properties ---
  // The site as its two fields hold it; the source of siteLocation.
  const QString& latitudeText() const { return latitudeText_; }
  void setLatitudeText(const QString& text) { write(latitudeText_, text, &CoverageInputs::latitudeTextChanged); }
  const QString& longitudeText() const { return longitudeText_; }
  void setLongitudeText(const QString& text) { write(longitudeText_, text, &CoverageInputs::longitudeTextChanged); }
  // The "lat, lon" pair the user types or pastes.
  const QString& pasteCoordinateText() const { return pasteCoordinateText_; }
  void setPasteCoordinateText(const QString& text) {
    write(pasteCoordinateText_, text, &CoverageInputs::pasteCoordinateTextChanged);
  }
  UnitSystem unitSystem() const { return unitSystem_; }
  void setUnitSystem(UnitSystem system) { write(unitSystem_, system, &CoverageInputs::unitSystemChanged); }
  double antennaHeightMeters() const { return antennaHeightMeters_; }
  void setAntennaHeightMeters(double m) { write(antennaHeightMeters_, m, &CoverageInputs::antennaHeightMetersChanged); }
  double antennaGainDbi() const { return antennaGainDbi_; }
  void setAntennaGainDbi(double dbi) { write(antennaGainDbi_, dbi, &CoverageInputs::antennaGainDbiChanged); }
  double transmitPowerWatts() const { return transmitPowerWatts_; }
  void setTransmitPowerWatts(double w) { write(transmitPowerWatts_, w, &CoverageInputs::transmitPowerWattsChanged); }
  BandPreset bandPreset() const { return bandPreset_; }
  void setBandPreset(BandPreset preset) { write(bandPreset_, preset, &CoverageInputs::bandPresetChanged); }
  double frequencyMHz() const { return frequencyMHz_; }
  void setFrequencyMHz(double mhz) { write(frequencyMHz_, mhz, &CoverageInputs::frequencyMHzChanged); }
  double maxAnalysisRangeKm() const { return maxAnalysisRangeKm_; }
  void setMaxAnalysisRangeKm(double km) { write(maxAnalysisRangeKm_, km, &CoverageInputs::maxAnalysisRangeKmChanged); }
  PropagationModelType propagationModel() const { return propagationModel_; }
  void setPropagationModel(PropagationModelType model) {
    write(propagationModel_, model, &CoverageInputs::propagationModelChanged);
  }
  double receiverHeightMeters() const { return receiverHeightMeters_; }
  void setReceiverHeightMeters(double m) {
    write(receiverHeightMeters_, m, &CoverageInputs::receiverHeightMetersChanged);
  }
  double receiverAntennaGainDbi() const { return receiverAntennaGainDbi_; }
  void setReceiverAntennaGainDbi(double dbi) {
    write(receiverAntennaGainDbi_, dbi, &CoverageInputs::receiverAntennaGainDbiChanged);
  }
  // The repeater's feed line and duplexer, dB; costs both directions.
  double feedLineLossDb() const { return feedLineLossDb_; }
  void setFeedLineLossDb(double db) { write(feedLineLossDb_, db, &CoverageInputs::feedLineLossDbChanged); }
  // The user's station transmitter, W (talk-in); its antenna is the receiver's.
  double stationTransmitPowerWatts() const { return stationTransmitPowerWatts_; }
  void setStationTransmitPowerWatts(double w) {
    write(stationTransmitPowerWatts_, w, &CoverageInputs::stationTransmitPowerWattsChanged);
  }
  // The repeater's directional antenna; null means omnidirectional. Shared and
  // immutable, so a run keeps the pattern it started with; a new pattern object is a
  // change even when it reads the same.
  const std::shared_ptr<const AntennaPattern>& antennaPattern() const { return antennaPattern_; }
  void setAntennaPattern(std::shared_ptr<const AntennaPattern> pattern) {
    write(antennaPattern_, std::move(pattern), &CoverageInputs::antennaPatternChanged);
  }
  // Where the pattern's boresight points, degrees clockwise from true north; used only
  // while a pattern is set, and checked by the run (0 up to but not 360).
  double antennaAzimuthDegrees() const { return antennaAzimuthDegrees_; }
  void setAntennaAzimuthDegrees(double degrees) {
    write(antennaAzimuthDegrees_, degrees, &CoverageInputs::antennaAzimuthDegreesChanged);
  }
  // How far the antenna is leaned forward, towards the azimuth, degrees, positive
  // down (DirectionalAntenna::downtiltDegrees); used only while a pattern is set,
  // acts only through its vertical cut, and checked by the run (-30 to 30).
  double antennaDowntiltDegrees() const { return antennaDowntiltDegrees_; }
  void setAntennaDowntiltDegrees(double degrees) {
    write(antennaDowntiltDegrees_, degrees, &CoverageInputs::antennaDowntiltDegreesChanged);
  }

  // Which way of the link the map, the figures and the path profile show: the
  // Talk-out / Talk-in / Both ways picker. A window's run computes all three, so a
  // change of it needs no new run and never makes a result outdated; saved in
  // profiles.
  LinkDirection linkDirection() const { return linkDirection_; }
  void setLinkDirection(LinkDirection direction) {
    write(linkDirection_, direction, &CoverageInputs::linkDirectionChanged);
  }

  // How finely a run casts its fan (bearings × samples); saved in profiles.
  AnalysisDetail analysisDetail() const { return analysisDetail_; }
  void setAnalysisDetail(AnalysisDetail detail) {
    write(analysisDetail_, detail, &CoverageInputs::analysisDetailChanged);
  }

  // The Longley-Rice model's settings: climate, ground, polarization, N0 and the
  // statistics. Kept whatever model is chosen, so switching models loses nothing;
  // read by that model only, and checked by the run (RunRefusals) only under it.
  const LongleyRiceSettings& longleyRiceSettings() const { return longleyRiceSettings_; }
  void setLongleyRiceSettings(const LongleyRiceSettings& settings) {
    write(longleyRiceSettings_, settings, &CoverageInputs::longleyRiceSettingsChanged);
  }

  // dB added to every predicted level (ModelSettings::calibrationOffsetDb); kept
  // whatever model is chosen, checked by the run, saved in profiles.
  double calibrationOffsetDb() const { return calibrationOffsetDb_; }
  void setCalibrationOffsetDb(double offsetDb) {
    write(calibrationOffsetDb_, offsetDb, &CoverageInputs::calibrationOffsetDbChanged);
  }

  // The elevation model files in front of the SRTM tiles, in the order they answer
  // (ElevationFile, LayeredElevationProvider); empty: the tiles alone. Saved in
  // profiles as paths.
  const std::vector<std::filesystem::path>& elevationFilePaths() const { return elevationFilePaths_; }
  void setElevationFilePaths(std::vector<std::filesystem::path> paths) {
    write(elevationFilePaths_, std::move(paths), &CoverageInputs::elevationFilePathsChanged);
  }

  // A land-cover raster for the receiving station's clutter, and the CSV of its
  // classes (none: ESA WorldCover's legend); saved in profiles as paths.
  struct LandCover {
    std::optional<std::filesystem::path> map;
    std::optional<std::filesystem::path> classes;
    friend bool operator==(const LandCover&, const LandCover&) = default;
  };
  const std::optional<std::filesystem::path>& landCoverPath() const { return landCover_.map; }
  const std::optional<std::filesystem::path>& landCoverClassesPath() const { return landCover_.classes; }
  void setLandCover(std::optional<std::filesystem::path> map, std::optional<std::filesystem::path> classes);

  // Every file a run's terrain comes from besides the tiles, as a result records it.
  struct TerrainPaths {
    std::vector<std::filesystem::path> elevationFiles;
    std::optional<std::filesystem::path> landCover;
    std::optional<std::filesystem::path> landCoverClasses;
    friend bool operator==(const TerrainPaths&, const TerrainPaths&) = default;
  };
  TerrainPaths terrainPaths() const { return {elevationFilePaths_, landCover_.map, landCover_.classes}; }

  // --- Derived properties ---
  // Shown values in the current unit system; writing stores the converted value.
  double antennaHeightDisplay() const { return heightFromMeters(unitSystem_, antennaHeightMeters_); }
  void setAntennaHeightDisplay(double height) { setAntennaHeightMeters(metersFromHeight(unitSystem_, height)); }
  double receiverHeightDisplay() const { return heightFromMeters(unitSystem_, receiverHeightMeters_); }
  void setReceiverHeightDisplay(double height) { setReceiverHeightMeters(metersFromHeight(unitSystem_, height)); }
  double maxAnalysisRangeDisplay() const { return distanceFromKilometers(unitSystem_, maxAnalysisRangeKm_); }
  void setMaxAnalysisRangeDisplay(double distance) {
    setMaxAnalysisRangeKm(kilometersFromDistance(unitSystem_, distance));
  }
  // The station's preset when its power, gain and height are exactly a preset's
  // values; none for a station of the user's own ("Custom").
  std::optional<StationPreset> stationPreset() const {
    return matchingPreset({stationTransmitPowerWatts_, receiverAntennaGainDbi_, receiverHeightMeters_});
  }
  // The site as typed: both texts whole number literals, |lat| <= 90, |lon| <= 180.
  std::optional<GeoCoordinate> siteLocation() const;
  // The calculation input, when siteLocation has a value; numbers are not checked.
  std::optional<SiteParameters> currentParameters() const;
  // What the models need beyond the parameters, as a run and a profile take it.
  ModelSettings modelSettings() const { return ModelSettings{longleyRiceSettings_, calibrationOffsetDb_}; }
  // The input as a run checks it: the parameters, or none with `refusal` set to the
  // run's refusal (the input at fault and the message, in the unit system shown:
  // RefusalWording; the model's settings included). Shared by the run and the path
  // profile.
  std::optional<SiteParameters> validatedRunParameters(RunRefusal& refusal) const;
  // The elevation files opened for a run, in their order; none with `refusal` set
  // (RunInput::elevationFiles, "Couldn't use the elevation file FILE: reason") for the
  // first that cannot serve. Shared by the run and the path profile. A file opened
  // before and unchanged since (its time and size) is the one kept open, so a run
  // after another finds the blocks the other read.
  std::optional<std::vector<std::shared_ptr<const ElevationFile>>> openElevationFiles(RunRefusal& refusal) const;
  // The receiving station's clutter for a run of `parameters`: none (no pointer)
  // without land cover; nothing with `refusal` set when the map or its classes
  // cannot serve (RunInput::landCover, "Couldn't use the land cover FILE: reason") or
  // the frequency is one the clutter loss does not take (RunRefusals::checkClutter).
  std::optional<std::shared_ptr<const StationSurroundings>> openLandCover(const SiteParameters& parameters,
                                                                          RunRefusal& refusal) const;
  // The directional antenna's offsets as a run uses them (makeAntennaOffsets: the
  // horizontal cut, and the vertical one leaned by the tilt when the pattern has
  // it); empty when no pattern is set (omnidirectional).
  AntennaOffsets antennaOffsets() const;
  // The directional antenna as a profile stores it; none without a pattern.
  std::optional<DirectionalAntenna> directionalAntenna() const;

  // --- Operations ---
  // Reads pasteCoordinateText; on success fills the two coordinate texts ("%.6f"),
  // empties the paste field and clears the error, else sets the error.
  void applyPastedCoordinate();
  // Fills the coordinate texts ("%.6f") and clears the error.
  void applyDeviceLocation(const GeoCoordinate& coordinate);
  // Sets the preset and, when it has one, its default frequency.
  void applyBandPreset(BandPreset preset);
  // Sets the station's power, antenna gain and antenna height to the preset's.
  void applyStationPreset(StationPreset preset);
  // Back to an omnidirectional antenna.
  void clearAntennaPattern() { setAntennaPattern(nullptr); }
  // Puts the file last among the elevation files once it opens as one; otherwise
  // sets the error ("Couldn't use the elevation file …") and changes nothing. A file
  // already listed is not listed twice.
  void addElevationFile(const std::filesystem::path& path);
  // Takes the file at `index` off the list; moves it one place up (towards the first,
  // which answers first) or down. An index the move leaves the list by does nothing.
  void removeElevationFile(std::size_t index);
  void moveElevationFile(std::size_t index, bool towardsFirst);
  // Takes the land-cover raster (its classes file kept) once it opens as one, or the
  // classes file once it reads; otherwise sets the error and changes nothing.
  void chooseLandCover(const std::filesystem::path& path);
  void chooseLandCoverClasses(const std::filesystem::path& path);
  // No land cover (and back to ESA WorldCover's classes).
  void clearLandCover();
  // Copies a loaded profile's settings. A profile does not record the preset: the
  // preset is the one whose default frequency the profile's is (146.52 MHz: VHF), any
  // other frequency counts as custom; one without a pattern is omnidirectional (and
  // untilted), one without a detail standard; its Longley-Rice settings are the
  // model's defaults unless it holds its own, and its calibration offset 0 unless it
  // holds one. Its station and direction are its own (a profile from before either
  // existed holds the receiver and reads 5 W, talk-out).
  // other frequency counts as custom; its elevation files and land cover are taken as
  // saved (a missing one is refused when a run opens it); one without a pattern is omnidirectional (and
  // untilted), one without a detail standard; its Longley-Rice settings are the model's defaults
  // unless it holds its own. Its station and direction are its own (a profile from
  // before either existed holds the receiver and reads 5 W, talk-out).
  void applyProfile(const RepeaterProfile& profile);

 signals:
  void latitudeTextChanged();
  void longitudeTextChanged();
  void pasteCoordinateTextChanged();
  void unitSystemChanged();
  void antennaHeightMetersChanged();
  void antennaGainDbiChanged();
  void transmitPowerWattsChanged();
  void bandPresetChanged();
  void frequencyMHzChanged();
  void maxAnalysisRangeKmChanged();
  void propagationModelChanged();
  void receiverHeightMetersChanged();
  void receiverAntennaGainDbiChanged();
  void feedLineLossDbChanged();
  void stationTransmitPowerWattsChanged();
  void antennaPatternChanged();
  void antennaAzimuthDegreesChanged();
  void antennaDowntiltDegreesChanged();
  void linkDirectionChanged();
  void analysisDetailChanged();
  void longleyRiceSettingsChanged();
  void calibrationOffsetDbChanged();
  void elevationFilePathsChanged();
  void landCoverChanged();
  void antennaHeightDisplayChanged();
  void receiverHeightDisplayChanged();
  void maxAnalysisRangeDisplayChanged();
  void siteLocationChanged();
  void currentParametersChanged();
  void stationPresetChanged();

 private:
  // The derived values, to tell after a write which of them changed.
  struct Derived {
    std::optional<GeoCoordinate> siteLocation;
    std::optional<SiteParameters> currentParameters;
    double antennaHeightDisplay;
    double receiverHeightDisplay;
    double maxAnalysisRangeDisplay;
    std::optional<StationPreset> stationPreset;
  };
  Derived derived() const;
  void emitDerivedChanges(const Derived& before);

  // Every setter: store, and when the value changed, emit its signal and those of
  // the derived properties that changed with it.
  template <class T>
  void write(T& stored, T value, void (CoverageInputs::*changed)()) {
    const Derived before = derived();
    if (storeIfChanged(stored, std::move(value))) {
      emit(this->*changed)();
      emitDerivedChanges(before);
    }
  }

  UserMessages& messages_;
  QString latitudeText_ = QString::fromUtf8(RunDefaults::siteLatitudeText);
  QString longitudeText_ = QString::fromUtf8(RunDefaults::siteLongitudeText);
  QString pasteCoordinateText_ =
      QString::fromUtf8(RunDefaults::siteLatitudeText) + ", " + QString::fromUtf8(RunDefaults::siteLongitudeText);
  UnitSystem unitSystem_ = RunDefaults::unitSystem;
  double antennaHeightMeters_ = RunDefaults::antennaHeightAboveGroundMeters;
  double antennaGainDbi_ = RunDefaults::antennaGainDbi;
  double transmitPowerWatts_ = RunDefaults::transmitPowerWatts;
  BandPreset bandPreset_ = RunDefaults::bandPreset;
  double frequencyMHz_ = RunDefaults::frequencyMHz;
  double maxAnalysisRangeKm_ = RunDefaults::maxAnalysisRangeKm;
  PropagationModelType propagationModel_ = RunDefaults::propagationModel;
  double receiverHeightMeters_ = RunDefaults::receiverHeightAboveGroundMeters;
  double receiverAntennaGainDbi_ = RunDefaults::receiverAntennaGainDbi;
  double feedLineLossDb_ = RunDefaults::feedLineLossDb;
  double stationTransmitPowerWatts_ = RunDefaults::stationTransmitPowerWatts;
  std::shared_ptr<const AntennaPattern> antennaPattern_;
  double antennaAzimuthDegrees_ = RunDefaults::antennaAzimuthDegrees;
  double antennaDowntiltDegrees_ = RunDefaults::antennaDowntiltDegrees;
  LinkDirection linkDirection_ = RunDefaults::direction;
  AnalysisDetail analysisDetail_ = AnalysisDetail::standard;
  LongleyRiceSettings longleyRiceSettings_;
  double calibrationOffsetDb_ = 0.0;
  std::vector<std::filesystem::path> elevationFilePaths_;
  LandCover landCover_;

  // The listed elevation files kept open, with what they were opened at.
  struct OpenedFile {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::shared_ptr<const ElevationFile> file;
  };
  // The file at `path`, the kept one while it is unchanged; throws RasterFileError.
  std::shared_ptr<const ElevationFile> openElevationFile(const std::filesystem::path& path) const;
  mutable std::map<std::filesystem::path, OpenedFile> openedFiles_;
};

}  // namespace vantorel
