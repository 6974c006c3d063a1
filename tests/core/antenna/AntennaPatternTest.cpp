#include "core/antenna/AntennaPattern.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/PropagationModelFactory.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel {
namespace {

// A file of `header` lines, then "HORIZONTAL 360" and one "angle loss" line per
// degree, the loss given by `loss`.
std::string planetFile(const std::string& header, const std::function<double(int)>& loss,
                       const std::string& lineEnd = "\n") {
  std::string text = header + "HORIZONTAL 360" + lineEnd;
  for (int degree = 0; degree < 360; ++degree) {
    char line[64];
    std::snprintf(line, sizeof line, "%d %.2f", degree, loss(degree));
    text += line + lineEnd;
  }
  return text;
}

// "VERTICAL 360" and its 360 lines, the loss given by `loss`.
std::string verticalBlock(const std::function<double(int)>& loss, const std::string& lineEnd = "\n") {
  std::string text = planetFile("", loss, lineEnd);
  return text.replace(0, std::string("HORIZONTAL").size(), "VERTICAL");
}

AntennaPattern parseText(std::string_view text) { return AntennaPattern::parse(std::span(text.data(), text.size())); }

// A tenth of a dB per degree: 0 at boresight, 35.9 at 359, so the wrap from 359 to 0
// is a step that interpolation has to cross.
double rampLoss(int degree) { return degree * 0.1; }

// A sector antenna: no loss within ±60° of boresight, 25 dB everywhere behind, a
// straight slope between.
double sectorLoss(int degree) {
  const int offBoresight = degree <= 180 ? degree : 360 - degree;
  if (offBoresight <= 60) return 0.0;
  if (offBoresight >= 90) return 25.0;
  return 25.0 * (offBoresight - 60) / 30.0;
}

// ---- Reading ------------------------------------------------------------------

TEST(AntennaPatternParse, ReadsTheHorizontalPatternAndTheHeader) {
  const std::string header =
      "NAME Yagi 6el 146 MHz\nMAKE Example\nFREQUENCY 146\nH_WIDTH 60\nV_WIDTH 50\nFRONT_TO_BACK 25\n"
      "GAIN 10.2 dBi\nTILT MECHANICAL\nPOLARIZATION V\nCOMMENT made for the tests\n";
  const AntennaPattern pattern = parseText(planetFile(header, rampLoss) + verticalBlock(sectorLoss));
  EXPECT_EQ(pattern.name, "Yagi 6el 146 MHz");
  ASSERT_TRUE(pattern.gainDbi.has_value());
  EXPECT_DOUBLE_EQ(*pattern.gainDbi, 10.2);
  ASSERT_TRUE(pattern.verticalLossDb.has_value());
  for (int degree = 0; degree < 360; ++degree) {
    EXPECT_NEAR(pattern.horizontalLossDb[static_cast<std::size_t>(degree)], rampLoss(degree), 1e-12) << degree;
    EXPECT_NEAR((*pattern.verticalLossDb)[static_cast<std::size_t>(degree)], sectorLoss(degree), 0.005) << degree;
  }
}

// The VERTICAL block may stand anywhere and is held to the HORIZONTAL block's rules;
// without one the pattern has no vertical cut, and its horizontal cut is what it was.
TEST(AntennaPatternParse, ReadsTheVerticalBlockWhereverItStands) {
  const AntennaPattern horizontalOnly = parseText(planetFile("NAME Collinear\n", rampLoss));
  EXPECT_FALSE(horizontalOnly.verticalLossDb.has_value());
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"after the horizontal block", planetFile("NAME Collinear\n", rampLoss) + verticalBlock(sectorLoss)},
      {"before it", "NAME Collinear\n" + verticalBlock(sectorLoss) + planetFile("", rampLoss)},
      {"before it, CRLF, keywords between", "NAME Collinear\r\n" + verticalBlock(sectorLoss, "\r\n") +
                                                 "COMMENT between\r\n\r\n" + planetFile("", rampLoss, "\r\n")},
      {"lower case, blank lines inside", planetFile("NAME Collinear\n", rampLoss) + [] {
         std::string text = verticalBlock(sectorLoss);
         text.replace(0, 8, "vertical");
         return text.insert(text.find("\n200 ") + 1, "\n \n");
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AntennaPattern pattern = parseText(c.text);
    EXPECT_EQ(pattern.name, "Collinear");
    EXPECT_EQ(pattern.horizontalLossDb, horizontalOnly.horizontalLossDb);
    ASSERT_TRUE(pattern.verticalLossDb.has_value());
    for (int degree = 0; degree < 360; ++degree) {
      EXPECT_NEAR((*pattern.verticalLossDb)[static_cast<std::size_t>(degree)], sectorLoss(degree), 0.005) << degree;
    }
  }
}

TEST(AntennaPatternParse, ToleratesLineEndsCaseBlankLinesAndUnknownKeywords) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"CRLF", planetFile("NAME Sector\r\nGAIN 15 dBd\r\n", sectorLoss, "\r\n")},
      {"CR alone", planetFile("NAME Sector\rGAIN 15 dBd\r", sectorLoss, "\r")},
      {"CR, LF and CRLF mixed", planetFile("NAME Sector\r\rGAIN 15 dBd\n\r\n", sectorLoss, "\r")},
      {"lower-case keywords and blanks", "\n  name   Sector\n\ngain 15\nmy_own_keyword 1 2 3\n" +
                                              planetFile("\n", sectorLoss)},
      {"tabs, blank lines inside the block, a vertical block first",
       "NAME\tSector\n" + verticalBlock(rampLoss) + "GAIN 17.15dBi\n" + [] {
         std::string text = planetFile("", sectorLoss);
         return text.insert(text.find("\n100 ") + 1, "\n\t\n");
       }()},
      {"byte order mark, no final line end", "\xEF\xBB\xBFNAME Sector\nGAIN 15DBD\n" + [] {
         std::string text = planetFile("", sectorLoss);
         text.pop_back();
         return text;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AntennaPattern pattern = parseText(c.text);
    EXPECT_EQ(pattern.name, "Sector");
    ASSERT_TRUE(pattern.gainDbi.has_value());
    EXPECT_NEAR(*pattern.gainDbi, 17.15, 1e-12);  // 15 dBd
    for (int degree = 0; degree < 360; ++degree) {
      EXPECT_NEAR(pattern.horizontalLossDb[static_cast<std::size_t>(degree)], sectorLoss(degree), 0.005) << degree;
    }
  }
}

