#include <memory>

#include <QTest>
#include <QUrlQuery>

#include "core/run/RunDefaults.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/ContactAddress.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/MailtoURL.h"
#include "ui/state/ProfileSummaryFormatter.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::FakeLocationManager;

namespace {

// The starting values of a window or a run, the station a handheld.
const SiteParameters kInitialParameters = RunDefaults::parameters(GeoCoordinate(36.578581, -118.291995));

const QStringList kInitialImperialLines{
    "Site: 36.578581, -118.291995",
    "Antenna height: 100.0 ft AGL",
    "Antenna gain: 6.0 dBi",
    "Transmit power: 50.0 W",
    "Frequency: 146.52 MHz",
    "Propagation model: Knife-Edge Diffraction",
    "Analysis radius: 25.0 mi",
    "Receiver height: 4.92 ft AGL",
    "Receiver antenna gain: 0.0 dBi",
    "Station: Handheld, 5.0 W",
    "Feed-line loss: 0.0 dB",
    "Direction: Talk-out",
    "",
    "(No coverage calculation run yet)",
};

// Bands in ascending strength, as a run returns them.
// A result of the starting inputs, so that it is not outdated.
CoverageResult diffractionResult() {
  CoverageResult result;
  result.siteParameters = kInitialParameters;
  result.bands = bands(PropagationModelType::terrainDiffraction);
  result.bearingSamples.push_back(
      {0.0, {{"diff.marginal", 32186.88}, {"diff.good", 16093.44}, {"diff.excellent", 0.0}}});
  result.bearingSamples.push_back({180.0, {{"diff.marginal", 0.0}, {"diff.good", 16093.44}, {"diff.excellent", 0.0}}});
  return result;
}

// Decodes %XX sequences of an encoded query value.
QString decoded(const QString& encoded) { return QUrl::fromPercentEncoding(encoded.toLatin1()); }

}  // namespace

class SummaryAndMailTests : public QObject {
  Q_OBJECT

 private slots:
  // The settings as the panel's fields show them: every digit a channel needs, the
  // lengths converted to the unit system to two decimals.
  void theSummaryOfTheInitialSettings_data() {
    QTest::addColumn<bool>("metric");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("imperial") << false << 146.52 << kInitialImperialLines;
    QStringList metric = kInitialImperialLines;
    metric[1] = "Antenna height: 30.48 m AGL";
    metric[6] = "Analysis radius: 40.23 km";
    metric[7] = "Receiver height: 1.5 m AGL";
    QTest::newRow("metric") << true << 146.52 << metric;
    QStringList gmrs = kInitialImperialLines;
    gmrs[4] = "Frequency: 462.675 MHz";
    QTest::newRow("gmrs frequency") << false << 462.675 << gmrs;
    QStringList gmrsInterstitial = kInitialImperialLines;
    gmrsInterstitial[4] = "Frequency: 462.5625 MHz";
    QTest::newRow("gmrs interstitial channel") << false << 462.5625 << gmrsInterstitial;
    QStringList whole = kInitialImperialLines;
    whole[4] = "Frequency: 440.0 MHz";
    QTest::newRow("whole megahertz") << false << 440.0 << whole;
  }
  void theSummaryOfTheInitialSettings() {
    QFETCH(bool, metric);
    QFETCH(double, frequency);
    QFETCH(QStringList, lines);
    SiteParameters parameters = kInitialParameters;
    parameters.frequencyMHz = frequency;
    const QString text = ProfileSummaryFormatter::summaryText(
        parameters, metric ? UnitSystem::metric : UnitSystem::imperial, std::nullopt, QString(), QString());
    QCOMPARE(text.split('\n'), lines);
    QVERIFY(!text.endsWith('\n'));
  }

