// `vantorel-cli compare` over an in-memory hill: each report is predicted as
// `profile` predicts that point with the same options, the figures read back, the
// rows left out are named, the four formats, and the refusals.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/geodesy/GeoMath.h"
#include "core/reports/ErrorStatistics.h"
#include "core/units/NumberText.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

// Runs the command line in-process through runCli() and checks exit code, standard output and
// standard error against an independently made expectation. The fixture writes a CSV of reports
// whose good places are kept beside the text, compareRun() builds the arguments, and
// profileScore() runs `profile` on the same hill to give the level that `compare` has to match.
// Tests that need other input overwrite the same CSV before they run the command. Numbers pass
// between the two commands as round-trip text, which is what lets many checks ask for exact
// equality.
const GeoCoordinate site{34.5, -117.5};

// The hill's first argument is the point 5 km due east of the site, so the report at 2.5 km falls
// short of it and the ones from 6 km on lie past it.
std::shared_ptr<ElevationProviding> hill() {
  return std::make_shared<HillTerrain>(GeoMath::destination(site, 90.0, 5000.0), 800.0, 300.0, 1500.0);
}

// Text that parses back to the same double. With fewer digits the commands would receive a
// slightly different place, and the exact comparisons of latitude and predicted level would fail.
std::string number(double value) { return formatRoundTrip(value); }

// Reports east of the site, behind the hill and beyond the 12 km radius, one row
// with a height of its own and two rows left out.
struct ReportsFile {
  // Holds the comparable rows only, in file order, so places[i] belongs to reports[i] in the
  // output. The two bad rows have no entry here.
  std::vector<GeoCoordinate> places;
  std::string text;
};

ReportsFile reportsFile() {
  ReportsFile file;
  file.text = "time,lat,lon,RSSI (dBm),height_m,note\n";
  const double levels[] = {-71.0, -88.5, -97.0, -104.0, -112.0};
  const double distances[] = {2500.0, 6000.0, 9000.0, 11000.0, 18000.0};
  for (std::size_t i = 0; i < 5; ++i) {
    // The bearings fan out from 80 to 100 degrees in steps of 5, around the hill at 90.
    const GeoCoordinate place = GeoMath::destination(site, 80.0 + 5.0 * static_cast<double>(i), distances[i]);
    file.places.push_back(place);
    // Only the third place fills height_m; the others leave the field empty. The quoted note holds
    // a comma, so a reader that split at every comma would find one field too many.
    file.text += "10:0" + std::to_string(i) + "," + number(place.latitude) + "," + number(place.longitude) + "," +
                 number(levels[i]) + "," + (i == 2 ? "6" : "") + ",\"mobile, roof\"\n";
    // The bad rows sit between good ones, which shows that reading goes on after them and that
    // later reports keep their true line numbers. One has a latitude out of range, the other an
    // empty level.
    if (i == 1) {
      file.text += "10:01:30,95,-117.4,-90,,\n";
      file.text += "10:01:40,34.51,-117.4,,,no reading\n";
    }
  }
  return file;
}

// GoogleTest builds a new fixture object for each test, so a test may overwrite or delete the
// reports file without touching another.
class CompareCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    file = reportsFile();
    writeWholeFile(reportsPath(), file.text);
  }
  std::string reportsPath() const { return (folder / "reports.csv").string(); }

  // The radius of 12 km leaves the 18 km report outside the analysis range. The tail is appended
  // last, after the options that every run shares.
  std::vector<std::string> compareRun(std::vector<std::string> tail = {}) const {
    std::vector<std::string> arguments = {"compare", "--reports", reportsPath(), "--lat", "34.5", "--lon", "-117.5",
                                          "--radius-km", "12"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
  }
  CliRun run(const std::vector<std::string>& arguments) { return runCli(arguments, factory.environment()); }

  // What `profile` gives for one place with the same options.
  double profileScore(const GeoCoordinate& place, std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"profile",  "--lat",    "34.5",  "--lon", "-117.5", "--radius-km", "12",
                                          "--to-lat", number(place.latitude), "--to-lon", number(place.longitude)};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const CliRun profile = run(arguments);
    // An ASSERT_ macro returns without a value and can't be used in a function that returns
    // double, so a failed run is recorded here and control goes on to the parse.
    EXPECT_EQ(profile.exitCode, 0) << profile.err;
    return nlohmann::json::parse(profile.out).at("score").get<double>();
  }

  TemporaryFolder folder;
  ReportsFile file;
  // Both commands draw their terrain from this one factory, so a difference between their levels
  // can't come from the ground.
  RecordingSourceFactory factory{hill()};
};

