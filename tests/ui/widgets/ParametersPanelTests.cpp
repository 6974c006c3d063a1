// The parameters panel against a real view model (fake terrain and location
// manager): its texts, unit labels, enabled states, numeric fields under the user's
// locale, watches, dialogs and the mail link.
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "core/engine/PropagationModelType.h"
#include "tests/ui/state/StateTestSupport.h"
#include "tests/support/RasterFixtures.h"
#include "tests/ui/widgets/PanelFixture.h"
#include "ui/state/ContactAddress.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/ParametersPanel.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/PanelStyle.h"
#include "ui/widgets/panel/SystemIcons.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::FakeLocationManager;
using vantorel::testing::PanelFixture;
using vantorel::testing::finishBackgroundRuns;

namespace {
// The narrowest the window lets the sidebar be (ContentView::sidebarMinimumWidth).
constexpr int kNarrowestSidebarPixels = 320;

// A small finished result: four bearings, every band reaching a few kilometres.
CoverageResult sampleResult() {
  CoverageResult result;
  result.siteParameters.location = GeoCoordinate(36.578581, -118.291995);
  result.siteParameters.maxAnalysisRangeKm = 10.0;
  result.bands = bands(PropagationModelType::terrainDiffraction);
  for (int i = 0; i < 4; ++i) {
    BearingSample sample;
    sample.bearingDegrees = i * 90.0;
    for (const CoverageBand& band : result.bands) {
      sample.bandBoundaries[band.id] = 2000.0 * static_cast<double>(band.strength);
    }
    result.bearingSamples.push_back(sample);
  }
  // Scores falling 1 dB a sample, for the signal map's file types.
  SignalGrid grid(result.siteParameters.location, 10000.0, 4, 20, SignalUnit::dBm);
  for (std::int64_t b = 0; b < 4; ++b) {
    for (std::int64_t k = 1; k < 20; ++k) grid.setScore(b, k, static_cast<float>(-70 - k));
  }
  result.signalGrid = std::make_shared<const SignalGrid>(std::move(grid));
  return result;
}

}  // namespace

