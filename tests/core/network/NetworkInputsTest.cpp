// Each site's run inputs: its own values in place of the shared ones, patterns read
// once and turned to the site's azimuth, the feedline loss, and the refusals that
// name a line and column or a site and file.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/network/NetworkInputs.h"
#include "core/network/SitesFile.h"
#include "core/run/RunDefaults.h"
#include "tests/support/TemporaryFolder.h"

namespace vantorel::testing {
namespace {

// A pattern 20 dB down everywhere but the 61° around its boresight.
std::string sectorFile(const std::string& name) {
  std::string text = "NAME " + name + "\nHORIZONTAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    const int off = degree <= 180 ? degree : 360 - degree;
    text += std::to_string(degree) + (off <= 30 ? " 0\n" : " 20\n");
  }
  return text;
}

class NetworkSitesResolve : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(folder / "sector.msi") << sectorFile("Sector"); }

  std::vector<NetworkSite> sites(const std::string& rows) {
    return SitesFile::parse("name,lat,lon,antenna_height_m,power_w,frequency_mhz,feedline_loss_db,pattern,azimuth\n" +
                                rows,
                            folder.path());
  }

  TemporaryFolder folder;
  NetworkInputs shared{RunDefaults::parameters(GeoCoordinate(0.0, 0.0)), {}, std::nullopt, true, 72, 120};
};

TEST_F(NetworkSitesResolve, TakesTheSitesOwnValuesAndTheSharedOnesForTheRest) {
  const std::vector<SiteRunInputs> resolved =
      NetworkSites::resolve(sites("Alpha,36.5,-118.25,45,,440,,,\nBravo,36.75,-118,,5,,,,\n"), shared);
  ASSERT_EQ(resolved.size(), 2u);
  SiteParameters alpha = shared.parameters;
  alpha.location = GeoCoordinate(36.5, -118.25);
  alpha.antennaHeightAboveGroundMeters = 45.0;
  alpha.frequencyMHz = 440.0;
  EXPECT_EQ(resolved[0].name, "Alpha");
  EXPECT_EQ(resolved[0].parameters, alpha);
  SiteParameters bravo = shared.parameters;
  bravo.location = GeoCoordinate(36.75, -118.0);
  bravo.transmitPowerWatts = 5.0;
  EXPECT_EQ(resolved[1].parameters, bravo);
  // Omnidirectional without a loss: no offset at all, the very call of a coverage run.
  EXPECT_FALSE(resolved[0].pattern);
  EXPECT_FALSE(resolved[0].antennaOffsets().gainOffsetDbForBearing);
}

TEST_F(NetworkSitesResolve, ReadsEachPatternFileOnceAndTurnsItToEachSitesAzimuth) {
  const std::vector<SiteRunInputs> resolved = NetworkSites::resolve(
      sites("A,1,2,,,,,sector.msi,90\nB,1,3,,,,,sector.msi,\nC,1,4,,,,,,\n"), shared);
  ASSERT_TRUE(resolved[0].pattern);
  EXPECT_EQ(resolved[0].pattern, resolved[1].pattern);  // one read, shared
  EXPECT_EQ(resolved[0].pattern->name, "Sector");
  EXPECT_EQ(resolved[0].antennaAzimuthDegrees, 90.0);
  EXPECT_EQ(resolved[1].antennaAzimuthDegrees, RunDefaults::antennaAzimuthDegrees);
  EXPECT_EQ(resolved[0].antennaOffsets().gainOffsetDbForBearing(90.0), 0.0);
  EXPECT_EQ(resolved[0].antennaOffsets().gainOffsetDbForBearing(0.0), -20.0);
  EXPECT_FALSE(resolved[2].pattern);
}

TEST_F(NetworkSitesResolve, ASiteWithoutAPatternOfItsOwnTakesTheSharedOneAndMayTurnIt) {
  DirectionalAntenna antenna{AntennaPattern::readFile(folder / "sector.msi"), 180.0};
  antenna.pattern.name = "Shared";
  shared.antenna = antenna;
  const std::vector<SiteRunInputs> resolved = NetworkSites::resolve(sites("A,1,2,,,,,,\nB,1,3,,,,,,270\n"), shared);
  EXPECT_EQ(resolved[0].pattern->name, "Shared");
  EXPECT_EQ(resolved[0].antennaAzimuthDegrees, 180.0);
  EXPECT_EQ(resolved[1].antennaAzimuthDegrees, 270.0);
  EXPECT_EQ(resolved[1].antennaOffsets().gainOffsetDbForBearing(270.0), 0.0);
}

// A site's feed line, or else the shared one, is its run's: the link budget takes
// it off both directions, and the antenna's pattern keeps its own offsets. Beyond
// 30 dB it is refused as a run refuses it, naming the site's column.
TEST_F(NetworkSitesResolve, TakesTheFeedlineLossIntoEachSitesRun) {
  shared.parameters.feedLineLossDb = 1.0;
  const std::vector<SiteRunInputs> resolved =
      NetworkSites::resolve(sites("A,1,2,,,,2.5,,\nB,1,3,,,,,sector.msi,0\nC,1,4,,,,0,,\n"), shared);
  EXPECT_EQ(resolved[0].parameters.feedLineLossDb, 2.5);
  EXPECT_EQ(resolved[1].parameters.feedLineLossDb, 1.0);
  EXPECT_EQ(resolved[2].parameters.feedLineLossDb, 0.0);
  EXPECT_FALSE(resolved[0].antennaOffsets().gainOffsetDbForBearing) << "no pattern, no offset: the feed line is not one";
  EXPECT_EQ(resolved[1].antennaOffsets().gainOffsetDbForBearing(0.0), 0.0);
  EXPECT_EQ(resolved[1].antennaOffsets().gainOffsetDbForBearing(180.0), -20.0);
  // A sites file refuses more than 30 dB itself; a site listed elsewhere is refused
  // as a run refuses it.
  NetworkSite listed;
  listed.name = "Lossy";
  listed.location = GeoCoordinate(1.0, 2.0);
  listed.feedlineLossDb = 31.0;
  EXPECT_THROW(NetworkSites::resolve(std::vector<NetworkSite>{listed}, shared), NetworkSiteRefusal);
}