TEST_F(CompareCommand, EachReportIsPredictedAsProfilePredictsItsPlace) {
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{},
                                             {"--samples", "40", "--bearings", "36"},
                                             {"--model", "longleyRice", "--climate", "desert"},
                                             {"--calibration-offset-db", "-3.5", "--power-w", "5"},
                                             {"--direction", "in", "--station", "mobile"},
                                             {"--direction", "both", "--feedline-loss-db", "2"}}) {
    std::vector<std::string> tail = options;
    const CliRun compared = run(compareRun(tail));
    ASSERT_EQ(compared.exitCode, 0) << compared.err;
    const nlohmann::json json = nlohmann::json::parse(compared.out);
    const nlohmann::json& reports = json.at("reports");
    // This has to stop the test when the size is wrong, because the loop below indexes the array
    // up to 4.
    ASSERT_EQ(reports.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      std::vector<std::string> profileTail = options;
      // `compare` takes the height from the row itself, while `profile` knows it only as an
      // option, so the third place needs the flag to describe the same receiver.
      if (i == 2) profileTail.insert(profileTail.end(), {"--rx-height-m", "6"});  // its height_m
      // Equality is exact on purpose: a tolerance would hide the two commands drifting apart in
      // how they set up a path.
      EXPECT_EQ(reports[i].at("predictedDbm").get<double>(), profileScore(file.places[i], profileTail))
          << "report " << i << " with " << ::testing::PrintToString(options);
    }
  }
}

TEST_F(CompareCommand, TheJSONCarriesEveryReportAndTheFigures) {
  const CliRun compared = run(compareRun());
  ASSERT_EQ(compared.exitCode, 0) << compared.err;
  const nlohmann::json json = nlohmann::json::parse(compared.out);
  EXPECT_EQ(json.at("appliedCalibrationOffsetDb"), 0.0);
  EXPECT_EQ(json.at("direction"), "out");
  EXPECT_EQ(json.at("siteParameters").at("propagationModel"), "terrainDiffraction");
  const nlohmann::json& reports = json.at("reports");
  std::vector<double> errors;
  // Line numbers count the header and the rows left out, hence the jump from 3 to 6.
  const std::int64_t lines[] = {2, 3, 6, 7, 8};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const nlohmann::json& report = reports[i];
    EXPECT_EQ(report.at("line"), lines[i]);
    EXPECT_EQ(report.at("latitude").get<double>(), file.places[i].latitude);
    // The error is predicted minus measured, so a positive one means the prediction was too
    // strong.
    EXPECT_EQ(report.at("errorDb").get<double>(),
              report.at("predictedDbm").get<double>() - report.at("measuredDbm").get<double>());
    EXPECT_NEAR(report.at("distanceKm").get<double>(), GeoMath::distanceMeters(site, file.places[i]) / 1000.0, 1e-6);
    errors.push_back(report.at("errorDb").get<double>());
  }
  EXPECT_EQ(reports[2].at("heightM"), 6.0);
  EXPECT_TRUE(reports[0].at("heightM").is_null());
  EXPECT_EQ(reports[4].at("beyondAnalysisRange"), true);
  EXPECT_EQ(reports[0].at("beyondAnalysisRange"), false);

  // The statistics are worked out again from the errors as printed, so the summary has to agree
  // with the rows beside it.
  const ErrorStatistics expected = ErrorStatistics::of(errors);
  const nlohmann::json& summary = json.at("summary");
  EXPECT_EQ(summary.at("count"), 5);
  EXPECT_EQ(summary.at("meanErrorDb").get<double>(), expected.meanErrorDb);
  EXPECT_EQ(summary.at("rmseDb").get<double>(), expected.rmseDb);
  EXPECT_EQ(summary.at("stdDevDb").get<double>(), expected.stdDevDb);
  EXPECT_EQ(summary.at("medianAbsErrorDb").get<double>(), expected.medianAbsErrorDb);
  // The offset is what would be added to the predictions to cancel the bias: a mean error of +2 dB
  // asks for -2 dB.
  EXPECT_EQ(summary.at("calibrationOffsetDb").get<double>(), -expected.meanErrorDb);
  EXPECT_EQ(summary.at("rmseAfterOffsetDb").get<double>(), expected.rmseAfterOffsetDb);
  EXPECT_EQ(summary.at("skipped"), nlohmann::json::parse(R"([{"line": 4, "reason": "latitude 95 is not from -90 to 90"},
                                                              {"line": 5, "reason": "no level"}])"));
  const nlohmann::json& rings = summary.at("rings");
  // Of the five reports, 2.5 km falls in the first ring, 6 and 9 km in the second, 11 and 18 km in
  // the third. The fourth is still listed with a count of 0, and the last has no outer limit.
  ASSERT_EQ(rings.size(), 5u);
  EXPECT_EQ(rings[0].at("label"), "0\u20135 km");
  EXPECT_EQ(rings[0].at("count"), 1);
  EXPECT_EQ(rings[1].at("count"), 2);
  EXPECT_EQ(rings[2].at("count"), 2);
  EXPECT_EQ(rings[3].at("count"), 0);
  EXPECT_TRUE(rings[3].at("meanErrorDb").is_null()) << "no reports, no figure";
  EXPECT_TRUE(rings[4].at("toKm").is_null());
  const nlohmann::json& bands = summary.at("bands");
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0].at("bandId"), "diff.excellent");
  // The last band gathers reports that fall in no band, so it has a label but no id.
  EXPECT_TRUE(bands[3].at("bandId").is_null());
  EXPECT_EQ(bands[3].at("label"), "No band");

  // Standard error names the rows left out, then the figures.
  const std::string left = "vantorel-cli: " + reportsPath() + " line 4 left out: latitude 95 is not from -90 to 90\n" +
                           "vantorel-cli: " + reportsPath() + " line 5 left out: no level\n";
  EXPECT_EQ(compared.err.substr(0, left.size()), left);
  EXPECT_NE(compared.err.find("vantorel-cli: compared 5 reports (2 left out): mean error "), std::string::npos)
      << compared.err;
}

