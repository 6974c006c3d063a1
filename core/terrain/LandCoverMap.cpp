/*
 * Reads what covers the ground at a point from a raster of class numbers and turns it into a
 * correction for a station standing there. A legend, built in or parsed from a small text file,
 * maps class numbers to clutter. The map takes a batch of points into the raster's coordinates,
 * finds each one's cell and looks its number up in the legend. LandCoverClutter then compares the
 * antenna with the clutter's height and fills in a correction where the antenna is lower. The
 * raster and legend are set at construction and only read afterwards, while the block reader is
 * local to each call.
 */
#include "core/terrain/LandCoverMap.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"
#include "core/terrain/HeightGainTerminalCorrection.h"
#include "platform/files/Files.h"

namespace vantorel {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

LandCoverLegend LandCoverLegend::worldCover() {
  LandCoverLegend legend;
  legend.clutterByClass_ = {{10, Clutter::trees}, {50, Clutter::urban}, {95, Clutter::trees}};
  legend.name_ = "ESA WorldCover";
  legend.worldCover_ = true;
  return legend;
}

LandCoverLegend LandCoverLegend::readFile(const std::filesystem::path& path) {
  // No more than the limit is read: a named pipe or a device may never end.
  const memory::PageBuffer bytes = files::readFileUpTo(path, maximumFileBytes);
  // Checked before parsing, so that a file cut off at the limit is not taken for a complete list.
  if (bytes.size() > maximumFileBytes) {
    throw LandCoverClassesError(path.string() + ": the file is larger than " +
                                std::to_string(maximumFileBytes / 1024 / 1024) +
                                " MiB; a list of classes is a few lines");
  }
  LandCoverLegend legend =
      parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path.string());
  // parse needs the full path for its messages and leaves it as the name; the bare file name
  // replaces it once the text has been read.
  legend.name_ = path.filename().string();
  return legend;
}

LandCoverLegend LandCoverLegend::parse(std::string_view text, const std::string& sourceName) {
  LandCoverLegend legend;
  legend.name_ = sourceName;
  // Always throws, so the code after each call may rely on the condition just tested, such as the
  // comma being found or the clutter having a value.
  const auto refuse = [&sourceName](std::size_t line, const std::string& why) {
    throw LandCoverClassesError(sourceName + ": line " + std::to_string(line) + ": " + why);
  };
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  // The bound is inclusive, so empty text still makes one pass and text ending in a newline gets a
  // last empty line, which is skipped. The 9 characters of "10,trees" and its newline give end 8,
  // then start 9 and an empty line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    // The header is recognised on the first line only. Below a leading comment it is read as a
    // class line and refused, since "class" is no number.
    if (line.empty() || line.front() == '#' || (lineNumber == 1 && line == "class,clutter")) {
      if (end == text.size()) break;
      continue;
    }
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      refuse(lineNumber, "expected class,clutter");
    }
    const std::string_view classText = trimmed(line.substr(0, comma));
    // Splitting at the first comma leaves later ones in this text, so a line with a third column
    // is refused as an unknown clutter.
    const std::string_view clutterText = trimmed(line.substr(comma + 1));
    std::int64_t landCoverClass = 0;
    const auto [classEnd, error] = std::from_chars(classText.data(), classText.data() + classText.size(),
                                                   landCoverClass);
    // from_chars stops at the first character it cannot use, so the end must be checked too:
    // "10.5" would otherwise pass as 10. A leading plus sign and a number too large for 64 bits
    // are refused as well.
    if (classText.empty() || error != std::errc{} || classEnd != classText.data() + classText.size()) {
      refuse(lineNumber, "\"" + std::string(classText) + "\" is not a whole number");
    }
    const std::optional<Clutter> clutter = fromRawValue<Clutter>(clutterText);
    if (!clutter) {
      refuse(lineNumber, "\"" + std::string(clutterText) + "\" is not " + rawValueChoices<Clutter>());
    }
    // emplace leaves an existing entry alone and reports false, which is how a repeated class is
    // caught, even when both lines name the same clutter.
    if (!legend.clutterByClass_.emplace(landCoverClass, *clutter).second) {
      refuse(lineNumber, "class " + std::to_string(landCoverClass) + " is given twice");
    }
    if (end == text.size()) break;
  }
  if (legend.clutterByClass_.empty()) {
    throw LandCoverClassesError(sourceName + ": no class,clutter line");
  }
  return legend;
}

Clutter LandCoverLegend::clutterOf(std::int64_t landCoverClass) const {
  const auto found = clutterByClass_.find(landCoverClass);
  return found == clutterByClass_.end() ? Clutter::none : found->second;
}