TEST(AntennaPatternParse, CountsLinesEndedByCRAlone) {
  std::string text = planetFile("NAME Sector\r", sectorLoss, "\r");
  text.replace(text.find("\r11 "), 4, "\r11 x");  // line 14: "11 x0.00"
  try {
    parseText(text);
    FAIL() << "the file was read";
  } catch (const AntennaPatternError& error) {
    EXPECT_EQ(error.lineNumber(), 14u) << error.what();
  }
}

TEST(AntennaPatternParse, WithoutNameOrGain) {
  const AntennaPattern pattern = parseText(planetFile("", rampLoss));
  EXPECT_EQ(pattern.name, "");
  EXPECT_FALSE(pattern.gainDbi.has_value());
}

// The ends of the range of losses, 0 and 100 dB, are read.
TEST(AntennaPatternParse, LossesFromZeroToOneHundredDecibels) {
  const AntennaPattern pattern = parseText(planetFile("", [](int degree) { return degree == 0 ? 0.0 : 100.0; }));
  EXPECT_EQ(pattern.horizontalLossDb[0], 0.0);
  EXPECT_EQ(pattern.horizontalLossDb[180], 100.0);
}

TEST(AntennaPatternParse, LatinOneNameBecomesUTF8) {
  const AntennaPattern pattern = parseText(planetFile("NAME Richtantenne M\xFCller 90\xB0\n", rampLoss));
  EXPECT_EQ(pattern.name, "Richtantenne M\u00FCller 90\u00B0");
  EXPECT_EQ(parseText(planetFile("NAME M\u00FCller\n", rampLoss)).name, "M\u00FCller");
}

