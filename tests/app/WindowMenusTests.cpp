// The window's menus: their commands and shortcuts, the panel's commands enabled as
// its buttons are, the map's View commands, Help (the README's user's guide) and
// About (version, licence, data credits).
#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>
#include <QTextBlock>
#include <QScrollBar>

#include "app/AboutDialog.h"
#include "app/ContentView.h"
#include "app/UserGuide.h"
#include "app/UserGuideWindow.h"
#include "core/engine/PropagationModelType.h"
#include "tests/app/WindowFixture.h"
#include "ui/widgets/panel/LogoHeaderView.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/SystemIcons.h"

using namespace vantorel;
using vantorel::testing::WindowFixture;

namespace {
CoverageResult smallResult() {
  CoverageResult result;
  result.siteParameters.location = GeoCoordinate(36.578581, -118.291995);
  result.siteParameters.maxAnalysisRangeKm = 10.0;
  result.bands = bands(PropagationModelType::simpleLineOfSight);
  for (int i = 0; i < 36; ++i) {
    BearingSample sample;
    sample.bearingDegrees = i * 10.0;
    sample.bandBoundaries["los.marginal"] = 8000.0;
    sample.bandBoundaries["los.clear"] = 4000.0;
    result.bearingSamples.push_back(sample);
  }
  return result;
}

// Each menu's title and its commands with their shortcuts, as the user sees them.
QStringList menuListing(QMenuBar* bar) {
  QStringList lines;
  for (QAction* menuAction : bar->actions()) {
    QMenu* menu = menuAction->menu();
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) {
        continue;
      }
      QStringList keys;
      for (const QKeySequence& key : action->shortcuts()) {
        keys << key.toString(QKeySequence::PortableText);
      }
      lines << QStringLiteral("%1 > %2 [%3]")
                   .arg(QString(menu->title()).remove('&'), QString(action->text()).remove('&'), keys.join(", "));
    }
  }
  return lines;
}

// The user's guide as the README has it now, between its markers.
QString readmeGuide() {
  QFile readme(QStringLiteral(VANTOREL_SOURCE_DIR "/README.md"));
  if (!readme.open(QIODevice::ReadOnly)) {
    qFatal("cannot read README.md");
  }
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype begin = text.indexOf(QStringLiteral("\n"), text.indexOf(QStringLiteral("<!-- user's guide: "))) + 1;
  const qsizetype end = text.indexOf(QStringLiteral("<!-- end of the user's guide -->"));
  return text.mid(begin, end - begin).trimmed();
}
}  // namespace

class WindowMenusTests : public QObject {
  Q_OBJECT

 private slots:
  void menusListTheirCommandsAndShortcuts() {
    WindowFixture f;
    QCOMPARE(menuListing(f.window->menuBar()),
             (QStringList{
                 "File > Load Profile… [Ctrl+O]",
                 "File > Save Profile… [Ctrl+S]",
                 "File > Export Coverage… [Ctrl+E]",
                 "File > Load Reports… [Ctrl+R]",
                 "File > Quit [Ctrl+Q]",
                 "Coverage > Calculate [Ctrl+Return, Ctrl+Enter]",
                 "Coverage > Cancel [Esc]",
                 "View > Zoom In [Ctrl++, Ctrl+=]",
                 "View > Zoom Out [Ctrl+-]",
                 "View > Fit Coverage [Ctrl+0]",
                 "View > Sites []",
                 "Help > Vantorel Help [F1]",
                 "Help > About Vantorel []",
                 "Help > About Qt []",
             }));
  }

