#pragma once

// The command-line tool: `vantorel-cli coverage --lat DEG --lon DEG [options]` runs
// one coverage calculation and writes it in one of the formats of CoverageWriters.h.
// runCommandLine() is the whole program minus the process: the thin main() hands it
// the arguments, the standard streams and the real elevation source; the tests hand
// it a fake or a local tile server.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandOutput.h"
#include "cli/FlagTable.h"
#include "cli/LongleyRiceFlags.h"
#include "core/antenna/AntennaPattern.h"
#include "core/engine/CoverageCalculator.h"
#include "core/elevation/ElevationSource.h"
#include "core/engine/ElevationProviding.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/engine/StationSurroundings.h"
#include "core/export/CoverageWriters.h"
#include "core/link/LinkDirection.h"
#include "core/link/StationPreset.h"
#include "core/terrain/ElevationFile.h"
#include "core/run/RunDefaults.h"
#include "core/run/RunRefusals.h"
#include "core/run/AnalysisDetail.h"
#include "render/map/CoverageLayer.h"

namespace vantorel::cli {

// Exit codes of the tool.
inline constexpr int exitSuccess = 0;
// The run failed: elevation data could not be had, a profile did not read, the
// output could not be written.
inline constexpr int exitFailure = 1;
// The command line was wrong, or its values are ones the desktop program refuses.
inline constexpr int exitUsage = 2;

using ElevationSourceFactory = std::function<ElevationSource(const ElevationSourceOptions&)>;

// Picture sizes of --format png: the default and the accepted range, in pixels.
inline constexpr int defaultPictureWidth = 1600;
inline constexpr int defaultPictureHeight = 1200;
inline constexpr int minimumPictureSide = 64;
inline constexpr int maximumPictureSide = 8192;
// How long a picture waits at most for base-map tiles (--base-map-wait), seconds.
inline constexpr double defaultBaseMapWaitSeconds = 20.0;
inline constexpr double maximumBaseMapWaitSeconds = 600.0;

// What a picture of one result is painted from.
struct PictureRequest {
  const CoverageResult* result = nullptr;
  int widthPixels = defaultPictureWidth;
  int heightPixels = defaultPictureHeight;
  double baseMapWaitSeconds = defaultBaseMapWaitSeconds;
  std::optional<std::filesystem::path> heightFileDirectory;  // the relief's .hgt files
  // The base map's tile URL template ("{z}", "{x}", "{y}"); empty: no base map;
  // none: the painter's own.
  std::optional<std::string> baseMapURLTemplate;
  // The wedges, or the signal map (painted from result->signalGrid).
  CoverageLayer layer = CoverageLayer::bands;
  // Told what the user should know of the picture (a base-map tile left out), each
  // thing once, as a phrase to follow "note: "; none: not told.
  std::function<void(const std::string&)> onNote;
};

// Paints the result as the desktop program's map shows it and returns the bytes of
// a PNG file; throws std::runtime_error with a user-facing description. Supplied by
// the process: painting needs Qt, which this library does not link.
using PicturePainter = std::function<std::string(const PictureRequest&)>;

// What the process around the command supplies.
struct CommandEnvironment {
  // Builds the elevation source once the options are known.
  ElevationSourceFactory makeElevationSource;
  // The progress bar is drawn only on a terminal (main() asks isatty).
  bool standardErrorIsTerminal = false;
  // A picture is never written to a terminal.
  bool standardOutputIsTerminal = false;
  // Paints --format png; none: the tool refuses png.
  PicturePainter paintPicture;
  // Shown in the usage text as the base map used when --base-map is not given.
  std::string defaultBaseMapURLText = "none";
  // The tile server used when --tile-server is not given.
  std::string defaultTileServerURL;
  // A variable of the process's environment, or none when it is not set; a batch
  // learns its shard from its scheduler's. None: no variable is set.
  std::function<std::optional<std::string>(std::string_view name)> environmentVariable;
  // Shown in the usage text as the cache used when --cache-dir is not given (the
  // elevation source picks it; this only names it).
  std::string defaultCacheDirectoryText = "the per-user cache, Vantorel/ElevationCache";
};

// The options of `coverage` as given. Values left empty fall back to the profile
// (--profile) and then to the desktop program's starting values. Lengths are stored
// in metres and kilometres, converted from feet and miles when those flags were used.
struct CoverageOptions {
  std::optional<std::filesystem::path> profilePath;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> antennaHeightMeters;
  std::optional<double> antennaGainDbi;
  std::optional<double> transmitPowerWatts;
  std::optional<double> frequencyMHz;
  std::optional<double> maxAnalysisRangeKm;
  std::optional<PropagationModelType> propagationModel;
  std::optional<double> receiverHeightMeters;
  std::optional<double> receiverAntennaGainDbi;
  std::optional<double> feedLineLossDb;
  // The user's station: a preset sets its power and its antenna (the receiver's
  // height and gain) at once; each of the three flags given beside it wins.
  std::optional<StationPreset> stationPreset;
  std::optional<double> stationTransmitPowerWatts;
  // Which way of the link the run is scored in; without it the profile's, else out.
  std::optional<LinkDirection> direction;
  // The Longley-Rice model's settings; only with that model.
  LongleyRiceOptions longleyRice;
  // dB added to every predicted level (ModelSettings::calibrationOffsetDb).
  std::optional<double> calibrationOffsetDb;
  // A directional antenna: its MSI Planet pattern file and where its boresight
  // points. Without --pattern the profile's pattern, if any; the azimuth falls back
  // to the profile's and then to 0.
  std::optional<std::filesystem::path> antennaPatternPath;
  std::optional<double> antennaAzimuthDegrees;
  // Its mechanical downtilt, falling back to the profile's and then to 0, and
  // whether to leave its vertical cut out of the run.
  std::optional<double> antennaDowntiltDegrees;
  bool noVerticalPattern = false;
  // The fan; each left out comes from the profile's detail, else the defaults.
  std::optional<AnalysisDetail> detail;
  std::optional<std::int64_t> bearingCount;
  std::optional<std::int64_t> samplesPerBearing;
  std::optional<std::string> tileServerURL;
  std::optional<std::filesystem::path> cacheDirectory;
  // Elevation model files in front of the SRTM tiles, in the order given.
  std::vector<std::filesystem::path> elevationFilePaths;
  // A land-cover raster for the receiving station's clutter, and the CSV mapping its
  // classes (none: ESA WorldCover's legend).
  std::optional<std::filesystem::path> landCoverPath;
  std::optional<std::filesystem::path> landCoverClassesPath;
  std::optional<std::int64_t> downloadTimeoutSeconds;
  CoverageFormat format = CoverageFormat::json;
  std::optional<std::filesystem::path> outputPath;  // none or "-": standard output
  // Only with --format png, which also needs --output.
  std::optional<int> pictureWidth;
  std::optional<int> pictureHeight;
  std::optional<double> baseMapWaitSeconds;
  std::optional<std::string> baseMapURLTemplate;  // "" for --base-map none
  std::optional<CoverageLayer> pictureLayer;
  // Only with --format geotiff or kmz: the signal map's cell side; none: the run's
  // sample spacing (SignalResampler::defaultCellSizeMeters).
  std::optional<double> cellSizeMeters;
  bool quiet = false;
  bool help = false;
  // The flag, as typed, that set each input of the run, and the value as typed after
  // each such flag, so that a refusal of the value can name both.
  std::map<RunInput, std::string> inputFlags;
  std::map<std::string, std::string, std::less<>> typedValues;
};

// The flags of `coverage`, one row each, in the order the usage lists them.
const std::vector<Flag<CoverageOptions>>& coverageFlags();

// Reads the arguments that follow "coverage" by coverageFlags(). Throws UsageError
// naming the flag for an unknown flag, a missing value, a value that is not a number
// (or not a whole number for --bearings, --samples, --width and --height), a value
// outside its row's range, both the metre and the foot (or km and mile) form of one
// input, a bad --model or --format, a missing --lat or --lon when no --profile is
// given, an --azimuth, --downtilt or --no-vertical-pattern with neither --pattern nor
// --profile, a picture's flag without
// --format png, --cell-size-m without --format geotiff or kmz, --format png without
// --output, and --format geotiff or kmz without an --output file.
CoverageOptions parseCoverageArguments(std::span<const std::string> arguments);

// The inputs of a run: the site's parameters, what the model needs beyond them and,
// for a directional antenna, its pattern, azimuth and tilt.
struct RunInputs {
  SiteParameters parameters;
  ModelSettings modelSettings;
  std::optional<DirectionalAntenna> antenna;  // none: omnidirectional
  LinkDirection direction = RunDefaults::direction;
  // The antenna's vertical cut, when its pattern has one, enters the run
  // (--no-vertical-pattern leaves it out).
  bool withVerticalPattern = true;
  std::int64_t bearingCount = RunDefaults::bearingCount;
  std::int64_t samplesPerBearing = RunDefaults::samplesPerBearing;
  // The --dem files, opened, in their order: the run's terrain before the tiles.
  std::vector<std::shared_ptr<const ElevationFile>> elevationFiles;
  // The --land-cover map's clutter at the receiving station; none without.
  std::shared_ptr<const StationSurroundings> stationSurroundings;
  // Every file the run reads, by what named it: the profile, the pattern, the
  // elevation files, the land cover and its classes, whether given as options or
  // by the profile. An output that is one of them is refused (outputIsAnInput).
  std::vector<NamedInput> readFiles;