// The file with line `lineNumber` (1-based) replaced by `replacement` (which may
// hold several lines, or none).
std::string withLine(std::string text, int lineNumber, const std::string& replacement) {
  std::size_t start = 0;
  for (int line = 1; line < lineNumber; ++line) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start);
  return text.replace(start, end - start + 1, replacement);
}

TEST(AntennaPatternParse, MalformedFilesNameTheLine) {
  // Line 1 NAME, 2 GAIN, 3 HORIZONTAL, 4 … 363 the angles 0 … 359; with the vertical
  // block, 364 VERTICAL, 365 … 724 its angles.
  const std::string good = planetFile("NAME Test\nGAIN 10\n", rampLoss);
  const std::string both = good + verticalBlock(sectorLoss);
  const struct {
    const char* what;
    std::string text;
    std::size_t line;
    const char* message;
  } cases[] = {
      {"no horizontal block", "NAME Test\nGAIN 10\n", 2, "no HORIZONTAL 360 block"},
      {"empty file", "", 1, "no HORIZONTAL 360 block"},
      {"gain not a number", withLine(good, 2, "GAIN ten dBi\n"), 2, "GAIN \"ten dBi\" is not a number"},
      {"gain with an unknown unit", withLine(good, 2, "GAIN 10 dBm\n"), 2, "GAIN \"10 dBm\""},
      {"not 360 points", withLine(good, 3, "HORIZONTAL 180\n"), 3, "has 180 points"},
      {"no point count", withLine(good, 3, "HORIZONTAL\n"), 3, "number of points"},
      {"end of file inside the block", good.substr(0, good.find("\n300 ") + 1), 303, "only 300 of its 360 entries"},
      {"a keyword inside the block", withLine(good, 104, "VERTICAL 360\n"), 104, "only 100 of its 360 entries"},
      {"angle missing", withLine(good, 54, ""), 54, "expected the angle 50, found \"51\""},
      {"angle repeated", withLine(good, 54, "49 4.9\n"), 54, "expected the angle 50, found \"49\""},
      {"angle out of range", withLine(good, 363, "360 35.9\n"), 363, "not a whole degree from 0 to 359"},
      {"angle negative", withLine(good, 4, "-1 0\n"), 4, "not a whole degree"},
      {"angle with a fraction", withLine(good, 5, "1.5 0.1\n"), 5, "not a whole degree"},
      {"angle not a number", withLine(good, 5, "1x 0.1\n"), 5, "the angle \"1x\" is not a number"},
      {"loss not a number", withLine(good, 14, "10 abc\n"), 14, "the loss \"abc\" is not a number"},
      {"decimal comma", withLine(good, 14, "10 1,0\n"), 14, "the loss \"1,0\" is not a number"},
      {"loss negative", withLine(good, 14, "10 -1.5\n"), 14, "the loss -1.5 is negative"},
      {"loss infinite", withLine(good, 14, "10 1e999\n"), 14, "the loss \"1e999\" is not finite"},
      {"loss past 100 dB", withLine(good, 14, "10 100.01\n"), 14,
       "the loss \"100.01\" is more than 100 dB (losses are dB below the peak, 0 to 100)"},
      {"loss of 1e308 dB", withLine(good, 14, "10 1e308\n"), 14, "the loss \"1e308\" is more than 100 dB"},
      {"loss nan", withLine(good, 14, "10 nan\n"), 14, "the loss \"nan\" is not a number"},
      {"loss in hexadecimal", withLine(good, 14, "10 0x10\n"), 14, "the loss \"0x10\" is not a number"},
      {"loss with a plus sign", withLine(good, 14, "10 +5\n"), 14, "the loss \"+5\" is not a number"},
      {"loss missing", withLine(good, 14, "10\n"), 14, "expected an angle and a loss, found \"10\""},
      {"extra column", withLine(good, 14, "10 1.0 2.0\n"), 14, "expected an angle and a loss"},
      {"second horizontal block", good + planetFile("", rampLoss), 364, "a second HORIZONTAL block"},
      {"overlong line", withLine(good, 1, "NAME " + std::string(2000, 'x') + "\n"), 1, "longer than 1024"},
      // The vertical block is read as strictly as the horizontal one.
      {"vertical not 360 points", withLine(both, 364, "VERTICAL 2\n"), 364, "the VERTICAL block has 2 points"},
      {"vertical without a count", withLine(both, 364, "VERTICAL\n"), 364,
       "VERTICAL must be followed by its number of points, 360"},
      {"a short vertical block ended by the horizontal one",
       "NAME Test\nVERTICAL 360\n0 0\n1 3\n" + planetFile("", rampLoss), 5,
       "the VERTICAL block has only 2 of its 360 entries"},
      {"end of file inside the vertical block", both.substr(0, both.find("\n20 ", both.find("VERTICAL")) + 1), 384,
       "(end of file) the VERTICAL block has only 20 of its 360 entries"},
      {"vertical angle repeated", withLine(both, 400, "34 0\n"), 400, "expected the angle 35, found \"34\""},
      {"vertical loss negative", withLine(both, 400, "35 -0.5\n"), 400, "the loss -0.5 is negative"},
      {"vertical loss not a number", withLine(both, 400, "35 low\n"), 400, "the loss \"low\" is not a number"},
      {"vertical loss past 100 dB", withLine(both, 400, "35 150\n"), 400, "the loss \"150\" is more than 100 dB"},
      {"second vertical block", both + verticalBlock(rampLoss), 725, "a second VERTICAL block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parseText(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const AntennaPatternError& error) {
      EXPECT_EQ(error.lineNumber(), c.line);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error.what();
    }
  }
}