  // Each shortcut does what the panel's button does; the keys go to the window as
  // a user's would, with the focus on the map.
  void shortcutsDoWhatTheirButtonsDo() {
    WindowFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->map()->setFocus();
    QWidget* map = f.window->map();

    QTest::keyClick(map, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.requestsFor(WindowFixture::Purpose::loadProfile), 1);
    QTest::keyClick(map, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.requestsFor(WindowFixture::Purpose::saveProfile), 1);

    // Escape cancels a run (and nothing while none goes).
    f.terrain->hold();
    QTest::keyClick(map, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(f.viewModel().run().isCalculating());
    QTest::keyClick(map, Qt::Key_Escape);
    QVERIFY(!f.viewModel().run().isCalculating());
    QCOMPARE(f.viewModel().messages().statusMessage(), std::optional(QStringLiteral("Calculation cancelled.")));
    f.terrain->release();
    testing::finishBackgroundRuns();

    f.terrain->hold();
    QTest::keyClick(map, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(f.viewModel().run().isCalculating());
    f.terrain->release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel().run().isCalculating(), 30000);
    QVERIFY(f.viewModel().run().coverageResult().has_value());

    QTest::keyClick(map, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(f.requestsFor(WindowFixture::Purpose::exportCoverage), 1);

    QTest::keyClick(map, Qt::Key_F1);
    QVERIFY(f.window->userGuideWindow() != nullptr);
    QVERIFY(f.window->userGuideWindow()->isVisible());

    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window->map(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!f.window->isVisible());
  }

  // A shortcut leaves the focus in the field being edited: what was typed counts.
  void calculatingByShortcutTakesTheNumberBeingTyped() {
    WindowFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto* power = f.window->panel()->findChild<NumericField*>(QStringLiteral("transmitPowerField"));
    power->setFocus();
    power->selectAll();
    QTest::keyClicks(power, QStringLiteral("75"));
    QTest::keyClick(power, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(f.viewModel().run().coverageResult().has_value(), 30000);
    QCOMPARE(f.viewModel().run().coverageResult()->siteParameters.transmitPowerWatts, 75.0);
    QVERIFY(power->hasFocus());
  }

  void commandsAreEnabledAsTheirButtonsAre() {
    WindowFixture f;
    const WindowMenus::Actions& actions = f.window->actions();
    auto* panel = f.window->panel();
    const auto button = [panel](const char* name) { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); };
    QVERIFY(actions.calculate->isEnabled());
    QVERIFY(actions.saveProfile->isEnabled());
    QVERIFY(actions.loadProfile->isEnabled());
    QVERIFY(!actions.exportCoverage->isEnabled());
    QVERIFY(!actions.fitCoverage->isEnabled());
    QVERIFY(!actions.cancel->isEnabled());  // no run to cancel
    QVERIFY(actions.quit->isEnabled() && actions.zoomIn->isEnabled() && actions.zoomOut->isEnabled());

    f.viewModel().inputs().setLatitudeText(QStringLiteral("not a latitude"));
    QCOMPARE(actions.calculate->isEnabled(), button("calculateButton")->isEnabled());
    QVERIFY(!actions.calculate->isEnabled());
    QVERIFY(!actions.saveProfile->isEnabled());
    f.viewModel().inputs().setLatitudeText(QStringLiteral("36.578581"));
    QVERIFY(actions.calculate->isEnabled());

    f.terrain->hold();
    f.viewModel().run().runCoverageCalculation();
    QVERIFY(!actions.calculate->isEnabled());
    QVERIFY(actions.cancel->isEnabled());
    f.terrain->release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel().run().isCalculating(), 30000);
    QVERIFY(actions.exportCoverage->isEnabled());
    QTRY_VERIFY(actions.fitCoverage->isEnabled());
  }

  void viewCommandsMoveTheMap() {
    WindowFixture f;
    CoverageMapView* map = f.window->map();
    f.viewModel().run().setCoverageResult(smallResult());
    QTRY_VERIFY(f.window->actions().fitCoverage->isEnabled());
    const MapRegion framed = map->cameraRegion();
    QCOMPARE(framed, CoverageMapModel::regionFramingResult(smallResult()));

    f.window->actions().zoomIn->trigger();
    QCOMPARE(map->cameraRegion().latitudeDeltaDegrees / framed.latitudeDeltaDegrees, 1 / 1.5);
    f.window->actions().zoomOut->trigger();
    f.window->actions().zoomOut->trigger();
    QCOMPARE(map->cameraRegion().latitudeDeltaDegrees / framed.latitudeDeltaDegrees, 1.5);

    map->model().camera().setRegion(MapRegion{{10.0, 10.0}, 1.0, 1.0});
    f.window->actions().fitCoverage->trigger();
    QCOMPARE(map->cameraRegion(), framed);
  }

  void aboutNamesTheVersionLicenceAndDataCredits() {
    WindowFixture f;
    f.window->actions().about->trigger();
    AboutDialog* about = f.window->aboutDialog();
    QVERIFY(about != nullptr);
    QVERIFY(about->isVisible());
    QCOMPARE(about->windowTitle(), "About Vantorel");
    // The logo the panel shows, not another picture.
    auto* logo = about->findChild<LogoHeaderView*>();
    QVERIFY(logo != nullptr);
    const QImage aboutLogo = about->findChild<QLabel*>(QStringLiteral("logo"))->pixmap().toImage();
    const QImage panelLogo = SystemIcons::logo(64, aboutLogo.devicePixelRatio(), logo->palette());
    // The same drawing (its lettering's edges may shade a few steps apart from one
    // rendering to the next).
    QCOMPARE(aboutLogo.size(), panelLogo.size());
    const QImage a = aboutLogo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = panelLogo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largestStep = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y);
        const QRgb q = b.pixel(x, y);
        largestStep = std::max({largestStep, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      }
    }
    QVERIFY2(largestStep <= 8, qPrintable(QString::number(largestStep)));
    const QString html = about->html();
    for (const QString& part : {QStringLiteral("Vantorel 0.1.0"), QStringLiteral("<b>Licence:</b> © Quillmere. All rights reserved."),
                                QStringLiteral("SRTM elevation data (NASA/USGS, public domain)"),
                                AboutDialog::landCoverCredit().toHtmlEscaped(),
                                QStringLiteral("ESA WorldCover project"),
                                QStringLiteral("<a href=\"https://www.openstreetmap.org/copyright\">© OpenStreetMap contributors</a>")}) {
      QVERIFY2(html.contains(part), qPrintable(part));
    }
    // The link opens through the window's own link handler.
    auto* text = about->findChild<QLabel*>(QStringLiteral("aboutText"));
    emit text->linkActivated(QStringLiteral("https://www.openstreetmap.org/copyright"));
    QCOMPARE(f.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"))});
  }

  // Help shows the README's guide as built, and that is the README's guide now.
  void helpShowsTheReadmesUsersGuide() {
    QCOMPARE(userGuideMarkdown(), readmeGuide());
    WindowFixture f;
    f.window->actions().help->trigger();
    UserGuideWindow* help = f.window->userGuideWindow();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->windowTitle(), "Vantorel Help");
    const QString shown = help->page()->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("Vantorel predicts where a repeater can be heard")));
    QVERIFY(shown.contains(QStringLiteral("Menus and keyboard")));
    QVERIFY(!shown.contains(QStringLiteral("Exit status: 0 done")));  // the tool's reference is not the guide
    // Asked again, the same window comes forward.
    f.window->actions().help->trigger();
    QCOMPARE(f.window->userGuideWindow(), help);
  }

  // The guide's contents list its sections; choosing one, or a link to it in the
  // text, shows it; a link elsewhere opens through the window's link handler.
  void helpHasContentsAndLinks() {
    WindowFixture f;
    f.window->actions().help->trigger();
    UserGuideWindow* help = f.window->userGuideWindow();
    QTreeWidget* contents = help->contents();
    QCOMPARE(contents->accessibleName(), "Contents");
    QStringList headings;
    for (QTreeWidgetItemIterator it(contents); *it; ++it) {
      headings << (*it)->text(0);
    }
    for (const char* heading : {"What it does", "Menus and keyboard", "Where data is kept", "Working offline",
                                "Directional antennas"}) {
      QVERIFY2(headings.contains(QString::fromUtf8(heading)), heading);
    }
    QCOMPARE(UserGuideWindow::anchorOf(QStringLiteral("What the three models can and cannot tell you")),
             "what-the-three-models-can-and-cannot-tell-you");

    QScrollBar* scroll = help->page()->verticalScrollBar();
    const auto headingShown = [help](const QString& heading) {
      const QTextCursor at = help->page()->textCursor();
      const QRect seen = help->page()->cursorRect(at);
      return at.block().text() == heading && help->page()->viewport()->rect().contains(seen);
    };
    QCOMPARE(scroll->value(), 0);
    const QList<QTreeWidgetItem*> offline = contents->findItems(QStringLiteral("Working offline"),
                                                                Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(offline.size(), 1);
    contents->setCurrentItem(offline.first());
    QVERIFY(scroll->value() > 0);
    QVERIFY(headingShown(QStringLiteral("Working offline")));

    contents->setCurrentItem(contents->topLevelItem(0));
    QCOMPARE(scroll->value(), 0);
    emit help->page()->anchorClicked(QUrl(QStringLiteral("#working-offline")));
    QVERIFY(headingShown(QStringLiteral("Working offline")));
    QVERIFY(!help->showSection(QStringLiteral("no-such-section")));
    emit help->page()->anchorClicked(QUrl(QStringLiteral("https://www.openstreetmap.org/copyright")));
    QCOMPARE(f.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"))});
  }
};

QTEST_MAIN(WindowMenusTests)
#include "WindowMenusTests.moc"