  void callsignNotesAndResults() {
    const QString text = ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::imperial,
                                                              diffractionResult(), "K6ABC", "Test\nsecond line");
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.first(), QStringLiteral("Callsign: K6ABC"));
    QCOMPARE(lines[1], QStringLiteral("Site: 36.578581, -118.291995"));
    const QStringList tail = lines.mid(14);
    QCOMPARE(tail,
             (QStringList{"Coverage results:", "  Excellent (>= -80 dBm): max 0.0 mi, avg 0.0 mi",
                          "  Good (-95 to -80 dBm): max 10.0 mi, avg 10.0 mi",
                          "  Marginal (-110 to -95 dBm): max 20.0 mi, avg 10.0 mi", "", "Notes: Test", "second line"}));
  }

  // After the station's lines, only when the model's levels carry one.
  void theCalibrationOffsetIsListedWhenThereIsOne() {
    ModelSettings calibrated;
    calibrated.calibrationOffsetDb = -3.25;
    const QStringList lines = ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::imperial,
                                                                   std::nullopt, QString(), QString(),
                                                                   ProfileSummaryFormatter::ResultFreshness::current,
                                                                   LinkDirection::talkOut, calibrated)
                                  .split('\n');
    const qsizetype direction = lines.indexOf(QStringLiteral("Direction: Talk-out"));
    QVERIFY(direction > 0);
    QCOMPARE(lines[direction + 1], QStringLiteral("Calibration offset: -3.25 dB"));
    QCOMPARE(lines[direction + 2], QString());
    SiteParameters clearance = kInitialParameters;
    clearance.propagationModel = PropagationModelType::simpleLineOfSight;
    QVERIFY(!ProfileSummaryFormatter::summaryText(clearance, UnitSystem::imperial, std::nullopt, QString(), QString(),
                                                  ProfileSummaryFormatter::ResultFreshness::current,
                                                  LinkDirection::talkOut, calibrated)
                 .contains("Calibration"));
    QVERIFY(!ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::imperial, std::nullopt, QString(),
                                                  QString())
                 .contains("Calibration"));
  }

  // A result that says how its antenna was tilted says so after its figures, and in
  // the map's description.
  void theTiltOfAResultFollowsItsFigures() {
    CoverageResult result = diffractionResult();
    result.antennaTilt = AntennaTilt{6.0, true};
    const QStringList lines =
        ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::imperial, result, QString(), QString())
            .split('\n');
    QCOMPARE(lines.last(), QStringLiteral("  Antenna downtilt: 6.0\u00B0 (vertical pattern used)"));
    result.antennaTilt = AntennaTilt{-2.5, false};
    QVERIFY(ProfileSummaryFormatter::coverageInWords(result, UnitSystem::metric)
                .endsWith(QStringLiteral("average. Antenna downtilt: -2.5\u00B0 (vertical pattern not used).")));
  }

  // The station as its preset, or Custom, with its power; the feed line; and the
  // direction the figures are of.
  void theStationTheFeedLineAndTheDirectionAreListed() {
    SiteParameters parameters = kInitialParameters;
    applyStationPreset(parameters, StationPreset::mobile);
    parameters.feedLineLossDb = 2.5;
    QStringList lines = ProfileSummaryFormatter::summaryText(parameters, UnitSystem::imperial, std::nullopt, QString(),
                                                             QString(), ProfileSummaryFormatter::ResultFreshness::current,
                                                             LinkDirection::bothWays)
                            .split('\n');
    QVERIFY(lines.contains("Station: Mobile, 50.0 W"));
    QVERIFY(lines.contains("Feed-line loss: 2.5 dB"));
    QVERIFY(lines.contains("Direction: Both ways"));
    parameters.stationTransmitPowerWatts = 25.0;
    lines = ProfileSummaryFormatter::summaryText(parameters, UnitSystem::imperial, std::nullopt, QString(), QString())
                .split('\n');
    QVERIFY(lines.contains("Station: Custom, 25.0 W"));
    CoverageResult result = diffractionResult();
    result.direction = LinkDirection::talkIn;
    QVERIFY(ProfileSummaryFormatter::coverageInWords(result, UnitSystem::imperial).startsWith("Talk-in coverage: "));
  }

  void aSpaceIsACallsignAndAResultWithoutBandsGivesTheHeaderAlone() {
    const QString text =
        ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::metric, CoverageResult{}, " ", QString());
    QVERIFY(text.startsWith("Callsign:  \nSite: "));
    QVERIFY(text.endsWith("\n\nCoverage results:"));
  }

  // The map's description: the same figures as the summary, in one sentence.
  void theResultInWords_data() {
    QTest::addColumn<bool>("metric");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("imperial") << false
                              << "Coverage: Excellent (>= -80 dBm) to 0.0 mi max, 0.0 mi average; Good (-95 to -80 dBm) "
                                 "to 10.0 mi max, 10.0 mi average; Marginal (-110 to -95 dBm) to 20.0 mi max, 10.0 mi "
                                 "average.";
    QTest::newRow("metric") << true
                            << "Coverage: Excellent (>= -80 dBm) to 0.0 km max, 0.0 km average; Good (-95 to -80 dBm) "
                               "to 16.1 km max, 16.1 km average; Marginal (-110 to -95 dBm) to 32.2 km max, 16.1 km "
                               "average.";
  }
  void theResultInWords() {
    QFETCH(bool, metric);
    QFETCH(QString, sentence);
    QCOMPARE(ProfileSummaryFormatter::coverageInWords(diffractionResult(), metric ? UnitSystem::metric : UnitSystem::imperial),
             sentence);
    QCOMPARE(ProfileSummaryFormatter::coverageInWords(CoverageResult{}, UnitSystem::metric),
             "Coverage: no signal bands in this result.");
  }

  void theLinkEncodesEverythingButUnreservedCharacters() {
    const auto url =
        MailtoURL::make("coverage@quillmere.example", "Vantorel results \u2014 K6ABC", "a b&c=d\n\u00e9-._~/?#%+");
    QVERIFY(url.has_value());
    QCOMPARE(url->toString(QUrl::FullyEncoded),
             QStringLiteral("mailto:coverage@quillmere.example?subject=Vantorel%20results%20%E2%80%94%20K6ABC"
                            "&body=a%20b%26c%3Dd%0A%C3%A9-._~%2F%3F%23%25%2B"));
    QCOMPARE(url->scheme(), QStringLiteral("mailto"));
    QCOMPARE(url->path(), QStringLiteral("coverage@quillmere.example"));
    const QUrlQuery query(*url);
    QCOMPARE(decoded(query.queryItemValue("subject", QUrl::FullyEncoded)),
             QStringLiteral("Vantorel results \u2014 K6ABC"));
    QCOMPARE(decoded(query.queryItemValue("body", QUrl::FullyEncoded)), QStringLiteral("a b&c=d\n\u00e9-._~/?#%+"));
  }

  void noLinkForTextWithoutAUtf8Form() {
    const QString loneSurrogate = QString(QChar(0xD800));
    QCOMPARE(MailtoURL::make("a@b.example", "subject", "body " + loneSurrogate), std::nullopt);
    QCOMPARE(MailtoURL::make("a@b.example", loneSurrogate, "body"), std::nullopt);
    QVERIFY(MailtoURL::make("a@b.example", "\U0001F4E1", "ok").has_value());  // a proper pair
  }

  void theViewModelDraftsTheMailToTheContactAddress() {
    const auto window = vantorel::testing::makeViewModel();
    CoverageViewModel& model = *window;
    model.messages().setErrorMessage("old failure");
    model.inputs().setTransmitPowerWatts(0.0);  // not checked for a draft
    const auto url = model.mail().buildContactEmailURL();
    QVERIFY(url.has_value());
    QCOMPARE(model.messages().errorMessage(), std::nullopt);
    const QString link = url->toString(QUrl::FullyEncoded);
    QVERIFY(link.startsWith("mailto:" + contactEmailAddress() + "?subject=Vantorel%20results&body="));
    const QString body = decoded(QUrlQuery(*url).queryItemValue("body", QUrl::FullyEncoded));
    QVERIFY(body.contains("\nTransmit power: 0.0 W\n"));
    QCOMPARE(contactEmailAddress(), QStringLiteral(VANTOREL_TEST_CONTACT_EMAIL));
  }

  void theDraftCarriesCallsignNotesAndTheLastResult() {
    const auto window = vantorel::testing::makeViewModel();
    CoverageViewModel& model = *window;
    model.mail().setCallsign("K6ABC");
    model.mail().setContactNotes("Test");
    model.run().setCoverageResult(diffractionResult());
    const auto url = model.mail().buildContactEmailURL();
    QVERIFY(url.has_value());
    const QString link = url->toString(QUrl::FullyEncoded);
    QVERIFY(link.contains("?subject=Vantorel%20results%20%E2%80%94%20K6ABC&body="));
    const QString encodedBody = link.mid(link.indexOf("&body=") + 6);
    QVERIFY(!encodedBody.contains(' ') && !encodedBody.contains('&') && !encodedBody.contains('='));
    QVERIFY(encodedBody.contains("%0A"));
    const QString body = decoded(encodedBody);
    QCOMPARE(body, ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::imperial, diffractionResult(),
                                                        "K6ABC", "Test"));
    QCOMPARE(model.mail().summaryText(), std::optional(body));
  }

  // Inputs edited after the run: the draft reports them, and instead of the figures
  // of other inputs a note that they changed; back at the run's inputs, the figures
  // return.
  void anOutdatedResultIsNotReportedAsTheSettingsResult() {
    const auto window = vantorel::testing::makeViewModel();
    CoverageViewModel& model = *window;
    model.run().setCoverageResult(diffractionResult());
    model.inputs().setFrequencyMHz(440.0);
    const QString body = *model.mail().summaryText();
    QVERIFY(body.contains("Frequency: 440.0 MHz"));
    QVERIFY(body.endsWith("Direction: Talk-out\n\n(Inputs changed since the last calculation)"));
    QVERIFY(!body.contains("Coverage results:"));
    const auto url = model.mail().buildContactEmailURL();
    QCOMPARE(decoded(QUrlQuery(*url).queryItemValue("body", QUrl::FullyEncoded)), body);

    model.inputs().setFrequencyMHz(146.52);
    QVERIFY(model.mail().summaryText()->contains("\n\nCoverage results:\n  Excellent"));
  }

  void theOutdatedNoteTakesThePlaceOfTheFigures() {
    const QString text = ProfileSummaryFormatter::summaryText(kInitialParameters, UnitSystem::imperial,
                                                              diffractionResult(), QString(), "Seen",
                                                              ProfileSummaryFormatter::ResultFreshness::outdated);
    QCOMPARE(text.split('\n').mid(11),
             (QStringList{"Direction: Talk-out", "", "(Inputs changed since the last calculation)", "",
                          "Notes: Seen"}));
  }

  void noDraftWithoutAValidSite() {
    const auto window = vantorel::testing::makeViewModel();
    CoverageViewModel& model = *window;
    model.run().setCoverageResult(diffractionResult());
    model.messages().setStatusMessage("Saved profile to a.json.");
    model.inputs().setLatitudeText("north");
    QCOMPARE(model.mail().buildContactEmailURL(), std::nullopt);
    QCOMPARE(model.messages().errorMessage(),
             std::optional<QString>("Enter a valid location before emailing results."));
    QCOMPARE(model.messages().statusMessage(), std::optional<QString>("Saved profile to a.json."));
  }

  void aTextWithoutUtf8FormGivesNoDraft() {
    const auto window = vantorel::testing::makeViewModel();
    CoverageViewModel& model = *window;
    model.mail().setContactNotes(QString(QChar(0xDC00)));
    QCOMPARE(model.mail().buildContactEmailURL(), std::nullopt);
    QCOMPARE(model.messages().errorMessage(), std::optional<QString>("Couldn't build the email draft."));
  }
};

QTEST_GUILESS_MAIN(SummaryAndMailTests)
#include "SummaryAndMailTests.moc"
