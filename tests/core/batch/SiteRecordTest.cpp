// What a batch keeps per site: the digest of its row, the options and the version
// (every input that changes a result changes it, nothing else does), the record
// read back or refused when edited, the shared options and where they differ, and
// the folder names that any site name gets.

#include "core/batch/SiteRecord.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/batch/BatchFolder.h"
#include "core/batch/BatchOptions.h"
#include "core/profile/RepeaterProfile.h"
#include "core/run/RunDefaults.h"
#include "tests/support/TemporaryFolder.h"

namespace vantorel::testing {
namespace {

// No loss in front, from 301 over 0 to 59 degrees, and 20 dB elsewhere; 60 and 300 themselves
// already lose 20.
AntennaPattern panel() {
  AntennaPattern pattern;
  pattern.name = "Panel";
  for (std::size_t degree = 0; degree < 360; ++degree) {
    pattern.horizontalLossDb[degree] = degree < 60 || degree > 300 ? 0.0 : 20.0;
  }
  return pattern;
}

// A row that sets some fields and leaves others, such as height, gain and frequency, as they are
// by default. The digest test can therefore check both a value that changes and one that is newly
// given.
NetworkSite siteRow() {
  NetworkSite site;
  site.name = "Bravo, east";
  site.location = GeoCoordinate{36.70, -118.05};
  site.transmitPowerWatts = 25.0;
  site.antennaPattern = panel();
  site.antennaAzimuthDegrees = 90.0;
  // Not zero on purpose of the digest test, which gives the same row another line and expects the
  // same digest.
  site.sourceLine = 3;
  return site;
}

BatchOptions sharedOptions() {
  BatchOptions options;
  options.shared.parameters = RunDefaults::parameters(GeoCoordinate{36.578581, -118.291995});
  options.shared.parameters.maxAnalysisRangeKm = 30.0;
  options.cellSizeMeters = 252.1;
  return options;
}

// The options enter the digest as the JSON that `BatchOptionsJSON::write()` makes of them, so an
// option left out of that JSON could change without changing the digest. The version is a
// parameter so that a test can give another one.
std::string digestOf(const NetworkSite& site, const BatchOptions& options,
                     std::string_view version = SiteRecords::programVersion()) {
  return SiteRecords::digestOf(site, BatchOptionsJSON::write(options), version);
}

TEST(SiteDigest, IsTheSameForTheSameInputsAndChangesWithEachOfThem) {
  const std::string digest = digestOf(siteRow(), sharedOptions());
  // 64 lowercase hexadecimal digits, that is 256 bits.
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(digestOf(siteRow(), sharedOptions()), digest) << "the same inputs, the same digest";

  // A change gets both the row and the options and edits one of them; `what` names it when a check
  // fails.
  struct Change {
    const char* what;
    std::function<void(NetworkSite&, BatchOptions&)> apply;
  };
  // Some steps are tiny, such as 1e-9 degrees or 25 to 25.000001 watts: numbers rounded to a few
  // digits on their way into the digest would make these rows fail. A new input that affects
  // results needs a row here, since nothing else in the loop would notice that the digest lacks
  // it.
  const Change changes[] = {
      {"the site's name", [](NetworkSite& site, BatchOptions&) { site.name = "Bravo"; }},
      {"its latitude", [](NetworkSite& site, BatchOptions&) { site.location.latitude += 1e-9; }},
      {"its longitude", [](NetworkSite& site, BatchOptions&) { site.location.longitude -= 1e-9; }},
      {"its antenna height", [](NetworkSite& site, BatchOptions&) { site.antennaHeightAboveGroundMeters = 30.0; }},
      {"its antenna gain", [](NetworkSite& site, BatchOptions&) { site.antennaGainDbi = 3.0; }},
      {"its power", [](NetworkSite& site, BatchOptions&) { site.transmitPowerWatts = 25.000001; }},
      {"its frequency", [](NetworkSite& site, BatchOptions&) { site.frequencyMHz = 446.0; }},
      {"its feedline loss", [](NetworkSite& site, BatchOptions&) { site.feedlineLossDb = 1.5; }},
      {"its azimuth", [](NetworkSite& site, BatchOptions&) { site.antennaAzimuthDegrees = 91.0; }},
      {"its downtilt", [](NetworkSite& site, BatchOptions&) { site.antennaDowntiltDegrees = 3.0; }},
      {"its pattern's content", [](NetworkSite& site, BatchOptions&) { site.antennaPattern->horizontalLossDb[180] = 19.5; }},
      {"its pattern's name", [](NetworkSite& site, BatchOptions&) { site.antennaPattern->name = "Other"; }},
      {"no pattern of its own", [](NetworkSite& site, BatchOptions&) { site.antennaPattern.reset(); }},
      {"the radius", [](NetworkSite&, BatchOptions& options) { options.shared.parameters.maxAnalysisRangeKm = 31.0; }},
      {"the model",
       [](NetworkSite&, BatchOptions& options) {
         options.shared.parameters.propagationModel = PropagationModelType::simpleLineOfSight;
       }},
      {"the shared power", [](NetworkSite&, BatchOptions& options) { options.shared.parameters.transmitPowerWatts = 5.0; }},
      {"the receiver's height",
       [](NetworkSite&, BatchOptions& options) { options.shared.parameters.receiverHeightAboveGroundMeters = 10.0; }},
      {"the map's anchor", [](NetworkSite&, BatchOptions& options) { options.shared.parameters.location.latitude = 36.5; }},
      {"the bearings", [](NetworkSite&, BatchOptions& options) { options.shared.bearingCount = 360; }},
      {"the samples", [](NetworkSite&, BatchOptions& options) { options.shared.samplesPerBearing = 600; }},
      {"the cell size", [](NetworkSite&, BatchOptions& options) { options.cellSizeMeters = 250.0; }},
      {"the shared feed line", [](NetworkSite&, BatchOptions& options) { options.shared.parameters.feedLineLossDb = 2.0; }},
      {"the station's power",
       [](NetworkSite&, BatchOptions& options) { options.shared.parameters.stationTransmitPowerWatts = 50.0; }},
      {"the direction", [](NetworkSite&, BatchOptions& options) { options.direction = LinkDirection::bothWays; }},
      {"the vertical cut left out",
       [](NetworkSite&, BatchOptions& options) { options.shared.withVerticalPattern = false; }},
      {"an elevation model",
       [](NetworkSite&, BatchOptions& options) { options.elevationFiles.push_back({"dem.tif", 1000, 17}); }},
      {"land cover", [](NetworkSite&, BatchOptions& options) { options.landCover = BatchInputFile{"wc.tif", 5, 9}; }},
      {"the clutter charged",
       [](NetworkSite&, BatchOptions& options) { options.clutter = StationSurroundingsNote{"P.2108", "wc.tif", "ESA"}; }},
      {"a shared antenna",
       [](NetworkSite&, BatchOptions& options) { options.shared.antenna = DirectionalAntenna{panel(), 45.0, 2.0}; }},
      {"a Longley-Rice setting",
       [](NetworkSite&, BatchOptions& options) {
         options.shared.parameters.propagationModel = PropagationModelType::longleyRice;
         options.shared.modelSettings.longleyRice.climate = RadioClimate::desert;
       }},
  };
  // Starts with the unchanged digest and collects each new one, so every change is compared with
  // all those before it.
  std::set<std::string> digests{digest};
  for (const Change& change : changes) {
    // Fresh copies for each change; otherwise the edits would pile up, and a change the digest
    // misses would be hidden by an earlier one.
    NetworkSite site = siteRow();
    BatchOptions options = sharedOptions();
    change.apply(site, options);
    const std::string changed = digestOf(site, options);
    EXPECT_NE(changed, digest) << change.what;
    // `insert()` reports false for a digest already seen. This catches a digest that mixes up
    // fields, for example one in which the row's feedline loss and the shared one count as the
    // same input.
    EXPECT_TRUE(digests.insert(changed).second) << change.what << " gives another change's digest";
  }
  // A new program version makes every stored digest stale, so its sites are computed again even
  // with equal inputs.
  EXPECT_NE(digestOf(siteRow(), sharedOptions(), "0.0.9"), digest) << "another version computes again";

  // What changes no result changes nothing: the row's line, where its pattern came from.
  NetworkSite moved = siteRow();
  moved.sourceLine = 40;
  EXPECT_EQ(digestOf(moved, sharedOptions()), digest);
}

TEST(SiteDigest, ChangesWithATerrainFileOrTheClutterOfAClass) {
  BatchOptions options = sharedOptions();
  options.elevationFiles = {{"dem.tif", 1000, 17}, {"wide.tif", 20000, 18}};
  options.landCover = BatchInputFile{"wc.tif", 5, 9};
  options.landCoverClasses = {{10, "trees"}, {50, "urban"}};
  const std::string digest = digestOf(siteRow(), options);
  BatchOptions swapped = options;
  // Same files, other order: the order of the elevation models is an input of its own.
  std::swap(swapped.elevationFiles[0], swapped.elevationFiles[1]);
  BatchOptions touched = options;
  // A single nanosecond is enough, so the time has to pass into the digest unrounded.
  touched.elevationFiles[1].modifiedNanoseconds += 1;
  BatchOptions regrown = options;
  regrown.landCoverClasses[10] = "denseUrban";
  for (const BatchOptions& changed : {swapped, touched, regrown}) {
    EXPECT_NE(digestOf(siteRow(), changed), digest);
  }
  // Writing, reading and writing again must give the same JSON. With files and land cover classes
  // set, this also covers the lists and the map with its integer keys.
  EXPECT_EQ(BatchOptionsJSON::write(BatchOptionsJSON::read(BatchOptionsJSON::write(options))),
            BatchOptionsJSON::write(options));

  // A file is known by its name, size and time of change, wherever it lies.
  TemporaryFolder folder;
  std::ofstream(folder / "dem.tif") << "heights";
  const BatchInputFile file = BatchInputFile::of(folder / "dem.tif");
  EXPECT_EQ(file.name, "dem.tif");
  // The seven letters of "heights". The temporary stream closed at the end of its statement, so
  // the size is final by now.
  EXPECT_EQ(file.bytes, 7u);
  // The time is moved by a whole second instead of writing the file again, which on a file system
  // with coarse times could leave it the same. Name and size stay equal, so only the time can tell
  // the two apart.
  std::filesystem::last_write_time(folder / "dem.tif",
                                   std::filesystem::last_write_time(folder / "dem.tif") + std::chrono::seconds(1));
  EXPECT_NE(BatchInputFile::of(folder / "dem.tif"), file);
}

TEST(SiteDigest, TakesAPatternByItsContentNotItsFile) {
  TemporaryFolder folder;
  std::string msi = "NAME Panel\nGAIN 10 dBd\nHORIZONTAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    // The same losses as `panel()`, written as one line per degree.
    msi += std::to_string(degree) + " " + (degree < 60 || degree > 300 ? "0" : "20") + "\n";
  }
  for (const char* name : {"a.msi", "b.msi"}) std::ofstream(folder / name) << msi;
  NetworkSite fromA = siteRow();
  // The pattern set by `siteRow()` has to go, so that the file is the only source of one.
  fromA.antennaPattern.reset();
  fromA.antennaPatternFile = folder / "a.msi";
  NetworkSite fromB = fromA;
  fromB.antennaPatternFile = folder / "b.msi";
  // Refusing is the point: a digest taken without the pattern's content would stay the same when
  // the file changes, and a rerun would skip a site it should compute.
  EXPECT_THROW(digestOf(fromA, sharedOptions()), ProfileFormatError) << "a file not yet read has no digest";
  // The two rows still differ in their file path, so equal digests show that the path doesn't
  // count once the pattern is read.
  EXPECT_EQ(digestOf(NetworkSites::withPatternRead(fromA), sharedOptions()),
            digestOf(NetworkSites::withPatternRead(fromB), sharedOptions()));
}

SiteRecord aRecord() {
  SiteRecord record;
  record.version = std::string(SiteRecords::programVersion());
  record.site = siteRow();
  // Cleared so that comparing whole sites after reading back holds whether or not the record keeps
  // the line.
  record.site.sourceLine = 0;
  record.options = BatchOptionsJSON::write(sharedOptions());
  // Has to come after the site, options and version are set, because reading takes the digest of
  // those three again and refuses a record where it differs.
  record.digest = SiteRecords::digestOf(record.site, record.options, record.version);
  record.row = 2;
  // The first value is negative, so reading back also checks that signs survive.
  record.window = {-14, 3, 120, 118};
  record.missingTileKeys = {"N36W119"};
  return record;
}

TEST(SiteRecordFile, ReadsBackWhatWasWritten) {
  const SiteRecord written = aRecord();
  const SiteRecord read = SiteRecords::read(SiteRecords::write(written));
  EXPECT_EQ(read.version, written.version);
  EXPECT_EQ(read.digest, written.digest);
  EXPECT_EQ(read.row, written.row);
  EXPECT_EQ(read.site, written.site);
  EXPECT_EQ(read.options, written.options);
  EXPECT_EQ(read.window, written.window);
  EXPECT_EQ(read.missingTileKeys, written.missingTileKeys);
}

TEST(SiteRecordFile, RefusesTextThatIsNoRecordAndARecordEditedSince) {
  nlohmann::json edited = nlohmann::json::parse(SiteRecords::write(aRecord()));
  // The text stays valid JSON with all its fields, and 40 is as good a radius as 30. Only the
  // digest can show that the results were not computed with it.
  edited["options"]["siteParameters"]["maxAnalysisRangeKm"] = 40.0;
  nlohmann::json noWindow = nlohmann::json::parse(SiteRecords::write(aRecord()));
  // The window isn't among the digest's inputs, so the digest wouldn't reveal its absence; the
  // field is checked for by itself.
  noWindow.erase("window");
  // Each text gets further than the one before: not JSON, JSON of something else, a record without
  // a field, and a complete record whose digest doesn't match.
  const struct {
    std::string text;
    std::string sentence;
  } cases[] = {
      {"{\"program\": ", "it is not JSON"},
      {"{\"program\": \"Other\"}", "it is no record of a site of a batch"},
      {noWindow.dump(), "the field \"window\" is missing"},
      {edited.dump(), "its digest is not that of the site, options and version it holds"},
  };
  for (const auto& c : cases) {
    try {
      SiteRecords::read(c.text);
      ADD_FAILURE() << "read " << c.text;
    } catch (const SiteRecordError& error) {
      // One side is a `std::string`, so the characters are compared and not the pointers.
      EXPECT_EQ(error.what(), c.sentence);
    }
  }
}

TEST(BatchOptionsJSON, ReadsBackAndNamesWhereTwoDiffer) {
  BatchOptions options = sharedOptions();
  // A full antenna and a model with settings of its own are set, so that the nested parts are
  // written and read back too.
  options.shared.antenna = DirectionalAntenna{panel(), 45.0, 2.0};
  options.shared.parameters.propagationModel = PropagationModelType::longleyRice;
  options.shared.modelSettings.longleyRice.climate = RadioClimate::desert;
  const nlohmann::json written = BatchOptionsJSON::write(options);
  EXPECT_EQ(BatchOptionsJSON::write(BatchOptionsJSON::read(written)), written);
  EXPECT_TRUE(BatchOptionsJSON::differences(written, written).empty());

  BatchOptions other = options;
  other.shared.parameters.maxAnalysisRangeKm = 20.0;
  other.shared.antenna.reset();
  // The first argument's value comes first: 20.0 is the other options' radius, 30.0 the written
  // one's. An antenna missing on one side gives one line for its pattern, not one for each of 360
  // losses.
  EXPECT_EQ(BatchOptionsJSON::differences(BatchOptionsJSON::write(other), written),
            (std::vector<std::string>{"antennaPattern: (none), not an object",
                                      "siteParameters.maxAnalysisRangeKm: 20.0, not 30.0"}));
}

TEST(BatchFolder, GivesEverySiteNameASafeFolderOfItsOwn) {
  // Chosen to collide or to break out. The first three become the same text once space and slash
  // are replaced, the two long ones differ only after 300 characters, and others climb to a parent
  // folder, start with a dot, are empty, or hold a line break or letters beyond ASCII.
  const std::vector<std::string> names = {
      "Mount Alpha", "Mount-Alpha", "Mount/Alpha", "../../etc", ".hidden", "..", "Ä Öster", "",
      std::string(300, 'x'), std::string(300, 'x') + "y", "a\nb", "CON"};
  std::set<std::string> folders;
  for (const std::string& name : names) {
    const std::string folder = BatchFolder::siteFolderName(name);
    // Two sites sharing a folder would overwrite each other's results.
    EXPECT_TRUE(folders.insert(folder).second) << name << " shares " << folder;
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.front(), '.') << folder << " would be hidden, as a folder being written is";
    EXPECT_LE(folder.size(), 53u);
    EXPECT_EQ(folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
              std::string::npos)
        << folder;
  }
  // A readable form of the name comes first, the space turned into a hyphen; what follows the
  // second hyphen keeps similar names apart.
  EXPECT_EQ(BatchFolder::siteFolderName("Mount Alpha").rfind("Mount-Alpha-", 0), 0u);
  // The name has to be the same at each call, as a rerun and a merge find a site's results by
  // working it out again.
  EXPECT_EQ(BatchFolder::siteFolderName("Mount Alpha"), BatchFolder::siteFolderName("Mount Alpha"));
}

}  // namespace
}  // namespace vantorel::testing
