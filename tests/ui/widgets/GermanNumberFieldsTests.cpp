// The panel's number fields under German settings, as a user there has them: the
// process runs with LC_ALL=de_DE.UTF-8 (scripts/setup generates the locale), and
// nothing in the test sets a locale of its own.
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "render/antenna/AntennaPatternPicture.h"
#include "render/profile/PathProfileRenderer.h"
#include "tests/ui/widgets/PanelFixture.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/StationSection.h"
#include "ui/widgets/reports/ReportsPanel.h"

using namespace vantorel;
using vantorel::testing::PanelFixture;

class GermanNumberFieldsTests : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QLocale().name(), "de_DE");
    QCOMPARE(QLocale().decimalPoint(), ",");
    QCOMPARE(QLocale().groupSeparator(), ".");
  }

  // Shown without group separators: 2500 W is "2500", not "2.500".
  void numbersShowWithADecimalCommaAndNoGroups_data() {
    QTest::addColumn<double>("watts");
    QTest::addColumn<QString>("shown");
    QTest::newRow("thousands") << 2500.0 << "2500";
    QTest::newRow("fraction") << 12345.678 << "12345,678";
    QTest::newRow("small") << 0.5 << "0,5";
    QTest::newRow("a million") << 1e6 << "1000000";
  }
  void numbersShowWithADecimalCommaAndNoGroups() {
    QFETCH(double, watts);
    QFETCH(QString, shown);
    PanelFixture f;
    f.viewModel->inputs().setTransmitPowerWatts(watts);
    QCOMPARE(f.field("transmitPowerField")->text(), shown);
    QCOMPARE(f.field("frequencyField")->text(), "146,52");
  }

  // Read back the way they are shown; a group separator is refused rather than
  // guessed at ("1.000" may mean one or a thousand), and the field says so.
  void typedNumbersAreReadTheGermanWay_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("watts");  // NaN: not read
    QTest::newRow("whole") << "1000" << 1000.0;
    QTest::newRow("decimal comma") << "2,5" << 2.5;
    QTest::newRow("as shown") << "12345,678" << 12345.678;
    QTest::newRow("negative") << "-3,25" << -3.25;
    QTest::newRow("group separator") << "1.000" << qQNaN();
    QTest::newRow("decimal point") << "2.5" << qQNaN();
    QTest::newRow("grouped with a fraction") << "1.000,5" << qQNaN();
  }
  void typedNumbersAreReadTheGermanWay() {
    QFETCH(QString, typed);
    QFETCH(double, watts);
    PanelFixture f;
    QSignalSpy writes(&f.viewModel->inputs(), &CoverageInputs::transmitPowerWattsChanged);
    f.commit("transmitPowerField", typed);
    auto* field = f.child<NumericField>("transmitPowerField");
    if (std::isnan(watts)) {
      QCOMPARE(writes.count(), 0);
      QCOMPARE(f.viewModel->inputs().transmitPowerWatts(), 50.0);
      QCOMPARE(field->text(), typed);
      QVERIFY(field->hasUnreadText());
      QCOMPARE(f.viewModel->messages().errorMessage(),
               std::optional(QStringLiteral("Couldn't read \"%1\" as a number for Transmit Power (W). Enter it like "
                                            "1234,5, without thousands separators.")
                                 .arg(typed)));
    } else {
      QCOMPARE(f.viewModel->inputs().transmitPowerWatts(), watts);
      QVERIFY(!field->hasUnreadText());
      QVERIFY(!f.viewModel->messages().errorMessage().has_value());
    }
  }

  // The coordinate field reads the decimal commas every other field takes, and the
  // panel shows a site as the user writes it; the C notation still reads.
  void theCoordinateFieldTakesDecimalCommas_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("semicolon") << "47,606200; -122,332100";
    QTest::newRow("comma and a space") << "47,6062, -122,3321";
    QTest::newRow("C") << "47.6062, -122.3321";
  }
  void theCoordinateFieldTakesDecimalCommas() {
    QFETCH(QString, typed);
    PanelFixture f;
    QCOMPARE(f.field("coordinateField")->placeholderText(), "e.g. 36,578581; -118,291995");
    QLineEdit* field = f.field("coordinateField");
    field->clear();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.viewModel->messages().errorMessage(), std::nullopt);
    QCOMPARE(f.viewModel->inputs().latitudeText(), "47.606200");
    QCOMPARE(f.child<IconLabel>("siteLine")->text(), "Site: 47,606200; -122,332100");
  }

  void aRefusedPairShowsTheGermanExampleFirst() {
    PanelFixture f;
    f.viewModel->inputs().setPasteCoordinateText(QStringLiteral("irgendwo"));
    f.viewModel->inputs().applyPastedCoordinate();
    QCOMPARE(f.viewModel->messages().errorMessage(),
             std::optional(QStringLiteral("Couldn't parse \"irgendwo\" as coordinates. Expected something like "
                                          "36,578581; -118,291995 or 36.578581, -118.291995.")));
  }

  // The path profile window speaks the same notation.
  void thePathProfileTextsUseDecimalCommas() {
    PathProfile profile;
    profile.distanceMeters = 12000.0;
    profile.bearingDegrees = 87.4;
    profile.score = -93.25;
    QCOMPARE(PathProfileRenderer::pathText(profile, UnitSystem::metric), "12,00 km at 87,4°");
    QCOMPARE(PathProfileRenderer::scoreText(profile), "Talk-out level -93,3 dBm");
  }

  // The Reports panel's figures, a report's tooltip and the offset it applies are
  // in the notation the fields use: "-33,6", not "-33.6".
  void theReportsSpeakTheGermanNotation() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("drive.csv"));
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("lat,lon,RSSI (dBm)\n36.60,-118.27,-93.5\n36.55,-118.32,-101.25\n");
    }
    PanelFixture f;
    ReportsPanel panel(f.viewModel.get(), PanelEnvironment{});
    f.viewModel->reports().loadFile(file);
    testing::finishBackgroundRuns();
    QTRY_VERIFY(f.viewModel->reports().comparison().has_value());

    const QRegularExpression german(QStringLiteral("^(\u2014|[+-]?\\d+(,\\d)?)$"));
    auto* figures = panel.findChild<QTableWidget*>(QStringLiteral("reportsFigures"));
    QVERIFY(figures->rowCount() > 0);
    for (int column = 1; column < figures->columnCount(); ++column) {
      const QString shown = figures->item(0, column)->text();
      QVERIFY2(german.match(shown).hasMatch(), qPrintable(shown));
    }
    QVERIFY(figures->item(0, 2)->text().contains(QLatin1Char(',')));
    const ComparedReport& first = f.viewModel->reports().comparison()->reports[0];
    QVERIFY(SignalReports::describe(first, UnitSystem::metric).startsWith(QStringLiteral("Line 2\nMeasured: -93,5 dBm")));

    QVERIFY(f.viewModel->reports().applyOffset());
    const QString offset = f.viewModel->messages().statusMessage().value_or(QString());
    QVERIFY2(offset.contains(QRegularExpression(QStringLiteral("^Calibration offset set to [+-]\\d+,\\d dB"))),
             qPrintable(offset));
  }

  // The station presets' values, as the fields under the picker show them.
  void theStationPresetsSpeakTheGermanNotation() {
    QCOMPARE(StationSection::presetItemText(StationPreset::base, UnitSystem::imperial),
             QStringLiteral("Base (50 W, 4,5 dBi, 32,8 ft)"));
    QCOMPARE(StationSection::presetItemText(StationPreset::handheld, UnitSystem::metric),
             QStringLiteral("Handheld (5 W, 0 dBi, 1,5 m)"));
  }

  // The antenna's tilt over its pattern picture, as its field shows it.
  void thePatternPictureNamesTheTiltTheGermanWay() {
    QCOMPARE(AntennaPatternPicture::verticalTitle(6.0), QStringLiteral("Vertical, tilted 6,0°"));
    QCOMPARE(AntennaPatternPicture::verticalTitle(-2.5), QStringLiteral("Vertical, tilted -2,5°"));
    QCOMPARE(AntennaPatternPicture::verticalTitle(0.0), QStringLiteral("Vertical"));
  }
};

QTEST_MAIN(GermanNumberFieldsTests)
#include "GermanNumberFieldsTests.moc"