// Reports made of the program's own predictions, 4 dB stronger: the fit says +4 dB,
// and applied, the bias is gone.
TEST_F(CompareCommand, TheFittedOffsetAppliedRemovesTheBias) {
  // With measured levels 4 dB above the prediction, each error is -4 dB and the fitted offset is
  // +4 dB. As all the errors are alike, nothing is left after the offset and the RMSE falls to 0.
  std::string text = "lat,lon,dbm\n";
  for (const GeoCoordinate& place : file.places) {
    text += number(place.latitude) + "," + number(place.longitude) + "," + number(profileScore(place, {}) + 4.0) + "\n";
  }
  writeWholeFile(reportsPath(), text);
  const nlohmann::json fitted = nlohmann::json::parse(run(compareRun()).out);
  EXPECT_NEAR(fitted.at("summary").at("calibrationOffsetDb").get<double>(), 4.0, 1e-9);
  EXPECT_NEAR(fitted.at("summary").at("rmseAfterOffsetDb").get<double>(), 0.0, 1e-9);
  // The same file is compared again with the offset applied: predictions rise by 4 dB and meet the
  // measured levels. The tolerance covers rounding in the sums.
  const nlohmann::json applied = nlohmann::json::parse(run(compareRun({"--calibration-offset-db", "4"})).out);
  EXPECT_EQ(applied.at("appliedCalibrationOffsetDb"), 4.0);
  EXPECT_NEAR(applied.at("summary").at("meanErrorDb").get<double>(), 0.0, 1e-9);
}

TEST_F(CompareCommand, CSVGeoJSONAndKMLHoldTheSameReports) {
  // The JSON output serves as the reference for the other three formats.
  const nlohmann::json json = nlohmann::json::parse(run(compareRun()).out);

  const CliRun csv = run(compareRun({"--format", "csv"}));
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "line,latitude,longitude,distanceKm,measuredDbm,predictedDbm,errorDb,bandId,beyondAnalysisRange,"
                  "heightM");
  for (const nlohmann::json& report : json.at("reports")) {
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(report.at("line").get<int>()));
    // The commas on both sides make the match a whole field, not part of a longer number.
    EXPECT_NE(line.find("," + number(report.at("errorDb").get<double>()) + ","), std::string::npos) << line;
  }
  // An empty line parts the blocks of the CSV: reports first, then the grouped figures, then the
  // rows left out.
  std::getline(lines, line);
  EXPECT_EQ(line, "");
  std::getline(lines, line);
  // rfind with position 0 can only match at the start, so this is a test for a prefix.
  EXPECT_EQ(line.rfind("group,label,fromKm,toKm,bandId,count,", 0), 0u) << line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("all,All reports,,,,5," + number(json.at("summary").at("meanErrorDb").get<double>()), 0), 0u)
      << line;
  EXPECT_NE(csv.out.find("\nline,reason\n4,latitude 95 is not from -90 to 90\n5,no level\n"), std::string::npos);

  const CliRun geojson = run(compareRun({"--format", "geojson"}));
  ASSERT_EQ(geojson.exitCode, 0) << geojson.err;
  const nlohmann::json collection = nlohmann::json::parse(geojson.out);
  EXPECT_EQ(collection.at("type"), "FeatureCollection");
  ASSERT_EQ(collection.at("features").size(), 6u) << "five reports and the site";
  const nlohmann::json& first = collection.at("features").at(0);
  // GeoJSON puts longitude before latitude. The reports come before the site, so feature 0 is the
  // first report.
  EXPECT_EQ(first.at("geometry").at("coordinates").at(0).get<double>(), file.places[0].longitude);
  EXPECT_EQ(first.at("properties").at("errorDb"), json.at("reports").at(0).at("errorDb"));
  // Seven characters fit a colour written as # and six hex digits.
  EXPECT_EQ(first.at("properties").at("marker-color").get<std::string>().size(), 7u);
  EXPECT_EQ(collection.at("summary").at("count"), 5);

  const CliRun kml = run(compareRun({"--format", "kml"}));
  ASSERT_EQ(kml.exitCode, 0) << kml.err;
  std::size_t placemarks = 0;
  for (std::size_t at = kml.out.find("<Placemark>"); at != std::string::npos; at = kml.out.find("<Placemark>", at + 1)) {
    ++placemarks;
  }
  EXPECT_EQ(placemarks, 6u);
  EXPECT_NE(kml.out.find("<name>" + NumberText::signedFixed(json.at("reports").at(0).at("errorDb").get<double>(), 1) +
                         " dB</name>"),
            std::string::npos);
}