  // The calculator's offsets for `antenna` (makeAntennaOffsets); empty when there is
  // none.
  AntennaOffsets antennaOffsets() const;
  // What the result says of the antenna's vertical plane (antennaTiltOf); none
  // without an antenna.
  std::optional<AntennaTilt> antennaTilt() const;
  // "note: ..." when the antenna is tilted but no vertical cut enters the run, so
  // the tilt changes nothing; none otherwise.
  std::optional<std::string> antennaNote() const;
  // "note: ..." saying which peak gain the run takes when --pattern's file has a GAIN
  // line: that line, unless --antenna-gain-dbi is given; none otherwise.
  std::optional<std::string> gainNote;
};

// The inputs of a run: the desktop program's starting values, then the --profile
// file's (its antenna pattern and direction included), then the --station preset's,
// then the flags given (--pattern replaces the profile's pattern, --azimuth turns
// and --downtilt tilts whichever is used; --bearings and --samples replace the fan
// of the profile's detail); the Longley-Rice settings and the calibration offset
// likewise from the model's defaults, the profile's and the flags. Throws UsageError
// for a Longley-Rice flag when the model is another ("option --climate needs
// --model longleyRice"), with
// the desktop program's message for a site or numbers its run refuses (RunRefusals),
// except that a value that is not finite and came from a flag is refused naming the
// flag ("option --rx-gain-dbi must be a finite number"), and for an --azimuth,
// --downtilt or --no-vertical-pattern with no pattern to turn; std::runtime_error "Couldn't load profile: ..." for a profile
// that does not read and "Couldn't load antenna pattern FILE: line N: ..." for a
// pattern that does not; UsageError "option --dem: FILE: reason" for an elevation
// file that cannot serve (RasterFileError), the same for --land-cover, "option
// --land-cover-classes: FILE: line N: ..." for a class file that does not read, and
// a frequency the clutter loss does not take (RunRefusals::checkClutter). Shared by
// the commands that run the engine.
RunInputs resolveRunInputs(const CoverageOptions& options);

// The elevation source the options ask for (--tile-server, --cache-dir).
ElevationSourceOptions elevationSourceOptions(const CoverageOptions& options, const CommandEnvironment& environment);

// The terrain of a run: the environment's tile source for the options, with the
// inputs' elevation files in front of it (withElevationFiles).
ElevationSource runElevationSource(const CoverageOptions& options, const RunInputs& inputs,
                                   const CommandEnvironment& environment);

// The note on the tiles the server did not have (sorted keys), or none.
std::optional<std::string> missingTilesNote(const std::vector<std::string>& missingTileKeys);

// Every note on the terrain of a finished run, in the order printed: cache files set
// aside, the tiles without data (`missingTileKeys`, sorted), data gaps.
std::vector<std::string> terrainNotes(const std::vector<UnusableCacheFile>& unusableCacheFiles,
                                      const std::vector<std::string>& missingTileKeys, const DataGapCounts& dataGaps);

// The usage text printed by --help, naming the environment's default tile server
// and cache folder.
std::string usageText(const CommandEnvironment& environment);

// The whole tool. `arguments` are those after the program name. Writes the result
// to `out` (or the --output file, replaced only once it is complete), messages and
// the progress bar to `err`, and returns the exit code.
int runCommandLine(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                   const CommandEnvironment& environment);

}  // namespace vantorel::cli