std::shared_ptr<const LandCoverMap> LandCoverMap::open(const std::filesystem::path& path, LandCoverLegend legend) {
  return std::make_shared<const LandCoverMap>(openRasterFile(path), std::move(legend));
}

LandCoverMap::LandCoverMap(std::shared_ptr<const RasterFile> raster, LandCoverLegend legend)
    : raster_(std::move(raster)), legend_(std::move(legend)) {
  VANTOREL_PRECONDITION(raster_ != nullptr, "a land-cover map needs a raster");
  // Inverted once here, so that each lookup is two short sums. A raster whose cells cannot be told
  // apart by position is refused at opening rather than at the first lookup.
  const std::optional<std::array<double, 6>> inverse = inverseGeoTransform(raster_->grid().geoTransform);
  if (!inverse) {
    throw RasterFileError(RasterFileError::Reason::noCoordinateSystem, raster_->path(),
                          "its geotransform places every cell on one line");
  }
  inverse_ = *inverse;
}

void LandCoverMap::clutterAt(std::span<const GeoCoordinate> coordinates, std::span<Clutter> clutter) const {
  VANTOREL_PRECONDITION(coordinates.size() == clutter.size(), "one clutter per coordinate");
  const RasterGrid& grid = raster_->grid();
  std::vector<double> xs(coordinates.size());
  std::vector<double> ys(coordinates.size());
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    xs[i] = GeoMath::canonicalLongitude(coordinates[i].longitude);
    ys[i] = coordinates[i].latitude;
  }
  // Converts the whole batch in place; from here on xs and ys are in the raster's own coordinates,
  // with NaN for a point that could not be converted.
  raster_->fromWGS84(xs, ys);
  // One reader serves the whole batch, so points that share a block fetch it once.
  RasterBlockReader blocks(*raster_);
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    clutter[i] = Clutter::none;
    // The cell the point lies in is the one whose centre is nearest.
    const double column = std::floor(inverse_[0] + inverse_[1] * xs[i] + inverse_[2] * ys[i]);
    const double row = std::floor(inverse_[3] + inverse_[4] * xs[i] + inverse_[5] * ys[i]);
    // A NaN coordinate fails these comparisons and leaves the point without clutter. The test must
    // come before the casts below, because converting NaN or an out-of-range double to an integer
    // is undefined.
    if (!(column >= 0.0 && column < static_cast<double>(grid.columnCount) && row >= 0.0 &&
          row < static_cast<double>(grid.rowCount))) {
      continue;
    }
    const double stored = blocks.at(static_cast<std::int64_t>(column), static_cast<std::int64_t>(row));
    // The bound 9.0e15 lies just under 2^53, up to which a double holds every whole number
    // exactly, and it keeps llround within range.
    if (std::isnan(stored) || (grid.noDataValue && stored == *grid.noDataValue) || !(std::abs(stored) < 9.0e15)) {
      continue;
    }
    clutter[i] = legend_.clutterOf(static_cast<std::int64_t>(std::llround(stored)));
  }
}

LandCoverClutter::LandCoverClutter(std::shared_ptr<const LandCoverMap> map) : map_(std::move(map)) {
  VANTOREL_PRECONDITION(map_ != nullptr, "land-cover clutter needs a map");
}

void LandCoverClutter::corrections(std::span<const GeoCoordinate> coordinates, double antennaHeightAGL,
                                   double frequencyMHz,
                                   std::span<std::optional<StationCorrection>> corrections) const {
  VANTOREL_PRECONDITION(coordinates.size() == corrections.size(), "one correction per coordinate");
  std::vector<Clutter> clutter(coordinates.size(), Clutter::none);
  map_->clutterAt(coordinates, clutter);
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    const double representative = HeightGainTerminalCorrection::representativeHeightMeters(clutter[i]);
    // The test for none is not redundant: its height is 0, so an antenna height below 0 would
    // otherwise count as standing in clutter.
    if (clutter[i] == Clutter::none || !(antennaHeightAGL < representative)) {
      corrections[i] = std::nullopt;
      continue;
    }
    // The same height goes into the correction and into the loss, as the two belong together: an
    // antenna at 10 m in urban cover gets 15 m and the loss for the 5 m between.
    corrections[i] = StationCorrection{
        representative, HeightGainTerminalCorrection::lossDb(frequencyMHz, antennaHeightAGL, representative)};
  }
}

StationSurroundingsNote LandCoverClutter::note() const {
  return {"ITU-R P.2108 height gain terminal correction", map_->path().filename().string(),
          map_->legend().name()};
}

}  // namespace vantorel