TEST_F(CompareCommand, ManyRowsLeftOutAreNamedUpToTwenty) {
  // One good row is needed, since a file in which no row can be compared is refused outright.
  std::string text = "lat,lon,dbm\n" + number(file.places[0].latitude) + "," + number(file.places[0].longitude) +
                     ",-80\n";
  for (int i = 0; i < 25; ++i) {
    text += "1,2,loud\n";
  }
  writeWholeFile(reportsPath(), text);
  const CliRun compared = run(compareRun());
  ASSERT_EQ(compared.exitCode, 0) << compared.err;
  EXPECT_NE(compared.err.find("line 22 left out"), std::string::npos);
  EXPECT_EQ(compared.err.find("line 23 left out"), std::string::npos);
  EXPECT_NE(compared.err.find("vantorel-cli: and 5 more rows left out; the output lists every one\n"),
            std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(compared.out).at("summary").at("skipped").size(), 25u);
}

TEST_F(CompareCommand, Refusals) {
  // Standard output must stay empty on a refusal, so that a caller who redirects it never takes a
  // partial result for a real one.
  const auto expectRefused = [this](const std::vector<std::string>& arguments, int exitCode,
                                    const std::string& message) {
    const CliRun refused = run(arguments);
    EXPECT_EQ(refused.exitCode, exitCode) << ::testing::PrintToString(arguments);
    EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
  };
  // These arguments are written out by hand because compareRun() would add --reports.
  expectRefused({"compare", "--lat", "34.5", "--lon", "-117.5"}, cli::exitUsage, "option --reports is required");
  expectRefused(compareRun({"--model", "simpleLineOfSight"}), cli::exitUsage,
                "compare needs a model that predicts a level in dBm");
  expectRefused(compareRun({"--format", "png"}), cli::exitUsage, "--format");
  expectRefused(compareRun({"--width", "100"}), cli::exitUsage, "option --width needs --format png");
  expectRefused(compareRun({"--calibration-offset-db", "500"}), cli::exitUsage,
                "option --calibration-offset-db: 500 is not from -100 to 100 dB");

  writeWholeFile(reportsPath(), "time,latitude,longitude,snr\n1,2,3,4\n");
  expectRefused(compareRun(), cli::exitUsage,
                "vantorel-cli: reports " + reportsPath() + ": no level column (dbm, rssi, level or signal in dBm");
  // The only row is bad, which leaves nothing to compare. The header-only file after it gets a
  // different message, since there no row was left out.
  writeWholeFile(reportsPath(), "lat,lon,dbm\n91,0,-80\n");
  expectRefused(compareRun(), cli::exitUsage, "reports " + reportsPath() + ": none of its rows could be compared (1 left out)");
  writeWholeFile(reportsPath(), "lat,lon,dbm\n");
  expectRefused(compareRun(), cli::exitUsage, "reports " + reportsPath() + ": the file holds no reports");
  // A file that can't be read ends with exitFailure, unlike the files above, which were read but
  // held nothing usable and end with exitUsage.
  std::filesystem::remove(reportsPath());
  expectRefused(compareRun(), cli::exitFailure,
                "vantorel-cli: Couldn't read reports " + reportsPath() + ": No such file or directory");
}

}  // namespace
}  // namespace vantorel::testing