TEST(AntennaPatternParse, RefusesAFileFarLargerThanAPattern) {
  const std::string huge = planetFile("", rampLoss) + std::string(AntennaPattern::maximumFileBytes, '\n');
  try {
    parseText(huge);
    ADD_FAILURE() << "accepted";
  } catch (const AntennaPatternError& error) {
    EXPECT_EQ(error.lineNumber(), 0u);
    EXPECT_NE(std::string(error.what()).find("larger than 1 MiB"), std::string::npos) << error.what();
  }
}

class AntennaPatternFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("vantorel-antenna-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path write(const std::string& fileName, const std::string& text) {
    const auto path = folder_ / fileName;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(AntennaPatternFile, ReadsAFileAndNamesAnUnnamedPatternAfterIt) {
  EXPECT_EQ(AntennaPattern::readFile(write("named.ant", planetFile("NAME Yagi\n", rampLoss))).name, "Yagi");
  const AntennaPattern unnamed = AntennaPattern::readFile(write("corner-reflector.ant", planetFile("", rampLoss)));
  EXPECT_EQ(unnamed.name, "corner-reflector");
  EXPECT_EQ(unnamed.horizontalLossDb, parseText(planetFile("", rampLoss)).horizontalLossDb);
}

TEST_F(AntennaPatternFile, MissingFolderOrOversizedFileIsRefused) {
  try {
    AntennaPattern::readFile(folder_ / "absent.ant");
    ADD_FAILURE() << "accepted";
  } catch (const AntennaPatternError& error) {
    EXPECT_EQ(error.lineNumber(), 0u);
    EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
  }
  try {
    AntennaPattern::readFile(folder_);
    ADD_FAILURE() << "accepted a folder";
  } catch (const AntennaPatternError& error) {
    EXPECT_STREQ(error.what(), "it is a folder, not a pattern file");
  }
  const auto huge = write("huge.ant", std::string(AntennaPattern::maximumFileBytes + 10, ' '));
  EXPECT_THROW(AntennaPattern::readFile(huge), AntennaPatternError);
}

// ---- Rotation and interpolation ---------------------------------------------------

TEST(AntennaPatternOffset, RotatesAndInterpolatesBetweenWholeDegrees) {
  const AntennaPattern pattern = parseText(planetFile("", rampLoss));
  // Expected values: minus the ramp's 0.1 dB per degree at bearing − azimuth,
  // brought into [0, 360); between 359 (35.9 dB) and 0 (0 dB) the line runs back down.
  const struct {
    double bearing, azimuth, expectedDb;
  } cases[] = {
      {0, 0, 0.0},           {10, 0, -1.0},          {10, 350, -2.0},       {90.25, 90, -0.025},
      {100.5, 0, -10.05},    {359, 0, -35.9},        {359.5, 0, -17.95},    {359.75, 0, -8.975},
      {0, 0.5, -17.95},      {45, 45.5, -17.95},     {0, 359, -0.1},        {725, 0, -0.5},
      {-5, 0, -35.5},        {180, 270, -27.0},      {355, 355, 0.0},       {359.999999, 0, -0.0000359},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(pattern.gainOffsetDb(c.bearing, c.azimuth), c.expectedDb, 1e-9)
        << "bearing " << c.bearing << ", azimuth " << c.azimuth;
    EXPECT_EQ(makeGainOffsetFunction(std::make_shared<AntennaPattern>(pattern), c.azimuth)(c.bearing),
              pattern.gainOffsetDb(c.bearing, c.azimuth));
  }
  EXPECT_TRUE(std::isnan(pattern.lossDb(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(pattern.lossDb(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(pattern.lossDb(-1e-20), 0.0);  // rounds to 360, which is 0
}

TEST(AntennaPatternVerticalCut, InterpolatesBetweenWholeDegreesAndWraps) {
  // Down from the horizon ahead: 0 → 0 dB, 1 → 0.1 dB … 359 (1° above the horizon)
  // → 35.9 dB, so the wrap from 359 to 0 is a step that interpolation has to cross.
  const AntennaPattern pattern = parseText(planetFile("", sectorLoss) + verticalBlock(rampLoss));
  const struct {
    double angleDegrees, expectedDb;
  } cases[] = {
      {0.0, 0.0},     {8.0, 0.8},       {8.5, 0.85},     {8.75, 0.875},  {90.0, 9.0},    {179.5, 17.95},
      {359.0, 35.9},  {359.5, 17.95},   {-0.5, 17.95},   {-1.0, 35.9},   {-90.0, 27.0},  {360.25, 0.025},
      {-359.75, 0.025}, {1e-9, 1e-10},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(pattern.verticalCutLossDb(c.angleDegrees), c.expectedDb, 1e-9) << c.angleDegrees;
  }
  EXPECT_TRUE(std::isnan(pattern.verticalCutLossDb(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(pattern.verticalCutLossDb(-std::numeric_limits<double>::infinity())));
  // The horizontal cut is not the vertical one.
  EXPECT_NE(pattern.lossDb(90.0), pattern.verticalCutLossDb(90.0));
}

// A cut that loses half a dB per degree off the horizon ahead, either way (and the
// same behind), so the loss tells the angle it was read at: 0.5 |θ'| for θ' in the
// front half. Expected values from the leaned angle in 30-digit arithmetic (mpmath).
double halfDbPerDegree(int degree) { return 0.5 * std::min(degree, 360 - degree); }

TEST(AntennaPatternVerticalCut, TheTiltLeansTheBeamDownAheadAndUpBehind) {
  const AntennaPattern pattern = parseText(planetFile("", sectorLoss) + verticalBlock(halfDbPerDegree));
  const struct {
    const char* what;
    double bearing, depression, azimuth, tilt, expectedDb;
  } cases[] = {
      {"untilted, ahead", 90, 8.7, 90, 0, 4.35},
      {"untilted, behind: the same angle", 270, 8.7, 90, 0, 4.35},
      {"untilted, above the horizon", 0, -3, 90, 0, 1.5},
      {"6 down, ahead: V(θ − 6)", 90, 8.7, 90, 6, 1.35},
      {"6 down, behind: V(θ + 6)", 270, 8.7, 90, 6, 7.35},
      {"6 down, at the side: about θ", 180, 8.7, 90, 6, 4.3259869335612217},
      {"6 down, the other side", 0, 8.7, 90, 6, 4.3259869335612217},
      {"6 down, 20 off boresight across north", 10, 8.7, 350, 6, 1.5287395866529451},
      {"6 down, the horizon ahead now lies above the beam", 90, 0, 90, 6, 3.0},
      {"10 down, 135 off boresight", 225, 2, 90, 10, 4.5187914202327163},
      {"4 up, a point 3 above ahead: 1 below the beam", 90, -3, 90, -4, 0.5},
      {"between whole degrees", 90, 6.25, 90, 6, 0.125},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(pattern.verticalLossTowardDb(c.bearing, c.depression, c.azimuth, c.tilt), c.expectedDb, 1e-9)
        << c.what;
  }
  // Untilted it is the cut itself, to the bit.
  for (const double depression : {-12.3, 0.0, 0.7, 8.7, 45.0, 90.0}) {
    EXPECT_EQ(pattern.verticalLossTowardDb(123.0, depression, 45.0, 0.0), pattern.verticalCutLossDb(depression));
  }
  // Straight down stays straight down in the antenna's frame whichever way it leans.
  EXPECT_NEAR(pattern.verticalLossTowardDb(0, 90, 0, 30), 0.5 * 60.0, 1e-9);
}

TEST(AntennaPatternVerticalCut, OffsetsCarryTheVerticalLossOnlyWhenThereIsOneAndItIsAsked) {
  const auto withCut =
      std::make_shared<const AntennaPattern>(parseText(planetFile("", sectorLoss) + verticalBlock(halfDbPerDegree)));
  const auto withoutCut = std::make_shared<const AntennaPattern>(parseText(planetFile("", sectorLoss)));
  const AntennaOffsets full = makeAntennaOffsets(withCut, 90.0, 6.0);
  ASSERT_TRUE(full.gainOffsetDbForBearing && full.verticalLossDb);
  for (const double bearing : {0.0, 90.0, 185.5, 300.0}) {
    EXPECT_EQ(full.gainOffsetDbForBearing(bearing), withCut->gainOffsetDb(bearing, 90.0));
    EXPECT_EQ(full.verticalLossDb(bearing, 8.7), withCut->verticalLossTowardDb(bearing, 8.7, 90.0, 6.0));
  }
  EXPECT_FALSE(makeAntennaOffsets(withCut, 90.0, 6.0, false).verticalLossDb);
  const AntennaOffsets horizontalOnly = makeAntennaOffsets(withoutCut, 90.0, 6.0);
  EXPECT_FALSE(horizontalOnly.verticalLossDb);
  EXPECT_EQ(horizontalOnly.gainOffsetDbForBearing(185.5), withoutCut->gainOffsetDb(185.5, 90.0));
}

TEST(AntennaPatternVerticalCut, AResultSaysTheTiltAndWhetherTheCutWasUsed) {
  const DirectionalAntenna withCut{parseText(planetFile("", sectorLoss) + verticalBlock(halfDbPerDegree)), 90.0, 6.0};
  DirectionalAntenna withoutCut = withCut;
  withoutCut.pattern.verticalLossDb.reset();
  DirectionalAntenna untilted = withCut;
  untilted.downtiltDegrees = 0.0;
  using enum PropagationModelType;
  const struct {
    const char* what;
    DirectionalAntenna antenna;
    bool withVerticalPattern;
    PropagationModelType model;
    std::optional<AntennaTilt> expected;
  } cases[] = {
      {"a cut, tilted", withCut, true, terrainDiffraction, AntennaTilt{6.0, true}},
      {"a cut, untilted", untilted, true, longleyRice, AntennaTilt{0.0, true}},
      {"a cut left out", withCut, false, terrainDiffraction, AntennaTilt{6.0, false}},
      {"a cut under line of sight, which takes no loss", withCut, true, simpleLineOfSight, AntennaTilt{6.0, false}},
      {"no cut, tilted: the tilt did nothing", withoutCut, true, terrainDiffraction, AntennaTilt{6.0, false}},
      {"no cut, untilted: as before", DirectionalAntenna{withoutCut.pattern, 90.0, 0.0}, true, terrainDiffraction,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(antennaTiltOf(c.antenna, c.withVerticalPattern, c.model), c.expected) << c.what;
  }
}

TEST(AntennaPatternOffset, ManyThreadsAtOnceGetTheSerialAnswers) {
  const auto offset = makeGainOffsetFunction(std::make_shared<AntennaPattern>(parseText(planetFile("", sectorLoss))), 123.0);
  std::vector<double> serial(3600);
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = offset(static_cast<double>(i) * 0.1);
  std::vector<std::vector<double>> perThread(8, std::vector<double>(serial.size()));
  std::vector<std::thread> threads;
  for (auto& results : perThread) {
    threads.emplace_back([&offset, &results] {
      for (std::size_t i = 0; i < results.size(); ++i) results[i] = offset(static_cast<double>(i) * 0.1);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& results : perThread) EXPECT_EQ(results, serial);
}

TEST(AntennaAzimuth, ValidRange) {
  for (const double valid : {0.0, 0.5, 359.999}) EXPECT_TRUE(isValidAzimuth(valid)) << valid;
  for (const double invalid : {-0.001, 360.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(isValidAzimuth(invalid)) << invalid;
  }
}

TEST(AntennaDowntilt, ValidRange) {
  for (const double valid : {-30.0, -0.5, 0.0, 6.0, 30.0}) EXPECT_TRUE(isValidDowntilt(valid)) << valid;
  for (const double invalid : {-30.001, 30.001, 90.0, std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(isValidDowntilt(invalid)) << invalid;
  }
}

// ---- A run with a directional antenna -------------------------------------------

TEST(DirectionalCoverage, WedgesNarrowBehindTheAntennaAndTheFrontStaysAsOmnidirectional) {
  // A hill south-east of the site and rolling ground, under the diffraction model:
  // the band edges depend on both the terrain and the level.
  const GeoCoordinate site{36.578581, -118.291995};
  auto terrain = std::make_shared<testing::HillTerrain>(GeoCoordinate{36.45, -118.15}, 1200.0, 400.0, 6000.0);
  const SiteParameters parameters(site, 30.48, 6.0, 50.0, 146.52, 60.0, PropagationModelType::terrainDiffraction,
                                  1.5, 0.0);
  const auto model = PropagationModelFactory::make(parameters.propagationModel);
  const CoverageCalculator calculator(terrain);
  const double azimuth = 90.0;
  const auto pattern = std::make_shared<const AntennaPattern>(parseText(planetFile("NAME Sector\n", sectorLoss)));

  const CoverageResult omni = calculator.computeCoverage(parameters, *model, bands(parameters.propagationModel), {}, {});
  const CoverageResult directional = calculator.computeCoverage(
      parameters, *model, bands(parameters.propagationModel), makeGainOffsetFunction(pattern, azimuth), {});

  ASSERT_EQ(directional.bearingSamples.size(), omni.bearingSamples.size());
  EXPECT_EQ(directional.siteParameters, parameters);
  int narrowedBehind = 0;
  for (std::size_t i = 0; i < omni.bearingSamples.size(); ++i) {
    const BearingSample& plain = omni.bearingSamples[i];
    const BearingSample& shaped = directional.bearingSamples[i];
    const double offBoresight = std::fabs(std::remainder(plain.bearingDegrees - azimuth, 360.0));
    for (const CoverageBand& band : omni.bands) {
      const double before = plain.bandBoundaries.at(band.id);
      const double after = shaped.bandBoundaries.at(band.id);
      if (offBoresight <= 60.0) {
        EXPECT_EQ(after, before) << "front, bearing " << plain.bearingDegrees << ", " << band.id;
      } else {
        EXPECT_LE(after, before) << "bearing " << plain.bearingDegrees << ", " << band.id;
      }
      if (offBoresight >= 90.0 && after < before) ++narrowedBehind;
    }
    if (offBoresight >= 90.0) {
      // 25 dB less behind the antenna: the weakest band ends well short of its
      // omnidirectional reach on every bearing there.
      const std::string& weakest = omni.bands.front().id;
      EXPECT_LT(shaped.bandBoundaries.at(weakest), plain.bandBoundaries.at(weakest) * 0.8)
          << "behind, bearing " << plain.bearingDegrees;
    }
  }
  EXPECT_GT(narrowedBehind, 0);
}

// A pattern file without a VERTICAL block runs exactly as it always did, whatever
// the tilt: the same reaches and the same scores, to the bit.
TEST(DirectionalCoverage, AFileWithoutAVerticalBlockChangesNothing) {
  const GeoCoordinate site{36.578581, -118.291995};
  auto terrain = std::make_shared<testing::HillTerrain>(GeoCoordinate{36.45, -118.15}, 1200.0, 400.0, 6000.0);
  const auto pattern = std::make_shared<const AntennaPattern>(parseText(planetFile("NAME Sector\n", sectorLoss)));
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 24;
  calculator.samplesPerBearing = 60;
  for (const auto type : allCases<PropagationModelType>()) {
    SCOPED_TRACE(rawValue(type));
    const SiteParameters parameters(site, 30.48, 6.0, 50.0, 146.52, 40.0, type, 1.5, 0.0);
    const CoverageResult before = calculator.computeCoverage(parameters, makeGainOffsetFunction(pattern, 90.0));
    for (const double tilt : {0.0, 6.0, -12.5}) {
      const CoverageResult after = calculator.computeCoverage(parameters, makeAntennaOffsets(pattern, 90.0, tilt));
      for (std::size_t i = 0; i < before.bearingSamples.size(); ++i) {
        EXPECT_EQ(after.bearingSamples[i].bandBoundaries, before.bearingSamples[i].bandBoundaries) << tilt;
      }
      EXPECT_TRUE(std::ranges::equal(std::as_bytes(after.signalGrid->scores()),
                                     std::as_bytes(before.signalGrid->scores())))
          << tilt;
    }
  }
}

// Tilting a high-gain collinear down brings the ground it looks down on back into
// the beam ahead and takes it out behind.
TEST(DirectionalCoverage, DowntiltRaisesTheLevelAheadOnTheSlopeBelowAndLowersItBehind) {
  const GeoCoordinate site{36.578581, -118.291995};
  // The site on a 1500 m summit, the plain 1000 m below from 5 km out.
  auto terrain = std::make_shared<testing::HillTerrain>(site, 500.0, 1000.0, 5000.0);
  // 8 stacked dipoles: about 3 dB down at 4°, 14 dB at 8°, a null near 9.6°.
  const auto collinear = std::make_shared<const AntennaPattern>(AntennaPattern::readFile(
      std::filesystem::path(VANTOREL_EXAMPLES_DIR) / "collinear-9dbd.ant"));
  ASSERT_TRUE(collinear->verticalLossDb.has_value());
  const SiteParameters parameters(site, 10.0, 11.15, 50.0, 146.52, 20.0, PropagationModelType::terrainDiffraction,
                                  1.5, 0.0);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 4;  // 0 ahead, 90 and 270 at the sides, 180 behind
  calculator.samplesPerBearing = 41;
  const CoverageResult level = calculator.computeCoverage(parameters, makeAntennaOffsets(collinear, 0.0, 0.0));
  const CoverageResult tilted = calculator.computeCoverage(parameters, makeAntennaOffsets(collinear, 0.0, 6.0));
  const SignalGrid& before = *level.signalGrid;
  const SignalGrid& after = *tilted.signalGrid;
  for (std::int64_t k = 1; k < 41; ++k) {
    SCOPED_TRACE(k);
    // At the foot of the slope, 5.5 to 7 km out and 11 to 14° down: from beside
    // the null of 9.6° back into the beam.
    if (k >= 11 && k <= 14) {
      EXPECT_GT(after.score(0, k), before.score(0, k) + 10.0);
    }
    // Behind, the plain 10 to 20 km out, 3 to 6° down: out of the beam, which now
    // points 6° up there.
    if (k >= 20) {
      EXPECT_LT(after.score(2, k), before.score(2, k) - 5.0);
    }
    // At the sides the lean barely moves the angles.
    EXPECT_NEAR(after.score(1, k), before.score(1, k), 0.5);
    EXPECT_NEAR(after.score(3, k), before.score(3, k), 0.5);
  }
}

}  // namespace
}  // namespace vantorel