class ParametersPanelTests : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void everyIconHasItsOwnDrawing_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"location.fill", "location.slash", "exclamationmark.triangle", "mappin.circle.fill",
                             "xmark.octagon", "checkmark.circle", "envelope"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void everyIconHasItsOwnDrawing() {
    // Without a desktop icon theme (as here) the bundled drawing is what shows.
    QFETCH(QString, name);
    const QImage drawn = SystemIcons::bundledIcon(name).pixmap(24, 24).toImage();
    QVERIFY(!drawn.isNull());
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        inked += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
      }
    }
    QVERIFY2(inked > 20, qPrintable(name));
    QVERIFY(!SystemIcons::icon(name).isNull());
  }

  void logoKeepsItsAspect() {
    const QImage logo = SystemIcons::logo(100);
    QCOMPARE(logo.height(), 100);
    QCOMPARE(logo.width(), 320);
    QVERIFY(qAlpha(logo.pixel(40, 50)) > 0);
  }

  void sectionsInOrder() {
    PanelFixture f;
    QStringList headers;
    for (auto* section : f.panel->findChildren<QGroupBox*>()) {
      headers << section->title();
    }
    // "ITM" is a group inside Analysis, shown only for its model.
    QCOMPARE(headers, (QStringList{"Units", "Repeater Location", "Repeater Hardware", "Frequency", "Station",
                                   "Analysis", "ITM", "Terrain", "", "Profile", "Contact Us"}));
    QVERIFY(f.panel->findChild<vantorel::LogoHeaderView*>());
    QCOMPARE(f.panel->findChild<vantorel::LogoHeaderView*>()->logoSize().height(), 100);
  }

  // The Terrain section lists the elevation files in their order: Add… takes the
  // file the dialog gives (one that is no elevation model is refused in the message
  // area and framed), Remove and Up/Down act on the selected one.
  void terrainSectionAddsRemovesAndOrdersElevationFiles() {
    PanelFixture f;
    QTemporaryDir folder;
    vantorel::testing::RasterFixture fixture;
    for (const char* name : {"a.tif", "b.tif"}) {
      vantorel::testing::writeRaster(folder.filePath(QString::fromLatin1(name)).toStdString(), fixture);
    }
    auto* list = f.child<QListWidget>("elevationFileList");
    QCOMPARE(list->count(), 0);
    QVERIFY(!f.button("removeElevationFileButton")->isEnabled());

    f.answer(PanelFixture::Purpose::elevationFile, folder.filePath(QStringLiteral("notes.txt")));
    QTest::mouseClick(f.button("addElevationFileButton"), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    QVERIFY(f.viewModel->messages().errorMessage()->startsWith(QStringLiteral("Couldn't use the elevation file")));
    QVERIFY(PanelStyle::isMarkedInvalid(list));

    for (const char* name : {"a.tif", "b.tif"}) {
      f.answer(PanelFixture::Purpose::elevationFile, folder.filePath(QString::fromLatin1(name)));
      QTest::mouseClick(f.button("addElevationFileButton"), Qt::LeftButton);
    }
    QCOMPARE(f.requestsFor(PanelFixture::Purpose::elevationFile).size(), 3);
    QCOMPARE(f.viewModel->messages().errorMessage(), std::nullopt);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("a.tif"));
    QCOMPARE(list->item(1)->toolTip(), folder.filePath(QStringLiteral("b.tif")));
    QCOMPARE(list->currentRow(), 1);  // the one just added
    QVERIFY(!f.button("moveElevationFileDownButton")->isEnabled());
    QTest::mouseClick(f.button("moveElevationFileUpButton"), Qt::LeftButton);
    QCOMPARE(list->item(0)->text(), QStringLiteral("b.tif"));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(f.viewModel->inputs().elevationFilePaths().front(),
             std::filesystem::path(folder.filePath(QStringLiteral("b.tif")).toStdString()));
    QTest::mouseClick(f.button("removeElevationFileButton"), Qt::LeftButton);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("a.tif"));

    // The land cover beneath: none, then a map with WorldCover's classes, then none.
    auto* landCover = f.child<QLabel>("landCoverName");
    QCOMPARE(landCover->text(), QStringLiteral("None"));
    QCOMPARE(f.child<QLabel>("landCoverClassesName")->text(), QStringLiteral("ESA WorldCover"));
    QVERIFY(!f.button("clearLandCoverButton")->isEnabled());
    f.answer(PanelFixture::Purpose::landCover, folder.filePath(QStringLiteral("b.tif")));
    QTest::mouseClick(f.button("chooseLandCoverButton"), Qt::LeftButton);
    QCOMPARE(landCover->text(), QStringLiteral("b.tif"));
    // For a person to look at: the section with two files and a land cover.
    f.answer(PanelFixture::Purpose::elevationFile, folder.filePath(QStringLiteral("b.tif")));
    QTest::mouseClick(f.button("addElevationFileButton"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(f.panel->findChild<QGroupBox*>(QStringLiteral("Terrain"))->grab().save(QStringLiteral("terrain-section.png")));
    QVERIFY(f.button("clearLandCoverButton")->isEnabled());
    QTest::mouseClick(f.button("clearLandCoverButton"), Qt::LeftButton);
    QCOMPARE(landCover->text(), QStringLiteral("None"));
  }

  // The sidebar can be narrowed to 320 pixels and has no horizontal scroll bar: a
  // row wider than that would push the numbers and buttons out of sight.
  void everyRowFitsTheNarrowestSidebar_data() {
    QTest::addColumn<bool>("withPattern");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("withLongleyRice");
    QTest::newRow("omnidirectional") << false << false << false;
    QTest::newRow("named pattern") << true << false << false;
    QTest::newRow("downloading") << false << true << false;
    // The ITM group open, with the custom ground's two fields.
    QTest::newRow("Longley-Rice, custom ground") << false << false << true;
  }
  void everyRowFitsTheNarrowestSidebar() {
    QFETCH(bool, withPattern);
    QFETCH(bool, downloading);
    QFETCH(bool, withLongleyRice);
    PanelFixture f;
    if (downloading) {
      f.viewModel->run().setIsCalculating(true);
      f.viewModel->run().setDownloadStatus(
          QStringLiteral("Downloading terrain N44W071 \u2014 12 of 25 MB (2 of 4 tiles)"));
      f.viewModel->run().setMissingTileKeys({"N44W072", "N44W073", "N45W072", "N45W073", "N45W074"});
    }
    if (withPattern) {
      auto pattern = std::make_shared<vantorel::AntennaPattern>();
      pattern->name = "Twelve element Yagi for the two metre band, horizontal";
      f.viewModel->inputs().setAntennaPattern(std::move(pattern));
    }
    if (withLongleyRice) {
      f.viewModel->inputs().setPropagationModel(PropagationModelType::longleyRice);
      LongleyRiceSettings settings;
      settings.climate = RadioClimate::maritimeTemperateOverLand;  // the longest name
      settings.ground = GroundConstants{12.5, 0.0035};
      settings.percentages = TimeLocationSituation{99.999, 0.001, 12.345678};
      f.viewModel->inputs().setLongleyRiceSettings(settings);
      QVERIFY(f.shows("groundPermittivityField"));
    }
    f.viewModel->run().setCoverageResult(vantorel::CoverageResult{});
    f.panel->resize(320, 800);
    QApplication::processEvents();
    auto* scroll = f.panel->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY2(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width(),
             qPrintable(QStringLiteral("content needs %1 px, the sidebar shows %2")
                            .arg(scroll->widget()->minimumSizeHint().width())
                            .arg(scroll->viewport()->width())));
  }

  void showsItsTextsExactly_data() {
    QTest::addColumn<QString>("text");
    for (const char* text :
         {"Unit system", "Imperial (ft, mi)", "Metric (m, km)", "Use Current Location", "Coordinates (lat, lon)",
          "e.g. 36.578581, -118.291995", "Apply", "Site: 36.578581, -118.291995", "Antenna Gain (dBi)",
          "Transmit Power (W)", "Feed-Line Loss (dB)", "Band preset", "Frequency (MHz)", "Propagation model",
          "Station Preset", "Station Power (W)", "Station Gain (dBi)",
          "The radio a user works the repeater with: it hears the repeater (talk-out) and the repeater hears it "
          "(talk-in). A preset sets its power, gain and height together.",
          "Calculate Coverage",
          "First analysis of a new area downloads free public SRTM elevation tiles (~25 MB per 1°x1° cell) and "
          "caches them for next time.",
          "Brought to you by Quillmere", "Save Profile…", "Load Profile…", "Export Coverage…",
          "Saves your current settings — and coverage metrics, if you've calculated them — to a file you can "
          "reopen later or attach to an email.",
          "Callsign", "e.g. W1AW", "Notes (optional)", "What did you observe testing this repeater?",
          "Email Results to Quillmere", "dBi", "watts", "MHz"}) {
      QTest::newRow(text) << QString::fromUtf8(text);
    }
    QTest::newRow("mail note") << QStringLiteral("Opens a pre-filled draft in your e-mail program addressed to ") +
                                      contactEmailAddress() +
                                      QStringLiteral(" with your callsign, current settings, and coverage results (if "
                                                     "calculated) — review it and hit Send yourself.");
  }
  void showsItsTextsExactly() {
    QFETCH(QString, text);
    PanelFixture f;
    QVERIFY2(f.allTexts().contains(text), qPrintable(text));
  }

  void labelsFollowTheUnitSystem_data() {
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("heightLabel");
    QTest::addColumn<QString>("radiusLabel");
    QTest::addColumn<QString>("receiverLabel");
    QTest::addColumn<QString>("heightText");
    QTest::addColumn<QString>("radiusText");
    QTest::addColumn<QString>("receiverText");
    QTest::newRow("imperial") << 0 << "Antenna Height (ft AGL)" << "Analysis radius (mi)" << "Station Height (ft AGL)"
                              << "100" << "25" << "4.92";
    // Converted lengths to two decimals, not the six a conversion leaves (40.2336).
    QTest::newRow("metric") << 1 << "Antenna Height (m AGL)" << "Analysis radius (km)" << "Station Height (m AGL)"
                            << "30.48" << "40.23" << "1.5";
  }
  void labelsFollowTheUnitSystem() {
    QFETCH(int, segment);
    QFETCH(QString, heightLabel);
    QFETCH(QString, radiusLabel);
    QFETCH(QString, receiverLabel);
    QFETCH(QString, heightText);
    QFETCH(QString, radiusText);
    QFETCH(QString, receiverText);
    PanelFixture f;
    QTest::mouseClick(f.button(segment == 0 ? "unitSegment0" : "unitSegment1"), Qt::LeftButton);
    QCOMPARE(f.viewModel->inputs().unitSystem(), segment == 0 ? UnitSystem::imperial : UnitSystem::metric);
    QCOMPARE(f.child<QLabel>("antennaHeightLabel")->text(), heightLabel);
    QCOMPARE(f.child<QLabel>("radiusLabel")->text(), radiusLabel);
    QCOMPARE(f.child<QLabel>("receiverHeightLabel")->text(), receiverLabel);
    QCOMPARE(f.field("antennaHeightField")->text(), heightText);
    QCOMPARE(f.field("radiusField")->text(), radiusText);
    QCOMPARE(f.field("receiverHeightField")->text(), receiverText);
    QCOMPARE(f.field("antennaHeightField")->placeholderText(), segment == 0 ? "ft" : "m");
    // Only the display changed.
    QCOMPARE(f.viewModel->inputs().antennaHeightMeters(), 30.48);
    QCOMPARE(f.viewModel->inputs().maxAnalysisRangeKm(), 40.2336);
  }

  void enabledStates_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("calculate");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("email");
    QTest::addColumn<bool>("location");
    QTest::newRow("defaults") << "defaults" << true << true << true << true << true;
    QTest::newRow("no valid site") << "invalid latitude" << false << true << false << false << true;
    QTest::newRow("empty paste field") << "empty paste" << true << false << true << true << true;
    QTest::newRow("paste field of spaces") << "spaces" << true << true << true << true << true;
    QTest::newRow("run in progress") << "calculating" << false << true << true << true << true;
    QTest::newRow("locating") << "requesting" << true << true << true << true << false;
  }
  void enabledStates() {
    QFETCH(QString, condition);
    QFETCH(bool, calculate);
    QFETCH(bool, apply);
    QFETCH(bool, save);
    QFETCH(bool, email);
    QFETCH(bool, location);
    PanelFixture f;
    if (condition == "invalid latitude") {
      f.viewModel->inputs().setLatitudeText(QStringLiteral("91"));
    } else if (condition == "empty paste") {
      f.field("coordinateField")->clear();
      QTest::keyClicks(f.field("coordinateField"), QStringLiteral("x"));
      QTest::keyClick(f.field("coordinateField"), Qt::Key_Backspace);
    } else if (condition == "spaces") {
      f.field("coordinateField")->clear();
      QTest::keyClicks(f.field("coordinateField"), QStringLiteral("   "));
    } else if (condition == "calculating") {
      f.viewModel->run().setIsCalculating(true);
    } else if (condition == "requesting") {
      f.manager->status = LocationAuthorizationStatus::notDetermined;
      QTest::mouseClick(f.button("locationButton"), Qt::LeftButton);
    }
    QCOMPARE(f.button("calculateButton")->isEnabled(), calculate);
    QCOMPARE(f.button("applyButton")->isEnabled(), apply);
    QCOMPARE(f.button("saveButton")->isEnabled(), save);
    QCOMPARE(f.button("emailButton")->isEnabled(), email);
    QCOMPARE(f.button("locationButton")->isEnabled(), location);
    QVERIFY(f.button("loadButton")->isEnabled());
    QCOMPARE(f.button("locationButton")->text(), location ? "Use Current Location" : "Locating…");
    const auto* siteLine = f.child<IconLabel>("siteLine");
    if (condition == "invalid latitude") {
      QCOMPARE(siteLine->text(), "Enter coordinates above as decimal degrees, e.g. 36.578581, -118.291995.");
      QCOMPARE(siteLine->iconName(), "exclamationmark.triangle");
    } else {
      QCOMPARE(siteLine->text(), "Site: 36.578581, -118.291995");
      QCOMPARE(siteLine->iconName(), "mappin.circle.fill");
    }
  }

  void returnInTheEmptyCoordinateFieldStillApplies() {
    PanelFixture f;
    f.field("coordinateField")->setFocus();
    f.field("coordinateField")->selectAll();
    QTest::keyClick(f.field("coordinateField"), Qt::Key_Backspace);
    QTest::keyClick(f.field("coordinateField"), Qt::Key_Return);
    QVERIFY(f.viewModel->messages().errorMessage().has_value());
    QVERIFY(f.shows("errorLine"));
    QCOMPARE(f.child<IconLabel>("errorLine")->iconName(), "xmark.octagon");
    QCOMPARE(f.child<IconLabel>("errorLine")->text(), *f.viewModel->messages().errorMessage());
  }

  void applyingAPastedPairMovesTheSite() {
    PanelFixture f;
    f.field("coordinateField")->selectAll();
    QTest::keyClicks(f.field("coordinateField"), QStringLiteral("47.6062, -122.3321"));
    QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    QCOMPARE(f.viewModel->inputs().latitudeText(), "47.606200");
    QCOMPARE(f.field("coordinateField")->text(), QString());
    QVERIFY(!f.button("applyButton")->isEnabled());
    QCOMPARE(f.child<IconLabel>("siteLine")->text(), "Site: 47.606200, -122.332100");
  }

  void numericFieldsFollowTheLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("metricHeight");
    QTest::addColumn<QString>("typedGain");
    QTest::newRow("German: decimal comma") << QLocale(QLocale::German) << "30,48" << "12,5";
    QTest::newRow("French: decimal comma") << QLocale(QLocale::French, QLocale::France) << "30,48" << "12,5";
    QTest::newRow("English: decimal point") << QLocale(QLocale::English) << "30.48" << "12.5";
  }
  void numericFieldsFollowTheLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, metricHeight);
    QFETCH(QString, typedGain);
    QLocale::setDefault(locale);
    PanelFixture f;
    f.viewModel->inputs().setUnitSystem(UnitSystem::metric);
    QCOMPARE(f.field("antennaHeightField")->text(), metricHeight);
    QCOMPARE(f.field("frequencyField")->text(), QLocale().toString(146.52, 'f', 2));

    f.commit("antennaGainField", typedGain);
    QCOMPARE(f.viewModel->inputs().antennaGainDbi(), 12.5);
    // Through the display property: 45 typed in metric stores 45 m.
    f.commit("antennaHeightField", QStringLiteral("45"));
    QCOMPARE(f.viewModel->inputs().antennaHeightMeters(), 45.0);
  }

  // Text a field cannot read stays as typed, marked, and the error line says what
  // the field expects, naming it by its label; mending it takes the mark and the
  // message away.
  void unreadableTextIsKeptAndMarked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters") << "abc"
                             << "Couldn't read \"abc\" as a number for Transmit Power (W). Enter it like 1234,5, "
                                "without thousands separators.";
    QTest::newRow("two numbers") << "12 13"
                                 << "Couldn't read \"12 13\" as a number for Transmit Power (W). Enter it like "
                                    "1234,5, without thousands separators.";
    QTest::newRow("a thousands separator") << "1.000"
                                           << "Couldn't read \"1.000\" as a number for Transmit Power (W). Enter it "
                                              "like 1234,5, without thousands separators.";
    QTest::newRow("empty") << "" << "Transmit Power (W) needs a number, for example 1234,5.";
  }
  void unreadableTextIsKeptAndMarked() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QLocale::setDefault(QLocale(QLocale::German));
    PanelFixture f;
    auto* field = f.child<NumericField>("transmitPowerField");
    QSignalSpy writes(&f.viewModel->inputs(), &CoverageInputs::transmitPowerWattsChanged);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(writes.count(), 0);
    QCOMPARE(f.viewModel->inputs().transmitPowerWatts(), 50.0);
    QCOMPARE(field->text(), typed);
    QVERIFY(field->hasUnreadText());
    QCOMPARE(f.viewModel->messages().errorMessage(), std::optional(message));
    QVERIFY(f.shows("errorLine"));
    QCOMPARE(field->toolTip(), message);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), message);

    // Mended, the number is written and the message goes.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("75,5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.viewModel->inputs().transmitPowerWatts(), 75.5);
    QVERIFY(!field->hasUnreadText());
    QVERIFY(field->toolTip().isEmpty());
    QVERIFY(!f.viewModel->messages().errorMessage().has_value());
  }

  void escapePutsTheValueBack() {
    PanelFixture f;
    f.commit("transmitPowerField", QStringLiteral("lots"));
    auto* field = f.child<NumericField>("transmitPowerField");
    QVERIFY(field->hasUnreadText());
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->text(), "50");
    QVERIFY(!field->hasUnreadText());
    QVERIFY(!f.viewModel->messages().errorMessage().has_value());
  }

  // Calculating, saving or mailing with a field whose text was not read would use a
  // number the user no longer sees: each waits, with the field's message and focus.
  void actionsWaitForAnUnreadField_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("calculate") << "calculateButton";
    QTest::newRow("save") << "saveButton";
    QTest::newRow("email") << "emailButton";
  }
  void actionsWaitForAnUnreadField() {
    QFETCH(QString, button);
    PanelFixture f;
    f.answer(PanelFixture::Purpose::saveProfile, QDir::temp().filePath(QStringLiteral("never-written.json")));
    f.commit("frequencyField", QStringLiteral("146,52"));
    auto* field = f.child<NumericField>("frequencyField");
    QVERIFY(field->hasUnreadText());
    QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
    f.viewModel->messages().clearError();
    QTest::mouseClick(f.button(button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(!f.viewModel->run().isCalculating());
    QVERIFY(f.fileRequests.isEmpty());
    QVERIFY(f.openedURLs.isEmpty());
    QCOMPARE(f.viewModel->messages().errorMessage(), std::optional(field->problem()));
    QCOMPARE(QApplication::focusWidget(), field);
  }

  // A screen reader hears each field by its row's label (through the label's buddy,
  // so unit changes follow), never by a unit alone.
  void fieldsAreNamedByTheirLabels_data() {
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    const QList<std::tuple<const char*, const char*, const char*>> rows{
        {"antennaGainField", "Antenna Gain (dBi)", "Antenna Gain (dBi)"},
        {"antennaHeightField", "Antenna Height (ft AGL)", "Antenna Height (m AGL)"},
        {"transmitPowerField", "Transmit Power (W)", "Transmit Power (W)"},
        {"antennaAzimuthField", "Antenna Azimuth (°)", "Antenna Azimuth (°)"},
        {"antennaDowntiltField", "Antenna Downtilt (°)", "Antenna Downtilt (°)"},
        {"frequencyField", "Frequency (MHz)", "Frequency (MHz)"},
        {"radiusField", "Analysis radius (mi)", "Analysis radius (km)"},
        {"feedLineLossField", "Feed-Line Loss (dB)", "Feed-Line Loss (dB)"},
        {"stationPresetPicker", "Station Preset", "Station Preset"},
        {"stationPowerField", "Station Power (W)", "Station Power (W)"},
        {"receiverHeightField", "Station Height (ft AGL)", "Station Height (m AGL)"},
        {"receiverGainField", "Station Gain (dBi)", "Station Gain (dBi)"},
        {"coordinateField", "Coordinates (lat, lon)", "Coordinates (lat, lon)"},
        {"callsignField", "Callsign", "Callsign"},
        {"notesField", "Notes (optional)", "Notes (optional)"},
        {"bandPresetPicker", "Band preset", "Band preset"},
        {"modelPicker", "Propagation model", "Propagation model"},
        {"progressBar", "Calculation progress", "Calculation progress"},
        {"calculateButton", "Calculate Coverage", "Calculate Coverage"},
        {"logo", "Quillmere logo", "Quillmere logo"},
    };
    for (const auto& [field, imperial, metric] : rows) {
      QTest::addRow("%s, imperial", field) << 0 << field << imperial;
      QTest::addRow("%s, metric", field) << 1 << field << metric;
    }
  }
  void fieldsAreNamedByTheirLabels() {
    QFETCH(int, segment);
    QFETCH(QString, field);
    QFETCH(QString, name);
    PanelFixture f;
    QTest::mouseClick(f.button(segment == 0 ? "unitSegment0" : "unitSegment1"), Qt::LeftButton);
    auto* widget = f.panel->findChild<QWidget*>(field);
    QVERIFY(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    if (accessible->role() == QAccessible::ComboBox) {
      // On Linux a pop-up's name is its current item; its row label (beside its
      // section's title) is related to it as its label instead, as AT-SPI expects.
      QStringList labels;
      for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
        labels << label->text(QAccessible::Name);
      }
      QVERIFY2(labels.contains(name), qPrintable(labels.join(", ")));
    } else {
      QCOMPARE(accessible->text(QAccessible::Name), name);
    }
  }

  void noControlIsNamedByAUnitAlone() {
    PanelFixture f;
    const QStringList units{"dBi", "ft", "m", "mi", "km", "W", "watts", "MHz", "degrees", "°"};
    for (int segment = 0; segment < 2; ++segment) {
      QTest::mouseClick(f.button(segment == 0 ? "unitSegment0" : "unitSegment1"), Qt::LeftButton);
      QStringList unnamed;
      QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(f.panel.get())};
      while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeFirst();
        const QString nodeName = node->text(QAccessible::Name);
        const QAccessible::Role role = node->role();
        if (units.contains(nodeName)) {
          unnamed << nodeName;
        }
        if ((role == QAccessible::EditableText || role == QAccessible::ComboBox) && nodeName.isEmpty()) {
          unnamed << QStringLiteral("(an unnamed field)");
        }
        for (int i = 0; i < node->childCount(); ++i) {
          pending << node->child(i);
        }
      }
      QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }
  }

  // The keyboard user who pressed "Calculate Coverage" finds the focus on "Cancel"
  // while the run goes and back on "Calculate Coverage" when it is done, not on the
  // next button.
  void focusStaysWithTheRunsControls_data() {
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("finished") << false;
    QTest::newRow("cancelled") << true;
  }
  void focusStaysWithTheRunsControls() {
    QFETCH(bool, cancelled);
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
    f.terrain->hold();
    QPushButton* calculate = f.button("calculateButton");
    calculate->setFocus();
    QTest::keyClick(calculate, Qt::Key_Space);
    QVERIFY(f.viewModel->run().isCalculating());
    QCOMPARE(QApplication::focusWidget(), f.button("cancelButton"));
    if (cancelled) {
      QTest::keyClick(f.button("cancelButton"), Qt::Key_Space);
      QVERIFY(!f.viewModel->run().isCalculating());
    }
    f.terrain->release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel->run().isCalculating(), 30000);
    QCOMPARE(QApplication::focusWidget(), calculate);
    testing::finishBackgroundRuns();
  }

  void focusStaysWhereTheUserPutItDuringARun() {
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
    f.terrain->hold();
    QPushButton* calculate = f.button("calculateButton");
    calculate->setFocus();
    QTest::keyClick(calculate, Qt::Key_Space);
    f.field("callsignField")->setFocus();
    f.terrain->release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel->run().isCalculating(), 30000);
    QCOMPARE(QApplication::focusWidget(), f.field("callsignField"));
  }

  // The panel's commands, which the window's menus carry, mirror their buttons.
  void commandsAreEnabledAsTheirButtons() {
    PanelFixture f;
    const QList<std::pair<QAction*, const char*>> commands{{f.panel->calculateAction(), "calculateButton"},
                                                           {f.panel->cancelAction(), "cancelButton"},
                                                           {f.panel->saveProfileAction(), "saveButton"},
                                                           {f.panel->loadProfileAction(), "loadButton"},
                                                           {f.panel->exportCoverageAction(), "exportButton"}};
    const auto agree = [&] {
      for (const auto& [action, button] : commands) {
        if (action->isEnabled() != (f.button(button)->isEnabled() && !f.button(button)->isHidden())) {
          return false;
        }
      }
      return true;
    };
    QVERIFY(agree());
    QVERIFY(!f.panel->exportCoverageAction()->isEnabled());
    QVERIFY(!f.panel->cancelAction()->isEnabled());  // no run to cancel
    f.viewModel->inputs().setLatitudeText(QStringLiteral("91"));
    QVERIFY(agree());
    QVERIFY(!f.panel->calculateAction()->isEnabled());
    QVERIFY(!f.panel->saveProfileAction()->isEnabled());
    f.viewModel->inputs().setLatitudeText(QStringLiteral("36.5"));
    f.viewModel->run().setCoverageResult(sampleResult());
    QVERIFY(agree());
    QVERIFY(f.panel->exportCoverageAction()->isEnabled());
    f.viewModel->run().setIsCalculating(true);
    QVERIFY(agree());
    QVERIFY(!f.panel->calculateAction()->isEnabled());
    QVERIFY(f.panel->cancelAction()->isEnabled());

    // Triggered, a command does what its button does.
    f.viewModel->run().setIsCalculating(false);
    f.panel->loadProfileAction()->trigger();
    QCOMPARE(f.requestsFor(PanelFixture::Purpose::loadProfile).size(), 1);
  }

  void leavingAnUntouchedFieldWritesNothing() {
    PanelFixture f;
    QSignalSpy writes(&f.viewModel->inputs(), &CoverageInputs::receiverHeightMetersChanged);
    emit f.field("receiverHeightField")->editingFinished();
    QCOMPARE(writes.count(), 0);
    QCOMPARE(f.viewModel->inputs().receiverHeightMeters(), 1.5);  // not the rounded 4.92126 ft
  }

  void zeroAndNegativeNumbersAreAccepted() {
    PanelFixture f;
    f.commit("transmitPowerField", QStringLiteral("0"));
    QCOMPARE(f.viewModel->inputs().transmitPowerWatts(), 0.0);
    f.commit("receiverGainField", QStringLiteral("-10"));
    QCOMPARE(f.viewModel->inputs().receiverAntennaGainDbi(), -10.0);
  }

  void percentageIsTheIntegerPart_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("shown");
    QTest::newRow("start") << 0.0 << "0%";
    QTest::newRow("0.427") << 0.427 << "42%";
    QTest::newRow("0.999") << 0.999 << "99%";
    QTest::newRow("done") << 1.0 << "100%";
  }
  void percentageIsTheIntegerPart() {
    QFETCH(double, progress);
    QFETCH(QString, shown);
    PanelFixture f;
    QVERIFY(!f.shows("progressBar"));
    f.viewModel->run().setIsCalculating(true);
    f.viewModel->run().setProgress(progress);
    QVERIFY(f.shows("progressBar"));
    QCOMPARE(f.child<QLabel>("percentage")->text(), shown);
    QCOMPARE(f.button("calculateButton")->text(), QString());
    f.viewModel->run().setIsCalculating(false);
    QCOMPARE(f.button("calculateButton")->text(), "Calculate Coverage");
    QVERIFY(!f.shows("progressBar"));
  }

  void errorAndStatusShowTogether() {
    PanelFixture f;
    QVERIFY(!f.shows("errorLine"));
    QVERIFY(!f.shows("statusLine"));
    f.viewModel->messages().setStatusMessage(QStringLiteral("Saved profile to a.json."));
    f.viewModel->messages().setErrorMessage(QStringLiteral("Couldn't build the email draft."));
    QVERIFY(f.shows("errorLine"));
    QVERIFY(f.shows("statusLine"));
    QCOMPARE(f.child<IconLabel>("statusLine")->iconName(), "checkmark.circle");
    QCOMPARE(f.child<IconLabel>("statusLine")->text(), "Saved profile to a.json.");
    f.viewModel->messages().setErrorMessage(std::nullopt);
    QVERIFY(!f.shows("errorLine"));
  }

  void locationStatusLines_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("denied") << "denied" << "location.slash"
                            << "Location access denied. Allow it in your desktop's privacy settings (GNOME: Settings › "
                               "Privacy › Location Services), or enter coordinates manually below.";
    QTest::newRow("failed") << "failed" << "exclamationmark.triangle"
                            << "Couldn't get current location: No position source.";
  }
  void locationStatusLines() {
    QFETCH(QString, answer);
    QFETCH(QString, icon);
    QFETCH(QString, text);
    PanelFixture f;
    QVERIFY(!f.shows("locationStatus"));
    if (answer == "denied") {
      f.manager->status = LocationAuthorizationStatus::denied;
    } else {
      f.manager->onLocationRequest = [](FakeLocationManager& m) { m.sendFailure(QStringLiteral("No position source.")); };
    }
    QTest::mouseClick(f.button("locationButton"), Qt::LeftButton);
    QTRY_VERIFY(f.shows("locationStatus"));
    QCOMPARE(f.child<IconLabel>("locationStatus")->iconName(), icon);
    QCOMPARE(f.child<IconLabel>("locationStatus")->text(), text);
    QVERIFY(f.button("locationButton")->isEnabled());
  }

  // A request the system never answers can be cancelled, and ends by itself after
  // its time with a message.
  void aLocationRequestCanBeCancelledAndTimesOut() {
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
    QVERIFY(!f.shows("cancelLocationButton"));
    f.button("locationButton")->setFocus();
    QTest::keyClick(f.button("locationButton"), Qt::Key_Space);
    QCOMPARE(f.button("locationButton")->text(), "Locating…");
    QVERIFY(f.shows("cancelLocationButton"));
    QCOMPARE(QApplication::focusWidget(), f.button("cancelLocationButton"));
    QTest::keyClick(f.button("cancelLocationButton"), Qt::Key_Space);
    QCOMPARE(f.viewModel->locationService()->state(), DeviceLocationService::State::idle());
    QCOMPARE(f.button("locationButton")->text(), "Use Current Location");
    QVERIFY(!f.shows("cancelLocationButton"));
    QVERIFY(!f.shows("locationStatus"));
    QCOMPARE(QApplication::focusWidget(), f.button("locationButton"));

    f.viewModel->locationService()->setRequestTimeout(std::chrono::milliseconds(200));
    QTest::mouseClick(f.button("locationButton"), Qt::LeftButton);
    QTRY_VERIFY(f.shows("locationStatus"));
    QCOMPARE(f.child<IconLabel>("locationStatus")->text(),
             "Couldn't get current location: " +
                 DeviceLocationService::timeoutMessage(std::chrono::milliseconds(200)));
    QVERIFY(f.button("locationButton")->isEnabled());
    QVERIFY(!f.shows("cancelLocationButton"));
  }

  void aNewDevicePositionIsAppliedOnce() {
    PanelFixture f;
    f.manager->onLocationRequest = [](FakeLocationManager& m) { m.sendLocations({{47.6062, -122.3321}}); };
    QTest::mouseClick(f.button("locationButton"), Qt::LeftButton);
    QTRY_COMPARE(f.viewModel->inputs().latitudeText(), "47.606200");
    QCOMPARE(f.viewModel->inputs().longitudeText(), "-122.332100");
    // The same position again is no change: the site typed in between stays.
    f.viewModel->inputs().setLatitudeText(QStringLiteral("10.000000"));
    QTest::mouseClick(f.button("locationButton"), Qt::LeftButton);
    QCOMPARE(f.manager->locationRequests, 2);
    // The answer is applied when the service is idle again.
    QTRY_COMPARE(f.viewModel->locationService()->state(), DeviceLocationService::State::idle());
    QCOMPARE(f.viewModel->inputs().latitudeText(), "10.000000");
  }

  void presetPickerAppliesThePreset() {
    PanelFixture f;
    auto* picker = f.child<QComboBox>("bandPresetPicker");
    QCOMPARE(picker->count(), 5);
    QVERIFY(!f.shows("presetNote"));
    const int gmrs = picker->findText(QStringLiteral("GMRS (462-467 MHz)"));
    QVERIFY(gmrs >= 0);
    picker->setCurrentIndex(gmrs);
    emit picker->activated(gmrs);
    QCOMPARE(f.viewModel->inputs().frequencyMHz(), 462.675);
    QCOMPARE(f.field("frequencyField")->text(), "462.675");
    QVERIFY(f.shows("presetNote"));
    const int custom = picker->count() - 1;
    picker->setCurrentIndex(custom);
    emit picker->activated(custom);
    QCOMPARE(f.viewModel->inputs().bandPreset(), BandPreset::customBand);
    QCOMPARE(f.viewModel->inputs().frequencyMHz(), 462.675);
    QVERIFY(!f.shows("presetNote"));
    // Another writer of the preset is followed too.
    f.viewModel->inputs().setBandPreset(BandPreset::uhf70cm);
    QCOMPARE(f.viewModel->inputs().frequencyMHz(), *defaultFrequencyMHz(BandPreset::uhf70cm));
    QCOMPARE(picker->currentIndex(), 1);
  }

  // Scrolling the sidebar over the Band preset picker scrolls the sidebar: an
  // unfocused picker takes no wheel, so Custom stays Custom and the typed frequency
  // stays. Once the user gave it the focus, the wheel picks as usual.
  void theWheelScrollsPastAnUnfocusedPicker() {
    PanelFixture f;
    f.panel->resize(360, 520);  // shorter than the form: the sidebar scrolls
    f.panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
    f.viewModel->inputs().applyBandPreset(BandPreset::customBand);
    f.viewModel->inputs().setFrequencyMHz(147.0);
    auto* picker = f.child<QComboBox>("bandPresetPicker");
    auto* bar = f.child<QScrollArea>("formScroller")->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(picker->focusPolicy(), Qt::StrongFocus);
    f.field("frequencyField")->setFocus();  // the focus elsewhere, as after typing
    const auto wheelOverPicker = [picker](int angle) {
      const QPointF centre(picker->width() / 2.0, picker->height() / 2.0);
      QWheelEvent wheel(centre, picker->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(picker, &wheel);
    };

    const int before = bar->value();
    wheelOverPicker(-120);  // one notch down
    QVERIFY2(bar->value() > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(bar->value())));
    QCOMPARE(f.viewModel->inputs().bandPreset(), BandPreset::customBand);
    QCOMPARE(f.viewModel->inputs().frequencyMHz(), 147.0);
    QCOMPARE(picker->currentIndex(), picker->count() - 1);

    picker->setFocus();
    QVERIFY(picker->hasFocus());
    const int scrolled = bar->value();
    wheelOverPicker(120);  // one notch up: the preset before Custom
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(f.viewModel->inputs().bandPreset() != BandPreset::customBand);
  }

  // The field a failure is about is marked until the failure goes, and the message
  // shows at the foot of the field's section too, scrolled into view with the field
  // (the error line under Calculate may lie far from it). A failure of no one field
  // scrolls the error line into view. The texts are the view model's own.
  void aMessageIsBroughtIntoViewAndMarksItsField_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("markedField");  // empty: a failure of no one field
    QTest::addColumn<QString>("sectionMessage");
    QTest::newRow("a pasted text that does not read") << "paste" << "coordinateField" << "locationMessage";
    QTest::newRow("a run refusing the site") << "latitude" << "coordinateField" << "locationMessage";
    QTest::newRow("saving without a site") << "save" << "coordinateField" << "locationMessage";
    QTest::newRow("a run refusing the power") << "power" << "transmitPowerField" << "hardwareMessage";
    QTest::newRow("a run refusing the radius") << "radius" << "radiusField" << "analysisMessage";
    QTest::newRow("a run refusing the receiver height") << "receiver" << "receiverHeightField" << "stationMessage";
    QTest::newRow("a run refusing the station power") << "station" << "stationPowerField" << "stationMessage";
    QTest::newRow("a run refusing the feed line") << "feed line" << "feedLineLossField" << "hardwareMessage";
    QTest::newRow("a run refusing the calibration offset") << "calibration" << "calibrationOffsetField"
                                                           << "analysisMessage";
    QTest::newRow("a pattern file that does not read") << "pattern" << "antennaPatternName" << "hardwareMessage";
    QTest::newRow("a failed download") << "download" << "" << "";
  }
  void aMessageIsBroughtIntoViewAndMarksItsField() {
    QFETCH(QString, cause);
    QFETCH(QString, markedField);
    QFETCH(QString, sectionMessage);
    PanelFixture f;
    f.panel->resize(360, 520);  // the error line lies below the visible part
    auto* scroller = f.child<QScrollArea>("formScroller");
    QWidget* viewport = scroller->viewport();
    auto* errorLine = f.child<IconLabel>("errorLine");
    const auto seen = [viewport](QWidget* line) {
      return line->isVisible() && viewport->rect().contains(QRect(line->mapTo(viewport, QPoint(0, 0)), line->size()));
    };
    QTRY_COMPARE(scroller->verticalScrollBar()->value(), 0);
    QVERIFY(!seen(f.button("calculateButton")));

    CoverageInputs& inputs = f.viewModel->inputs();
    if (cause == "paste") {
      f.viewModel->inputs().setPasteCoordinateText(QStringLiteral("abc"));
      QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    } else if (cause == "latitude") {
      inputs.setLatitudeText(QStringLiteral("95"));
      f.viewModel->run().runCoverageCalculation();
    } else if (cause == "save") {
      inputs.setLatitudeText(QStringLiteral("north"));
      f.viewModel->files().beginSaveProfile();
    } else if (cause == "power") {
      inputs.setTransmitPowerWatts(0.0);
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    } else if (cause == "radius") {
      inputs.setMaxAnalysisRangeKm(-5.0);
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    } else if (cause == "receiver") {
      inputs.setReceiverHeightMeters(std::numeric_limits<double>::infinity());
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    } else if (cause == "station") {
      inputs.setStationTransmitPowerWatts(2000.0);
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    } else if (cause == "feed line") {
      inputs.setFeedLineLossDb(45.0);
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    } else if (cause == "calibration") {
      inputs.setCalibrationOffsetDb(150.0);
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    } else if (cause == "pattern") {
      f.viewModel->files().loadAntennaPattern(QDir::temp().filePath(QStringLiteral("no-such-pattern.ant")));
    } else {
      f.terrain->failAt(0, [] { throw std::runtime_error("Network error fetching elevation tile: refused"); });
      QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel->run().isCalculating(), 30000);
    }
    QVERIFY(f.viewModel->messages().errorMessage().has_value());
    QVERIFY(errorLine->isVisible());
    QCOMPARE(errorLine->text(), *f.viewModel->messages().errorMessage());
    for (const char* name : {"coordinateField", "transmitPowerField", "radiusField", "receiverHeightField",
                             "stationPowerField", "feedLineLossField", "antennaPatternName", "frequencyField",
                             "calibrationOffsetField"}) {
      QCOMPARE(PanelStyle::isMarkedInvalid(f.child<QWidget>(name)), markedField == QLatin1String(name));
    }
    for (const char* name :
         {"locationMessage", "hardwareMessage", "frequencyMessage", "stationMessage", "analysisMessage"}) {
      QCOMPARE(f.child<QWidget>(name)->isVisible(), sectionMessage == QLatin1String(name));
    }
    if (markedField.isEmpty()) {
      QTRY_VERIFY(seen(errorLine));
    } else {
      auto* message = f.child<IconLabel>(qPrintable(sectionMessage));
      QCOMPARE(message->text(), *f.viewModel->messages().errorMessage());
      // A folded group opens, and the field is seen with its message.
      QTRY_VERIFY(seen(f.child<QWidget>(qPrintable(markedField))) && seen(message));
    }

    // The failure goes with the next success, and so do the mark and the message.
    inputs.applyDeviceLocation(GeoCoordinate(36.578581, -118.291995));
    QCOMPARE(f.viewModel->messages().errorMessage(), std::nullopt);
    for (const char* name : {"coordinateField", "transmitPowerField", "radiusField", "antennaPatternName"}) {
      QVERIFY(!PanelStyle::isMarkedInvalid(f.child<QWidget>(name)));
    }
    for (const char* name : {"locationMessage", "hardwareMessage", "frequencyMessage", "analysisMessage"}) {
      QVERIFY(!f.shows(name));
    }
  }

  void aNoticeIsBroughtIntoView() {
    PanelFixture f;
    f.panel->resize(360, 520);
    auto* scroller = f.child<QScrollArea>("formScroller");
    auto* statusLine = f.child<IconLabel>("statusLine");
    f.viewModel->messages().reportSuccess(QStringLiteral("Saved profile to survey.json."));
    QTRY_VERIFY(statusLine->isVisible() &&
                scroller->viewport()->rect().contains(
                    QRect(statusLine->mapTo(scroller->viewport(), QPoint(0, 0)), statusLine->size())));
  }

  // Switching models back and forth, or the GMRS note coming and going, leaves every
  // wrapping text of those sections its whole height: none is cut at its first or
  // last line.
  void wrappingTextsKeepTheirWholeHeight() {
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    f.panel->resize(kNarrowestSidebarPixels, 1400);
    auto* picker = f.child<QComboBox>("modelPicker");
    // Every layout the change set off, run to its end (each pass may post another),
    // and the panel drawn as a screen would between the user's choices.
    const auto settle = [&f] {
      for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
      }
      (void)f.panel->grab();
    };
    const auto wholeHeight = [&f](const char* name) {
      auto* label = f.child<QLabel>(name);
      return !label->isVisibleTo(f.panel.get()) || label->height() >= label->heightForWidth(label->width());
    };
    settle();
    for (int round = 0; round < 3; ++round) {
      for (int index = 0; index < picker->count(); ++index) {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        settle();
        QVERIFY2(wholeHeight("modelSummary"), qPrintable(picker->itemText(index)));
      }
      f.viewModel->inputs().setBandPreset(BandPreset::gmrs);
      settle();
      QVERIFY(wholeHeight("presetNote") && wholeHeight("modelSummary"));
      f.viewModel->inputs().setBandPreset(BandPreset::customBand);
      settle();
      QVERIFY(wholeHeight("modelSummary"));
    }
    f.panel->grab().save(QStringLiteral("parameters-panel-narrowest.png"));  // for a person to look at
  }

  // At the narrowest sidebar every picker shows its choices whole.
  void pickersShowWholeNamesAtTheNarrowestSidebar() {
    PanelFixture f;
    f.panel->resize(kNarrowestSidebarPixels, 1400);
    QTRY_VERIFY(f.child<QComboBox>("modelPicker")->width() < kNarrowestSidebarPixels);
    for (const char* name : {"modelPicker", "bandPresetPicker"}) {
      auto* picker = f.child<QComboBox>(name);
      QStyleOptionComboBox option;
      option.initFrom(picker);
      const int room =
          picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker).width();
      for (int index = 0; index < picker->count(); ++index) {
        QVERIFY2(picker->fontMetrics().horizontalAdvance(picker->itemText(index)) <= room,
                 qPrintable(QStringLiteral("%1 in %2 pixels").arg(picker->itemText(index)).arg(room)));
      }
    }
  }

  // The pin beside "Site:" is a neutral grey, not a red badge that reads as an error.
  void theSitePinIsNeutral() {
    const QImage pin = SystemIcons::icon(QStringLiteral("mappin.circle.fill")).pixmap(24, 24).toImage();
    for (int y = 0; y < pin.height(); ++y) {
      for (int x = 0; x < pin.width(); ++x) {
        const QColor colour = pin.pixelColor(x, y);
        QVERIFY2(colour.alpha() < 64 || colour.hsvSaturation() < 40, qPrintable(colour.name()));
      }
    }
  }

  void modelPickerShowsTheSummary() {
    PanelFixture f;
    auto* picker = f.child<QComboBox>("modelPicker");
    picker->setCurrentIndex(0);
    emit picker->activated(0);
    QCOMPARE(f.viewModel->inputs().propagationModel(), PropagationModelType::simpleLineOfSight);
    QCOMPARE(f.child<QLabel>("modelSummary")->text(),
             QString::fromUtf8(summary(PropagationModelType::simpleLineOfSight).data()));
  }

  // The Detail picker under Analysis: its three fans, Standard first, bound both ways.
  void detailPickerChoosesTheFan() {
    PanelFixture f;
    auto* picker = f.child<QComboBox>("detailPicker");
    QCOMPARE(picker->accessibleName(), QStringLiteral("Detail"));
    QCOMPARE(picker->count(), 3);
    QCOMPARE(picker->itemText(0), QStringLiteral("Standard (72 × 120)"));
    QCOMPARE(picker->itemText(1), QStringLiteral("Fine (360 × 600)"));
    QCOMPARE(picker->itemText(2), QStringLiteral("Terrain (3600 × 450)"));
    QCOMPARE(picker->currentIndex(), 0);
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    QCOMPARE(f.viewModel->inputs().analysisDetail(), AnalysisDetail::terrain);
    f.viewModel->inputs().setAnalysisDetail(AnalysisDetail::fine);
    QCOMPARE(picker->currentIndex(), 1);
  }

  // The "ITM" group shows only under its model and edits the window's settings.
  void longleyRiceGroupEditsTheModelsSettings() {
    PanelFixture f;
    QVERIFY(!f.shows("longleyRiceGroup"));
    auto* modelPicker = f.child<QComboBox>("modelPicker");
    QCOMPARE(modelPicker->count(), 3);
    QCOMPARE(modelPicker->itemText(2), QStringLiteral("Longley-Rice ITM"));
    modelPicker->setCurrentIndex(2);
    emit modelPicker->activated(2);
    QCOMPARE(f.viewModel->inputs().propagationModel(), PropagationModelType::longleyRice);
    QVERIFY(f.shows("longleyRiceGroup"));
    QCOMPARE(f.child<QGroupBox>("longleyRiceGroup")->title(), QStringLiteral("ITM"));
    for (const char* label : {"Climate", "Ground", "Polarization", "Time (%)", "Location (%)", "Situation (%)"}) {
      QVERIFY2(f.allTexts().contains(QString::fromUtf8(label)), label);
    }
    const CoverageInputs& inputs = f.viewModel->inputs();

    // The defaults: continental temperate, average ground (its fields closed), vertical, 50 %.
    auto* climate = f.child<QComboBox>("climatePicker");
    auto* ground = f.child<QComboBox>("groundPicker");
    auto* polarization = f.child<QComboBox>("polarizationPicker");
    QCOMPARE(climate->currentText(), QStringLiteral("Continental temperate"));
    QCOMPARE(ground->currentText(), QStringLiteral("Average ground"));
    QCOMPARE(polarization->currentText(), QStringLiteral("Vertical"));
    QCOMPARE(f.field("timePercentField")->text(), QStringLiteral("50"));
    QVERIFY(!f.shows("groundPermittivityField"));
    QVERIFY(!f.shows("groundConductivityField"));

    climate->setCurrentIndex(3);
    emit climate->activated(3);
    QCOMPARE(inputs.longleyRiceSettings().climate, RadioClimate::desert);
    polarization->setCurrentIndex(1);
    emit polarization->activated(1);
    QCOMPARE(inputs.longleyRiceSettings().polarization, Polarization::horizontal);
    ground->setCurrentIndex(4);
    emit ground->activated(4);
    QVERIFY(inputs.longleyRiceSettings().ground == groundConstants(GroundPreset::seaWater));
    QVERIFY(!f.shows("groundPermittivityField"));

    // Custom opens the two fields on the constants there are, and keeps them open.
    ground->setCurrentIndex(5);
    emit ground->activated(5);
    QCOMPARE(ground->currentText(), QStringLiteral("Custom"));
    QVERIFY(f.shows("groundPermittivityField"));
    QVERIFY(f.shows("groundConductivityField"));
    QCOMPARE(f.field("groundPermittivityField")->text(), QStringLiteral("81"));
    f.commit("groundPermittivityField", QStringLiteral("30"));
    f.commit("groundConductivityField", QStringLiteral("0.02"));
    QVERIFY(inputs.longleyRiceSettings().ground == (GroundConstants{30.0, 0.02}));
    QCOMPARE(ground->currentText(), QStringLiteral("Custom"));

    f.commit("timePercentField", QStringLiteral("90"));
    f.commit("situationPercentField", QStringLiteral("95"));
    QVERIFY(inputs.longleyRiceSettings().percentages ==
            (std::variant<TimeLocationSituation, ReliabilityConfidence>(TimeLocationSituation{90.0, 50.0, 95.0})));

    // Settings from elsewhere (a profile) show at once, all of them: the mode, the
    // two options, N0, and reliability and confidence as such.
    LongleyRiceSettings loaded;
    loaded.ground = groundConstants(GroundPreset::poor);
    loaded.surfaceRefractivityNUnits = 320.0;
    loaded.variabilityMode = VariabilityMode::mobile;
    loaded.noSituationVariability = true;
    loaded.percentages = ReliabilityConfidence{80.0, 70.0};
    ground->setCurrentIndex(0);
    emit ground->activated(0);
    f.viewModel->inputs().setLongleyRiceSettings(loaded);
    auto* variability = f.child<QComboBox>("variabilityModePicker");
    auto* statistics = f.child<QComboBox>("statisticsPicker");
    QCOMPARE(ground->currentText(), QStringLiteral("Poor ground"));
    QCOMPARE(climate->currentText(), QStringLiteral("Continental temperate"));
    QCOMPARE(variability->currentText(), QStringLiteral("Mobile"));
    QCOMPARE(f.field("surfaceRefractivityField")->text(), QStringLiteral("320"));
    QVERIFY(!f.child<QCheckBox>("noLocationVariabilityBox")->isChecked());
    QVERIFY(f.child<QCheckBox>("noSituationVariabilityBox")->isChecked());
    QCOMPARE(statistics->currentText(), QStringLiteral("Reliability, confidence"));
    for (const char* hidden : {"timePercentField", "locationPercentField", "situationPercentField"}) {
      QVERIFY2(!f.shows(hidden), hidden);
    }
    QCOMPARE(f.field("reliabilityPercentField")->text(), QStringLiteral("80"));
    QCOMPARE(f.field("confidencePercentField")->text(), QStringLiteral("70"));
    f.commit("reliabilityPercentField", QStringLiteral("60"));
    QVERIFY(inputs.longleyRiceSettings().percentages ==
            (std::variant<TimeLocationSituation, ReliabilityConfidence>(ReliabilityConfidence{60.0, 70.0})));

    // Each of them edits the settings; the statistics switch carries the figures over.
    statistics->setCurrentIndex(0);
    emit statistics->activated(0);
    QVERIFY(inputs.longleyRiceSettings().percentages ==
            (std::variant<TimeLocationSituation, ReliabilityConfidence>(TimeLocationSituation{60.0, 60.0, 70.0})));
    QVERIFY(f.shows("timePercentField"));
    QVERIFY(!f.shows("reliabilityPercentField"));
    variability->setCurrentIndex(0);
    emit variability->activated(0);
    QCOMPARE(inputs.longleyRiceSettings().variabilityMode, VariabilityMode::single);
    f.commit("surfaceRefractivityField", QStringLiteral("280"));
    QCOMPARE(inputs.longleyRiceSettings().surfaceRefractivityNUnits, 280.0);
    QTest::mouseClick(f.child<QCheckBox>("noLocationVariabilityBox"), Qt::LeftButton);
    QVERIFY(inputs.longleyRiceSettings().noLocationVariability);
    QCOMPARE(inputs.longleyRiceSettings().variabilityMode, VariabilityMode::single);

    modelPicker->setCurrentIndex(1);
    emit modelPicker->activated(1);
    QVERIFY(!f.shows("longleyRiceGroup"));
    QCOMPARE(inputs.longleyRiceSettings().ground, groundConstants(GroundPreset::poor));  // kept for later
  }

  // A run the model refuses for one of its settings marks that one field of the
  // group, says why under the group and brings it into view.
  void aRefusedLongleyRiceValueMarksItsField_data() {
    QTest::addColumn<QString>("markedField");
    QTest::newRow("N0") << "surfaceRefractivityField";
    QTest::newRow("permittivity") << "groundPermittivityField";
    QTest::newRow("location") << "locationPercentField";
    QTest::newRow("confidence") << "confidencePercentField";
    QTest::newRow("reliability under broadcast") << "variabilityModePicker";
  }
  void aRefusedLongleyRiceValueMarksItsField() {
    QFETCH(QString, markedField);
    PanelFixture f;
    f.panel->resize(360, 520);
    CoverageInputs& inputs = f.viewModel->inputs();
    inputs.setPropagationModel(PropagationModelType::longleyRice);
    LongleyRiceSettings settings;
    if (markedField == "surfaceRefractivityField") {
      settings.surfaceRefractivityNUnits = 500.0;
    } else if (markedField == "groundPermittivityField") {
      settings.ground.relativePermittivity = 0.5;
    } else if (markedField == "locationPercentField") {
      settings.percentages = TimeLocationSituation{50.0, 100.0, 50.0};
    } else if (markedField == "confidencePercentField") {
      settings.variabilityMode = VariabilityMode::accidental;
      settings.percentages = ReliabilityConfidence{90.0, 0.0};
    } else {
      settings.percentages = ReliabilityConfidence{90.0, 50.0};
    }
    inputs.setLongleyRiceSettings(settings);
    QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    QCOMPARE(f.viewModel->messages().errorInput(), std::optional(RunInput::longleyRiceSettings));
    QWidget* group = f.child<QWidget>("longleyRiceGroup");
    QVERIFY(!PanelStyle::isMarkedInvalid(group));
    for (QWidget* field : group->findChildren<QWidget*>()) {
      if (!field->objectName().isEmpty() && !field->objectName().startsWith("qt_")) {
        QVERIFY2(PanelStyle::isMarkedInvalid(field) == (field->objectName() == markedField),
                 qPrintable(field->objectName()));
      }
    }
    auto* message = f.child<IconLabel>("analysisMessage");
    QCOMPARE(message->text(), *f.viewModel->messages().errorMessage());
    auto* viewport = f.child<QScrollArea>("formScroller")->viewport();
    QWidget* marked = f.child<QWidget>(qPrintable(markedField));
    QTRY_VERIFY(viewport->rect().contains(QRect(marked->mapTo(viewport, QPoint(0, 0)), marked->size())));

    inputs.setLongleyRiceSettings(LongleyRiceSettings{});
    f.viewModel->messages().clearError();
    QVERIFY(!PanelStyle::isMarkedInvalid(marked));
    QVERIFY(!f.shows("analysisMessage"));
  }

  // The Station section: the preset picker names the preset the three values are
  // (a fresh window's station is the handheld), picking one sets all three, and a
  // value of the user's own makes it Custom; the items state the typical values in
  // the unit system shown.
  void theStationPresetSetsPowerGainAndHeight() {
    PanelFixture f;
    auto* picker = f.child<QComboBox>("stationPresetPicker");
    QCOMPARE(picker->count(), 4);
    QCOMPARE(picker->itemText(0), QStringLiteral("Handheld (5 W, 0 dBi, 4.9 ft)"));
    QCOMPARE(picker->itemText(1), QStringLiteral("Mobile (50 W, 3 dBi, 4.9 ft)"));
    QCOMPARE(picker->itemText(2), QStringLiteral("Base (50 W, 4.5 dBi, 32.8 ft)"));
    QCOMPARE(picker->itemText(3), QStringLiteral("Custom"));
    QCOMPARE(picker->currentIndex(), 0);
    picker->activated(2);
    CoverageInputs& inputs = f.viewModel->inputs();
    QCOMPARE(inputs.stationTransmitPowerWatts(), 50.0);
    QCOMPARE(inputs.receiverAntennaGainDbi(), 4.5);
    QCOMPARE(inputs.receiverHeightMeters(), 10.0);
    QCOMPARE(picker->currentIndex(), 2);
    QCOMPARE(f.field("stationPowerField")->text(), QStringLiteral("50"));
    f.commit("stationPowerField", QStringLiteral("25"));
    QCOMPARE(inputs.stationTransmitPowerWatts(), 25.0);
    QCOMPARE(picker->currentIndex(), 3);
    picker->activated(3);  // Custom changes nothing
    QCOMPARE(inputs.stationTransmitPowerWatts(), 25.0);
    QCOMPARE(picker->currentIndex(), 3);
    QTest::mouseClick(f.button("unitSegment1"), Qt::LeftButton);
    QCOMPARE(picker->itemText(2), QStringLiteral("Base (50 W, 4.5 dBi, 10 m)"));
    QCOMPARE(picker->currentIndex(), 3);
    f.commit("feedLineLossField", QStringLiteral("2.5"));
    QCOMPARE(inputs.feedLineLossDb(), 2.5);
  }

  void notesGrowFromTwoToFiveLines() {
    PanelFixture f;
    auto* notes = f.child<QPlainTextEdit>("notesField");
    const int lineSpacing = notes->fontMetrics().lineSpacing();
    const int empty = notes->height();
    notes->setPlainText(QStringLiteral("1\n2\n3\n4"));
    QCOMPARE(notes->height(), empty + 2 * lineSpacing);
    notes->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    QCOMPARE(notes->height(), empty + 3 * lineSpacing);
    QCOMPARE(f.viewModel->mail().contactNotes(), "1\n2\n3\n4\n5\n6\n7\n8");
  }

  void saveDialogWritesTheProfile_data() {
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<QString>("writtenName");
    QTest::newRow("with extension") << "survey.json" << "survey.json";
    QTest::newRow("extension added") << "survey" << "survey.json";
  }
  void saveDialogWritesTheProfile() {
    QFETCH(QString, chosenName);
    QFETCH(QString, writtenName);
    QTemporaryDir folder;
    PanelFixture f;
    f.answer(PanelFixture::Purpose::saveProfile, folder.filePath(chosenName));
    QTest::mouseClick(f.button("saveButton"), Qt::LeftButton);
    QCOMPARE(f.fileRequests.size(), 1);
    const FileRequest& request = f.fileRequests.first();
    QCOMPARE(request.purpose, PanelFixture::Purpose::saveProfile);
    QCOMPARE(request.title, "Save Profile");
    QVERIFY(request.saving);
    QCOMPARE(request.suggestedFileName, "RepeaterProfile.json");
    QCOMPARE(request.nameFilters, QStringList{"JSON (*.json)"});
    QVERIFY(QFile::exists(folder.filePath(writtenName)));
    QCOMPARE(*f.viewModel->messages().statusMessage(), QStringLiteral("Saved profile to %1.").arg(writtenName));
    QVERIFY(f.shows("statusLine"));
  }

  void cancellingADialogDeliversNothing() {
    PanelFixture f;
    QTest::mouseClick(f.button("saveButton"), Qt::LeftButton);
    QCOMPARE(f.requestsFor(PanelFixture::Purpose::saveProfile).size(), 1);
    QVERIFY(!f.viewModel->messages().statusMessage());
    QVERIFY(!f.viewModel->messages().errorMessage());
    QTest::mouseClick(f.button("loadButton"), Qt::LeftButton);
    const auto opened = f.requestsFor(PanelFixture::Purpose::loadProfile);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().title, "Load Profile");
    QVERIFY(!opened.first().saving);
    QCOMPARE(opened.first().nameFilters, QStringList{"JSON (*.json)"});
    QVERIFY(!f.viewModel->messages().errorMessage());
  }

  void loadDialogReadsTheChosenFile() {
    QTemporaryDir folder;
    PanelFixture f;
    f.viewModel->inputs().setLatitudeText(QStringLiteral("40.000000"));
    f.answer(PanelFixture::Purpose::saveProfile, folder.filePath(QStringLiteral("site.json")));
    QTest::mouseClick(f.button("saveButton"), Qt::LeftButton);
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("site.json"))));
    f.viewModel->inputs().setLatitudeText(QStringLiteral("12.000000"));
    f.answer(PanelFixture::Purpose::loadProfile, folder.filePath(QStringLiteral("site.json")));
    QTest::mouseClick(f.button("loadButton"), Qt::LeftButton);
    QCOMPARE(f.viewModel->inputs().latitudeText(), "40.000000");
    QCOMPARE(*f.viewModel->messages().statusMessage(), "Loaded profile \"RepeaterProfile\".");
    // Saved at the 2 m preset's own 146.52 MHz: shown as that preset, not Custom.
    QCOMPARE(f.viewModel->inputs().bandPreset(), BandPreset::vhf2m);
    QCOMPARE(f.child<QComboBox>("bandPresetPicker")->currentText(), QString::fromUtf8(rawValue(BandPreset::vhf2m)));
    QCOMPARE(f.viewModel->inputs().frequencyMHz(), 146.52);
  }

  // Export works on a finished result only: none before the first run, and none
  // while a run is under way (the view model clears the result when one starts).
  void exportButtonNeedsAFinishedResult_data() {
    QTest::addColumn<bool>("withResult");
    QTest::addColumn<bool>("calculating");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no result") << false << false << false;
    QTest::newRow("a result") << true << false << true;
    QTest::newRow("a result, then a run starts") << true << true << false;
  }
  void exportButtonNeedsAFinishedResult() {
    QFETCH(bool, withResult);
    QFETCH(bool, calculating);
    QFETCH(bool, enabled);
    PanelFixture f;
    QVERIFY(!f.button("exportButton")->isEnabled());
    if (withResult) {
      f.viewModel->run().setCoverageResult(sampleResult());
    }
    if (calculating) {
      f.viewModel->run().setIsCalculating(true);
    }
    QCOMPARE(f.button("exportButton")->isEnabled(), enabled);
    if (calculating) {
      f.viewModel->run().setIsCalculating(false);
      QVERIFY(f.button("exportButton")->isEnabled());
      f.viewModel->run().setCoverageResult(std::nullopt);
      QVERIFY(!f.button("exportButton")->isEnabled());
    }
  }

  void exportDialogWritesTheChosenFileType_data() {
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("writtenName");
    QTest::newRow("KML chosen, no extension typed") << "area" << "KML (*.kml)" << "area.kml";
    QTest::newRow("GeoJSON chosen") << "area.geojson" << "GeoJSON (*.geojson)" << "area.geojson";
    QTest::newRow("GeoTIFF chosen, no extension typed") << "area" << "GeoTIFF (*.tif *.tiff)" << "area.tif";
    QTest::newRow("KMZ chosen") << "area.kmz" << "KMZ (*.kmz)" << "area.kmz";
  }
  void exportDialogWritesTheChosenFileType() {
    QFETCH(QString, chosenName);
    QFETCH(QString, fileType);
    QFETCH(QString, writtenName);
    QTemporaryDir folder;
    PanelFixture f;
    f.viewModel->run().setCoverageResult(sampleResult());
    f.answer(PanelFixture::Purpose::exportCoverage, folder.filePath(chosenName), fileType);
    QTest::mouseClick(f.button("exportButton"), Qt::LeftButton);
    QCOMPARE(f.fileRequests.size(), 1);
    const FileRequest& request = f.fileRequests.first();
    QCOMPARE(request.title, "Export Coverage");
    QVERIFY(request.saving);
    QCOMPARE(request.suggestedFileName, "RepeaterCoverage");
    QCOMPARE(request.nameFilters,
             (QStringList{"GeoJSON (*.geojson)", "KML (*.kml)", "GeoTIFF (*.tif *.tiff)", "KMZ (*.kmz)"}));
    // The file is written off the main thread and reported once it is complete.
    QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->messages().statusMessage().has_value(), 30000);
    QFile written(folder.filePath(writtenName));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.peek(5) == "<?xml", writtenName.endsWith(QLatin1String(".kml")));
    QCOMPARE(written.peek(4) == QByteArray("II*\0", 4), writtenName.endsWith(QLatin1String(".tif")));
    QCOMPARE(written.peek(2) == "PK", writtenName.endsWith(QLatin1String(".kmz")));
    QCOMPARE(*f.viewModel->messages().statusMessage(), QStringLiteral("Exported coverage to %1.").arg(writtenName));
    QVERIFY(f.shows("statusLine"));
  }

  // The export offers the formats of the layer the map shows first: the wedges'
  // GeoJSON, or the signal map's GeoTIFF.
  void theExportDefaultsToTheShownLayersFormat() {
    PanelFixture f;
    f.viewModel->run().setCoverageResult(sampleResult());
    QTest::mouseClick(f.button("exportButton"), Qt::LeftButton);
    f.panel->setShownLayer(CoverageLayer::signal);
    QTest::mouseClick(f.button("exportButton"), Qt::LeftButton);
    f.panel->setShownLayer(CoverageLayer::bands);
    QTest::mouseClick(f.button("exportButton"), Qt::LeftButton);
    const auto requests = f.requestsFor(PanelFixture::Purpose::exportCoverage);
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].selectedNameFilter, "GeoJSON (*.geojson)");
    QCOMPARE(requests[1].selectedNameFilter, "GeoTIFF (*.tif *.tiff)");
    QCOMPARE(requests[2].selectedNameFilter, "GeoJSON (*.geojson)");
    QVERIFY(requests[1].nameFilters.contains(requests[1].selectedNameFilter));
  }

  // A dialog opens where the last one of its kind was answered, while that folder
  // is there: profiles (saved or loaded) share one, exports and patterns their own.
  void theDialogsRememberTheirFolders() {
    QTemporaryDir place;
    QSettings settings(QDir(place.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    using Purpose = FileRequest::Purpose;
    for (const Purpose purpose : {Purpose::saveProfile, Purpose::loadProfile, Purpose::exportCoverage,
                                  Purpose::antennaPattern}) {
      QCOMPARE(dialogFolder(settings, purpose), fileDialogStartFolder());
    }
    QVERIFY(QDir(place.path()).mkpath(QStringLiteral("sites")));
    QVERIFY(QDir(place.path()).mkpath(QStringLiteral("maps")));
    const QString sites = QDir(place.path()).filePath(QStringLiteral("sites"));
    const QString maps = QDir(place.path()).filePath(QStringLiteral("maps"));
    rememberDialogFolder(settings, Purpose::saveProfile, QDir(sites).filePath(QStringLiteral("ridge.json")));
    rememberDialogFolder(settings, Purpose::exportCoverage, QDir(maps).filePath(QStringLiteral("ridge.kmz")));
    QCOMPARE(dialogFolder(settings, Purpose::loadProfile), sites);
    QCOMPARE(dialogFolder(settings, Purpose::saveProfile), sites);
    QCOMPARE(dialogFolder(settings, Purpose::exportCoverage), maps);
    QCOMPARE(dialogFolder(settings, Purpose::antennaPattern), fileDialogStartFolder());
    QVERIFY(QDir(maps).removeRecursively());
    QCOMPARE(dialogFolder(settings, Purpose::exportCoverage), fileDialogStartFolder());
  }

  // The desktop's save dialog selects the file type it is asked to, and names the
  // file after it.
  void theDialogSelectsTheFileTypeAskedFor() {
    const QStringList fileTypes{"GeoJSON (*.geojson)", "KML (*.kml)", "GeoTIFF (*.tif *.tiff)"};
    QString shownType;
    QString suffix;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      shownType = dialog->selectedNameFilter();
      suffix = dialog->defaultSuffix();
      dialog->reject();
    });
    QWidget parent;
    chooseFileWithDialog(&parent, FileRequest::toSave(FileRequest::Purpose::exportCoverage, QStringLiteral("Export"),
                                                      fileTypes, QStringLiteral("RepeaterCoverage"), fileTypes[2]));
    QCOMPARE(shownType, fileTypes[2]);
    QCOMPARE(suffix, "tif");
  }

  void cancellingTheExportDialogDeliversNothing() {
    PanelFixture f;
    f.viewModel->run().setCoverageResult(sampleResult());
    QTest::mouseClick(f.button("exportButton"), Qt::LeftButton);
    QCOMPARE(f.requestsFor(PanelFixture::Purpose::exportCoverage).size(), 1);
    QVERIFY(!f.viewModel->messages().statusMessage());
    QVERIFY(!f.viewModel->messages().errorMessage());
  }

  // The dialogs open in the Documents folder when there is one, else in the home
  // folder, never in the working folder (the source clone, under scripts/run); an open
  // dialog's file-name box starts empty, a save dialog's holds the suggested name.
  void theDialogsStartInDocumentsOrHome_data() {
    QTest::addColumn<bool>("documentsExists");
    QTest::addColumn<bool>("saving");
    QTest::newRow("no Documents, choosing a pattern") << false << false;
    QTest::newRow("no Documents, saving a profile") << false << true;
    QTest::newRow("Documents, choosing a pattern") << true << false;
    QTest::newRow("Documents, saving a profile") << true << true;
  }
  void theDialogsStartInDocumentsOrHome() {
    QFETCH(bool, documentsExists);
    QFETCH(bool, saving);
    QTemporaryDir home;
    QTemporaryDir workingFolder;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldWorking = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));  // no user-dirs.dirs
    QDir::setCurrent(workingFolder.path());
    const auto restore = qScopeGuard([&] {
      qputenv("HOME", oldHome);
      oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
      QDir::setCurrent(oldWorking);
    });
    if (documentsExists) {
      QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    }
    const QString expected = QDir(home.path()).filePath(documentsExists ? QStringLiteral("Documents") : QString());
    QString shownFolder;
    QString shownName = QStringLiteral("(not seen)");
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      shownFolder = dialog->directory().canonicalPath();
      if (auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        shownName = nameBox->text();
      }
      dialog->reject();
    });
    QWidget parent;
    const auto choice = chooseFileWithDialog(
        &parent, saving ? FileRequest::toSave(FileRequest::Purpose::saveProfile, QStringLiteral("Save Profile"),
                                              {QStringLiteral("JSON (*.json)")}, QStringLiteral("RepeaterProfile.json"))
                        : FileRequest::toOpen(FileRequest::Purpose::antennaPattern,
                                              QStringLiteral("Choose Antenna Pattern"),
                                              {QStringLiteral("All files (*)")}));
    QCOMPARE(choice, std::nullopt);
    QCOMPARE(shownFolder, QDir(expected).canonicalPath());
    QCOMPARE(shownName, saving ? QStringLiteral("RepeaterProfile.json") : QString());
    QCOMPARE(QDir(fileDialogStartFolder()).canonicalPath(), QDir(expected).canonicalPath());
  }

  // The desktop's save dialog adds the extension of the file type selected in it.
  void theDialogNamesTheFileAfterItsType_data() {
    QTest::addColumn<QStringList>("fileTypes");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("writtenName");
    QTest::newRow("profile") << QStringList{"JSON (*.json)"} << 0 << "area.json";
    QTest::newRow("export as GeoJSON") << QStringList{"GeoJSON (*.geojson)", "KML (*.kml)"} << 0 << "area.geojson";
    QTest::newRow("export as KML") << QStringList{"GeoJSON (*.geojson)", "KML (*.kml)"} << 1 << "area.kml";
    QTest::newRow("export as GeoTIFF") << QStringList{"GeoJSON (*.geojson)", "GeoTIFF (*.tif *.tiff)"} << 1
                                       << "area.tif";
  }
  void theDialogNamesTheFileAfterItsType() {
    QFETCH(QStringList, fileTypes);
    QFETCH(int, selected);
    QFETCH(QString, writtenName);
    QTemporaryDir folder;
    // The user picks the file type and types a bare name, as soon as the dialog shows.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      dialog->selectNameFilter(fileTypes[selected]);
      emit dialog->filterSelected(fileTypes[selected]);
      dialog->selectFile(QDir(folder.path()).filePath(QStringLiteral("area")));
      static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });
    QWidget parent;
    const auto choice = chooseFileWithDialog(
        &parent, FileRequest::toSave(FileRequest::Purpose::exportCoverage, QStringLiteral("Export"), fileTypes,
                                     QStringLiteral("RepeaterCoverage")));
    QVERIFY(choice.has_value());
    QCOMPARE(QFileInfo(choice->filePath).fileName(), writtenName);
    QCOMPARE(choice->nameFilter, fileTypes[selected]);
  }

  void emailButtonOpensTheMailLink() {
    PanelFixture f;
    QTest::mouseClick(f.button("emailButton"), Qt::LeftButton);
    QCOMPARE(f.openedURLs.size(), 1);
    QCOMPARE(f.openedURLs.first().scheme(), "mailto");
    QVERIFY(f.openedURLs.first().toString().contains(contactEmailAddress()));
    QVERIFY(f.clipboard.isEmpty());
    QCOMPARE(f.viewModel->messages().statusMessage(), std::nullopt);
  }

  // No program takes the mailto: link: the summary goes on the clipboard and the
  // status line says where it is, instead of nothing happening.
  void withoutAMailProgramTheSummaryGoesOnTheClipboard() {
    PanelFixture f;
    f.mailProgramSetUp = false;
    f.viewModel->mail().setCallsign(QStringLiteral("K6ABC"));
    QTest::mouseClick(f.button("emailButton"), Qt::LeftButton);
    QCOMPARE(f.openedURLs.size(), 1);
    QCOMPARE(f.clipboard, QStringList{*f.viewModel->mail().summaryText()});
    QVERIFY(f.clipboard.first().startsWith(QStringLiteral("Callsign: K6ABC\nSite: 36.578581, -118.291995\n")));
    const QString notice = QStringLiteral("No mail program is set up; the summary is on the clipboard.");
    QCOMPARE(f.viewModel->messages().statusMessage(), std::optional(notice));
    QVERIFY(f.shows("statusLine"));
    QCOMPARE(f.child<IconLabel>("statusLine")->text(), notice);
    QCOMPARE(f.viewModel->messages().errorMessage(), std::nullopt);
  }

  // Beside the progress while a run goes on: "Cancel" stops it, and the result it
  // replaced comes back.
  void cancelStopsTheRun() {
    PanelFixture f;
    QVERIFY(!f.shows("cancelButton"));
    f.viewModel->run().setCoverageResult(vantorel::CoverageResult{});
    f.terrain->hold();
    QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    QVERIFY(f.shows("cancelButton"));
    QVERIFY(f.button("cancelButton")->isEnabled());
    QCOMPARE(f.button("cancelButton")->text(), "Cancel");
    QTest::mouseClick(f.button("cancelButton"), Qt::LeftButton);
    QVERIFY(!f.viewModel->run().isCalculating());
    QVERIFY(f.viewModel->run().coverageResult().has_value());
    QVERIFY(!f.shows("cancelButton"));
    QVERIFY(f.button("calculateButton")->isEnabled());
    // Said beside Calculate, not down in the Profile section.
    QVERIFY(f.shows("runStatusLine"));
    QCOMPARE(f.child<IconLabel>("runStatusLine")->text(), "Calculation cancelled.");
    QVERIFY(!f.shows("statusLine"));
    f.terrain->release();
    finishBackgroundRuns();
    // A notice of the files takes the profile's line again, and the run's goes.
    f.viewModel->messages().reportSuccess(QStringLiteral("Saved profile to a.json."));
    QVERIFY(f.shows("statusLine"));
    QVERIFY(!f.shows("runStatusLine"));
  }

  // A run started from the keyboard, with the form scrolled to its top on a low
  // screen, brings its progress into view.
  void aRunBringsItsProgressIntoView() {
    PanelFixture f;
    f.panel->resize(360, 520);
    auto* scroller = f.child<QScrollArea>("formScroller");
    QTRY_COMPARE(scroller->verticalScrollBar()->value(), 0);
    QWidget* viewport = scroller->viewport();
    QPushButton* calculate = f.button("calculateButton");
    const auto seen = [viewport](QWidget* widget) {
      return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
    };
    QVERIFY(!seen(calculate));
    f.terrain->hold();
    f.panel->calculateAction()->trigger();
    QTRY_VERIFY(seen(calculate));
    QVERIFY(f.child<QWidget>("progressBar")->isVisible());
    f.terrain->release();
    finishBackgroundRuns();
  }

  // While the tiles download, the bar shows their share received (busy while no
  // size is known), then the calculation's own progress.
  void theBarShowsTheDownloadsThenTheCalculation() {
    PanelFixture f;
    CoverageRun& run = f.viewModel->run();
    auto* bar = f.child<QProgressBar>("progressBar");
    run.setIsCalculating(true);
    const QString line = QStringLiteral("Downloading terrain N44W071 \u2014 12 of 25 MB (2 of 4 tiles)");
    run.setDownloadStatus(line);
    QCOMPARE(bar->maximum(), 0);  // busy
    QCOMPARE(f.child<QLabel>("percentage")->text(), QString());
    run.setDownloadStatus(line, 0.427);
    QCOMPARE(bar->maximum(), 1000);
    QCOMPARE(bar->value(), 427);
    QCOMPARE(f.child<QLabel>("percentage")->text(), "42%");
    QCOMPARE(bar->accessibleName(), "Download progress");
    run.setDownloadStatus(QString());
    run.setProgress(0.1);
    QCOMPARE(bar->value(), 100);
    QCOMPARE(f.child<QLabel>("percentage")->text(), "10%");
    QCOMPARE(bar->accessibleName(), "Calculation progress");
    run.setIsCalculating(false);
  }

  // The downloads of a run show under the progress bar, and what its terrain lacked
  // under the messages once it is done.
  void downloadsAndMissingTilesShowUnderTheProgress() {
    PanelFixture f;
    QVERIFY(!f.shows("downloadLine"));
    f.viewModel->run().setIsCalculating(true);
    QVERIFY(!f.shows("downloadLine"));
    const QString line = QStringLiteral("Downloading terrain N44W071 \u2014 12 of 25 MB (2 of 4 tiles)");
    f.viewModel->run().setDownloadStatus(line);
    QVERIFY(f.shows("downloadLine"));
    QCOMPARE(f.child<QLabel>("downloadLine")->text(), line);
    f.viewModel->run().setDownloadStatus(QString());
    QVERIFY(!f.shows("downloadLine"));
    f.viewModel->run().setIsCalculating(false);

    f.viewModel->run().setMissingTileKeys({"N44W072"});
    QVERIFY(f.shows("missingTerrainNote"));
    QCOMPARE(f.child<QLabel>("missingTerrainNote")->text(),
             "No elevation data exists for N44W072; that area was read as sea level.");
    f.viewModel->run().setMissingTileKeys({"N44W072", "N45W072"});
    QCOMPARE(f.child<QLabel>("missingTerrainNote")->text(),
             "No elevation data exists for N44W072, N45W072; those areas were read as sea level.");
    f.viewModel->run().setMissingTileKeys({});
    QVERIFY(!f.shows("missingTerrainNote"));

    const QStringList notes = {"The cache file /cache/N44W072.hgt was no usable tile (it is empty); it was moved to "
                               "N44W072.hgt.bad-20250101T120000Z and the tile downloaded again.",
                               "41 % of the terrain samples fell in data gaps of N44W072 and were read as 0 m."};
    f.viewModel->run().setTerrainNotes(notes);
    QVERIFY(f.shows("terrainNotes"));
    QCOMPARE(f.child<QLabel>("terrainNotes")->text(), notes.join('\n'));
    f.viewModel->run().setTerrainNotes({});
    QVERIFY(!f.shows("terrainNotes"));
  }

  void calculateRunsAndShowsProgress() {
    PanelFixture f;
    f.terrain->hold();
    QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);
    QVERIFY(f.viewModel->run().isCalculating());
    QVERIFY(!f.button("calculateButton")->isEnabled());
    QCOMPARE(f.child<QLabel>("percentage")->text(), "0%");
    f.terrain->release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel->run().isCalculating(), 30000);
    QVERIFY(f.viewModel->run().coverageResult().has_value());
    QVERIFY(f.button("calculateButton")->isEnabled());
    QVERIFY(!f.shows("missingTerrainNote"));  // the fake terrain misses nothing
  }
};

QTEST_MAIN(ParametersPanelTests)
#include "ParametersPanelTests.moc"