TEST_F(NetworkSitesResolve, LeansAPatternWithAVerticalCutByTheSitesDowntilt) {
  // A vertical cut that loses 1 dB a degree off the horizon ahead.
  std::string vertical = sectorFile("Tilted") + "VERTICAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    const int off = degree <= 180 ? std::min(degree, 180 - degree) : std::min(degree - 180, 360 - degree);
    vertical += std::to_string(degree) + " " + std::to_string(std::min(off, 30)) + "\n";
  }
  std::ofstream(folder / "tilted.msi") << vertical;
  const std::vector<NetworkSite> listed = SitesFile::parse(
      "name,lat,lon,pattern,azimuth,downtilt\nA,1,2,tilted.msi,90,4\nB,1,3,tilted.msi,90,\n", folder.path());
  const std::vector<SiteRunInputs> resolved = NetworkSites::resolve(listed, shared);
  EXPECT_EQ(resolved[0].antennaDowntiltDegrees, 4.0);
  EXPECT_EQ(resolved[1].antennaDowntiltDegrees, RunDefaults::antennaDowntiltDegrees);
  // The very offsets a coverage run of the site makes.
  const AntennaOffsets own = resolved[0].antennaOffsets();
  const AntennaOffsets coverage = makeAntennaOffsets(resolved[0].pattern, 90.0, 4.0, true);
  ASSERT_TRUE(own.verticalLossDb);
  for (const double depression : {-3.0, 0.0, 2.0, 4.0, 9.0}) {
    EXPECT_EQ(own.verticalLossDb(90.0, depression), coverage.verticalLossDb(90.0, depression)) << depression;
  }
  EXPECT_TRUE(resolved[0].antennaTilt().has_value());

  try {
    NetworkSites::resolve(SitesFile::parse("name,lat,lon,downtilt\nA,1,2,3\n", folder.path()), shared);
    FAIL() << "resolved a downtilt without a pattern";
  } catch (const NetworkSiteRefusal& refusal) {
    EXPECT_EQ(refusal.column(), "downtilt");
  }
}

TEST_F(NetworkSitesResolve, RefusesAnAzimuthWithNothingToTurn) {
  try {
    NetworkSites::resolve(sites("A,1,2,,,,,,\nB,1,3,,,,,,45\n"), shared);
    FAIL() << "resolved an azimuth without a pattern";
  } catch (const NetworkSiteRefusal& refusal) {
    EXPECT_EQ(refusal.line(), 3u);
    EXPECT_EQ(refusal.column(), "azimuth");
    EXPECT_NE(std::string(refusal.what()).find("line 3, column azimuth: an azimuth turns"), std::string::npos)
        << refusal.what();
  }
}

TEST_F(NetworkSitesResolve, RefusesWhatTheModelRefusesNamingTheSitesColumnOrOnlyItsLine) {
  shared.parameters.propagationModel = PropagationModelType::longleyRice;
  try {
    NetworkSites::resolve(sites("A,1,2,,,146,,,\nB,1,3,,,30000,,,\n"), shared);
    FAIL() << "resolved a frequency Longley-Rice cannot take";
  } catch (const NetworkSiteRefusal& refusal) {
    EXPECT_EQ(refusal.line(), 3u);
    EXPECT_EQ(refusal.column(), "frequency_mhz");
  }
  // The shared value at fault: the row is named, with no column of its own.
  shared.parameters.frequencyMHz = 30000.0;
  try {
    NetworkSites::resolve(sites("A,1,2,,,,,,\n"), shared);
    FAIL() << "resolved a frequency Longley-Rice cannot take";
  } catch (const NetworkSiteRefusal& refusal) {
    EXPECT_EQ(refusal.line(), 2u);
    EXPECT_EQ(refusal.column(), "");
  }
  // A site listed elsewhere than in a file is named by its name.
  NetworkSite listed;
  listed.name = "Charlie";
  listed.location = GeoCoordinate(1.0, 2.0);
  EXPECT_THROW(
      {
        try {
          NetworkSites::resolve(std::vector<NetworkSite>{listed}, shared);
        } catch (const NetworkSiteRefusal& refusal) {
          EXPECT_EQ(std::string(refusal.what()).rfind("site \"Charlie\": ", 0), 0u) << refusal.what();
          throw;
        }
      },
      NetworkSiteRefusal);
}

TEST_F(NetworkSitesResolve, APatternThatDoesNotReadFailsNamingTheSiteAndTheFile) {
  std::ofstream(folder / "broken.msi") << "NAME Broken\nHORIZONTAL 360\n0 0\n";
  for (const std::string file : {"absent.msi", "broken.msi"}) {
    try {
      NetworkSites::resolve(sites("A,1,2,,,,,sector.msi,\nBravo,1,3,,,,," + file + ",\n"), shared);
      FAIL() << "resolved a pattern that does not read";
    } catch (const SitePatternError& error) {
      EXPECT_EQ(error.siteName(), "Bravo");
      EXPECT_EQ(error.file(), folder / file);
      EXPECT_NE(std::string(error.what()).find("Couldn't load antenna pattern " + (folder / file).string() +
                                               " for site \"Bravo\": "),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace vantorel::testing
