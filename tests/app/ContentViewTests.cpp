// The whole window: size limits, the split, the wiring of view model, panel and map,
// and one run end to end against a local elevation server (one synthetic gzip tile,
// its neighbour missing), with the rendered window written to PNG files.
#include <atomic>
#include <cmath>
#include <thread>
#include <future>
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QDockWidget>
#include <QListWidget>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QSettings>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>

#include "app/ContentView.h"
#include "app/DesktopParts.h"
#include "app/UserGuideWindow.h"
#include "app/WindowPlacement.h"
#include "core/elevation/ElevationSource.h"
#include "core/elevation/SRTMElevationProvider.h"
#include "core/geodesy/GeoMath.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpModule.h"
#include "platform/qt/MainThreadJobs.h"
#include "platform/qt/QtPositioningLocationManager.h"
#include "tests/app/WindowFixture.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageExportDocument.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/ProfileSummaryFormatter.h"
#include "ui/widgets/ColorLegendView.h"
#include "ui/widgets/SitesListView.h"
#include "ui/widgets/profile/PathProfileView.h"
#include "ui/widgets/profile/PathProfileWindow.h"

using namespace vantorel;
using vantorel::testing::FakeElevationSource;
using vantorel::testing::FakeLocationManager;
using vantorel::testing::LocalHttpServer;
using vantorel::testing::ScriptedResponse;
using vantorel::testing::TemporaryDirectory;

namespace {
using vantorel::testing::emptyElevationFolder;

// A window whose terrain comes from `terrain` and whose base map is switched off
// (no test reaches the internet); dialogs and mail are answered by nobody. An empty
// relief folder leaves the map the terrain source's own.
std::unique_ptr<ContentView> makeWindow(ElevationSource terrain, QString reliefFolder) {
  ContentView::Settings settings;
  settings.viewModel = std::make_unique<CoverageViewModel>(std::move(terrain), std::make_unique<FakeLocationManager>());
  settings.map.baseTiles.urlTemplate.clear();
  settings.map.baseTiles.cacheDirectory.clear();
  settings.map.elevationCacheDirectory = std::move(reliefFolder);
  settings.panel.openURL = [](const QUrl&) { return true; };
  settings.panel.chooseFile = [](QWidget*, const FileRequest&) { return std::optional<FileChoice>(); };
  auto window = std::make_unique<ContentView>(std::move(settings));
  window->show();
  return window;
}

std::unique_ptr<ContentView> makeWindow(std::shared_ptr<ElevationProviding> provider) {
  return makeWindow(plainElevationSource(std::move(provider)), emptyElevationFolder());
}

// Hills around the default site: ridges running north-east, 400 to 3000 m, so the
// wedges reach far on some bearings and are cut short on others.
std::vector<std::uint8_t> hillyTile(int side) {
  return testing::makeHgtBytes(side, [side](int row, int column) {
    const double y = static_cast<double>(row) / (side - 1);
    const double x = static_cast<double>(column) / (side - 1);
    const double ridges = std::sin((x + y) * 18.0) * std::cos((x - y) * 7.0);
    const double peak = std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.42) * (y - 0.42)) * 90.0);
    return static_cast<std::int16_t>(1200.0 + 700.0 * ridges + 1800.0 * peak);
  });
}

QColor over(QColor below, const ColorRGBA& c) {
  return QColor::fromRgbF(static_cast<float>(c.r * c.a + below.redF() * (1 - c.a)),
                          static_cast<float>(c.g * c.a + below.greenF() * (1 - c.a)),
                          static_cast<float>(c.b * c.a + below.blueF() * (1 - c.a)));
}

QString outputPath(const QString& name) { return QDir::current().filePath(name); }

// About 3 MB that gzip cannot shrink: a tile that takes many pieces to arrive.
std::string largeGzipTile() {
  std::uint32_t state = 2024;
  return testing::asString(testing::gzipCompress(testing::makeHgtBytes(1201, [&state](int, int) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int16_t>(state >> 16);
  })));
}
}  // namespace

class ContentViewTests : public QObject {
  Q_OBJECT

 private slots:
  // The composition root builds the real parts and hands them in: SRTM tiles from the
  // build's tile server, cached in the per-user folder the map shades, and Qt
  // Positioning.
  void theDesktopPartsAreTheRealOnes() {
    // The tile provider makes its cache folder at construction: point it away from
    // the user's real cache.
    QTemporaryDir cacheHome;
    QVERIFY(cacheHome.isValid());
    const QByteArray savedCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    const std::unique_ptr<CoverageViewModel> viewModel = DesktopParts::viewModel();
    if (savedCacheHome.isNull()) {
      qunsetenv("XDG_CACHE_HOME");
    } else {
      qputenv("XDG_CACHE_HOME", savedCacheHome);
    }
    const QString folder = QDir(cacheHome.path()).filePath(QStringLiteral("Vantorel/ElevationCache"));
    QCOMPARE(viewModel->heightFileDirectory(), folder);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(viewModel->run().missingTileKeys(), QStringList());
    const auto* provider = dynamic_cast<const SRTMElevationProvider*>(viewModel->elevationProvider().get());
    QVERIFY(provider != nullptr);
    QCOMPARE(provider->remoteURL(SRTMCell(36, -118)),
             SRTMElevationProvider::defaultTileServerURL() + "N36/N36W118.hgt.gz");
    QVERIFY(dynamic_cast<QtPositioningLocationManager*>(&viewModel->locationService()->manager()) != nullptr);
    QCOMPARE(viewModel->locationService()->state(), DeviceLocationService::State::idle());
  }

  void windowLimitsAndSplit() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->windowTitle(), "Vantorel");
    QCOMPARE(window->minimumSize(), QSize(980, 640));
    window->resize(500, 300);
    QCOMPARE(window->size(), QSize(980, 640));
    window->resize(1280, 800);
    QCOMPARE(window->splitter()->count(), 2);
    QCOMPARE(window->splitter()->widget(0), window->panel());
    QCOMPARE(window->splitter()->widget(1), window->map());
    QTRY_COMPARE(window->splitter()->sizes().first(), 360);
    QCOMPARE(window->panel()->viewModel(), window->viewModel());
  }

  // The map's direction toggle shows the run in another direction at once: no new
  // run, the inputs the same, the map and the legend in the direction picked.
  void theDirectionToggleShowsTheRunInAnotherDirection() {
    testing::WindowFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.viewModel().run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(f.viewModel().run().coverageResult().has_value(), 60000);
    CoverageMapView* map = f.window->map();
    QTRY_VERIFY(map->model().coverageResult().has_value());
    QCOMPARE(map->model().coverageResult()->direction, LinkDirection::talkOut);
    QTest::mouseClick(map->directionButton(LinkDirection::talkIn), Qt::LeftButton);
    QCOMPARE(f.viewModel().inputs().linkDirection(), LinkDirection::talkIn);
    QVERIFY(!f.viewModel().run().isCalculating());
    QVERIFY(!f.viewModel().run().resultIsOutdated());
    QTRY_COMPARE(map->model().coverageResult()->direction, LinkDirection::talkIn);
    QVERIFY(map->directionButton(LinkDirection::talkIn)->isChecked());
    QVERIFY(map->legendView()->caption().startsWith("Talk-in"));
  }

  // Export offers the format of the layer the map shows.
  void theExportFollowsTheMapsLayer() {
    testing::WindowFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.viewModel().run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(f.viewModel().run().coverageResult().has_value(), 60000);
    QAbstractButton* signal = f.window->map()->layerButton(CoverageLayer::signal);
    QTRY_VERIFY(signal->isEnabled());
    QTest::mouseClick(signal, Qt::LeftButton);
    f.window->panel()->exportCoverageAction()->trigger();
    QTest::mouseClick(f.window->map()->layerButton(CoverageLayer::bands), Qt::LeftButton);
    f.window->panel()->exportCoverageAction()->trigger();
    QCOMPARE(f.requestsFor(FileRequest::Purpose::exportCoverage), 2);
    QCOMPARE(f.fileRequests[0].selectedNameFilter, CoverageExportDocument::nameFilter(CoverageFormat::geotiff));
    QCOMPARE(f.fileRequests[1].selectedNameFilter, CoverageExportDocument::nameFilter(CoverageFormat::geojson));
  }

  void windowPlacementFitsTheScreen_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<QRect>("first");
    QTest::newRow("room for all") << QSize(1280, 800) << QRect(0, 0, 1920, 1160) << QSize(1280, 800)
                                  << QRect(320, 180, 1280, 800);
    // 1600 × 1000 at 2×, a panel of 28 logical pixels at the top.
    QTest::newRow("small 2x") << QSize(1280, 800) << QRect(0, 28, 800, 472) << QSize(720, 424)
                              << QRect(40, 52, 720, 424);
    QTest::newRow("one side short") << QSize(980, 640) << QRect(0, 0, 1024, 600) << QSize(921, 540)
                                    << QRect(51, 30, 921, 540);
    QTest::newRow("second screen") << QSize(400, 300) << QRect(1920, 0, 1280, 1024) << QSize(400, 300)
                                   << QRect(2360, 362, 400, 300);
  }
  void windowPlacementFitsTheScreen() {
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QSize, fitted);
    QFETCH(QRect, first);
    QCOMPARE(WindowPlacement::fitted(wanted, available), fitted);
    QCOMPARE(WindowPlacement::firstGeometry(wanted, available), first);
    QVERIFY(available.contains(first));
  }

  void aRememberedPlaceIsKeptOnTheScreen_data() {
    QTest::addColumn<QRect>("remembered");
    QTest::addColumn<QRect>("kept");
    QTest::newRow("inside") << QRect(100, 50, 900, 700) << QRect(100, 50, 900, 700);
    QTest::newRow("past the right edge") << QRect(900, 50, 900, 700) << QRect(380, 50, 900, 700);
    QTest::newRow("on a screen gone") << QRect(3000, -800, 900, 700) << QRect(380, 0, 900, 700);
    QTest::newRow("larger than the screen") << QRect(0, 0, 2560, 1600) << QRect(0, 0, 1152, 921);
  }
  void aRememberedPlaceIsKeptOnTheScreen() {
    QFETCH(QRect, remembered);
    QFETCH(QRect, kept);
    QCOMPARE(WindowPlacement::keptInside(remembered, QRect(0, 0, 1280, 1024)), kept);
  }

  // Run also on a 1600 × 1000 screen at 2× scaling (800 × 500 logical pixels): the
  // window, its limits and a place remembered on a larger screen fit the screen, and
  // the panel scrolls instead.
  void aWindowFitsItsScreen() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                            .arg(window->width())
                            .arg(window->height())
                            .arg(available.width())
                            .arg(available.height())));
    const QSize usual(ContentView::minimumWidthPixels, ContentView::minimumHeightPixels);
    QCOMPARE(window->minimumSize(), WindowPlacement::fitted(usual, available));
    QVERIFY(window->minimumWidth() <= available.width() && window->minimumHeight() <= available.height());
    // As it opens, the panel's form fits its width: the Sites list beside it takes
    // no room the panel needs (on a small screen it waits behind View > Sites).
    auto* scroller = window->panel()->findChild<QScrollArea*>(QStringLiteral("formScroller"));
    QApplication::processEvents();
    QVERIFY2(scroller->horizontalScrollBar()->maximum() == 0,
             qPrintable(QStringLiteral("the form scrolls %1 px sideways in a %2 px wide window")
                            .arg(scroller->horizontalScrollBar()->maximum())
                            .arg(window->width())));
    // The Help window opens inside the screen too.
    window->actions().help->trigger();
    QWidget* help = window->userGuideWindow();
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY2(available.contains(help->frameGeometry()),
             qPrintable(QStringLiteral("Help %1 x %2").arg(help->width()).arg(help->height())));
    help->close();
    if (!window->sitesDock()->isVisible()) {
      // Hidden for room, the list comes as soon as there are sites to list.
      window->viewModel()->network().addCurrentSite();
      QVERIFY(window->sitesDock()->isVisible());
    }
    window->resize(window->minimumSize());
    QApplication::processEvents();
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0 ||
            window->panel()->height() >= scroller->widget()->sizeHint().height());

    // A place remembered on a screen larger than this one.
    QTemporaryDir folder;
    auto remembered =
        std::make_shared<QSettings>(QDir(folder.path()).filePath(QStringLiteral("state.ini")), QSettings::IniFormat);
    {
      ContentView::Settings settings;
      settings.viewModel = testing::makeViewModel();
      settings.map.baseTiles.urlTemplate.clear();
      settings.map.baseTiles.cacheDirectory.clear();
      settings.rememberedState = remembered;
      ContentView large(std::move(settings));
      large.setMinimumSize(0, 0);
      large.setGeometry(QRect(available.topLeft() + QPoint(40, 40), QSize(2560, 1600)));
      large.show();
      QVERIFY(QTest::qWaitForWindowExposed(&large));
      large.close();
    }
    ContentView::Settings settings;
    settings.viewModel = testing::makeViewModel();
    settings.map.baseTiles.urlTemplate.clear();
    settings.map.baseTiles.cacheDirectory.clear();
    settings.rememberedState = remembered;
    ContentView again(std::move(settings));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY2(available.contains(again.frameGeometry()), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                                  .arg(again.width())
                                                                  .arg(again.height())
                                                                  .arg(again.x())
                                                                  .arg(again.y())));
  }

  // Closed and opened again, a window comes back at the size and place it had.
  void theWindowOpensWhereItWasClosed() {
    QTemporaryDir folder;
    auto remembered =
        std::make_shared<QSettings>(QDir(folder.path()).filePath(QStringLiteral("state.ini")), QSettings::IniFormat);
    const auto open = [&remembered] {
      ContentView::Settings settings;
      settings.viewModel = testing::makeViewModel();
      settings.map.baseTiles.urlTemplate.clear();
      settings.map.baseTiles.cacheDirectory.clear();
      settings.map.elevationCacheDirectory = emptyElevationFolder();
      settings.rememberedState = remembered;
      return std::make_unique<ContentView>(std::move(settings));
    };
    auto first = open();
    const QRect firstPlace = first->geometry();
    QVERIFY(first->screen()->availableGeometry().contains(firstPlace));
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    const QRect moved(firstPlace.topLeft() + QPoint(30, 20), QSize(1100, 700));
    first->setGeometry(moved);
    QTRY_COMPARE(first->geometry(), moved);
    first->close();
    first.reset();
    QVERIFY(remembered->contains(QStringLiteral("window/geometry")));

    auto second = open();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QCOMPARE(second->size(), moved.size());
    QCOMPARE(second->geometry().topLeft(), moved.topLeft());
  }

  void sidebarStaysBetween320And420_data() {
    QTest::addColumn<int>("dragTo");
    QTest::addColumn<int>("width");
    QTest::newRow("too narrow") << 150 << 320;
    QTest::newRow("within") << 390 << 390;
    QTest::newRow("too wide") << 700 << 420;
  }
  void sidebarStaysBetween320And420() {
    QFETCH(int, dragTo);
    QFETCH(int, width);
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Drag the divider with the mouse, as the user would.
    QSplitterHandle* handle = window->splitter()->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    const QPoint target = handle->mapFromGlobal(window->splitter()->mapToGlobal(QPoint(dragTo, handle->height() / 2)));
    QMouseEvent move(QEvent::MouseMove, QPointF(target), handle->mapToGlobal(QPointF(target)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    // The grip sits a few pixels into the handle; the limits are exact.
    if (width == 320 || width == 420) {
      QTRY_COMPARE(window->splitter()->sizes().first(), width);
    } else {
      QTRY_VERIFY(std::abs(window->splitter()->sizes().first() - width) <= handle->width());
    }
  }

  // The sites list beside the panel, from adding sites to the network on the map:
  // the list follows the view model, a selected site's values are the panel's, the
  // map marks every site, offers the network's layers once it is calculated and names
  // the sites in the legend, and the network's files are exported through a dialog.
  void aNetworkIsBuiltInTheSitesListAndShownOnTheMap() {
    testing::WindowFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    SitesListView* sites = f.window->sitesList();
    QVERIFY(sites->isVisible());
    QCOMPARE(f.window->dockWidgetArea(f.window->sitesDock()), Qt::LeftDockWidgetArea);
    CoverageViewModel& vm = f.viewModel();
    vm.inputs().setMaxAnalysisRangeKm(5.0);
    vm.inputs().setTransmitPowerWatts(0.05);

    QVERIFY(!sites->calculateButton()->isEnabled());
    QTest::mouseClick(sites->addButton(), Qt::LeftButton);
    vm.inputs().setLongitudeText(QStringLiteral("-118.240000"));
    QTest::mouseClick(sites->addButton(), Qt::LeftButton);
    QCOMPARE(sites->list()->count(), 2);
    QCOMPARE(sites->list()->item(1)->text(), QStringLiteral("Site 2"));
    QTRY_COMPARE(f.window->map()->model().networkSites().size(), std::size_t{2});

    // Renamed in place; a name another site has is refused and the row keeps its own.
    sites->list()->item(0)->setText(QStringLiteral("Mount Alpha"));
    QCOMPARE(vm.network().sites()[0].name, std::string("Mount Alpha"));
    sites->list()->item(1)->setText(QStringLiteral("Mount Alpha"));
    QCOMPARE(sites->list()->item(1)->text(), QStringLiteral("Site 2"));
    QVERIFY(vm.messages().errorMessage().has_value());

    // Selecting a row puts its site in the panel.
    sites->list()->setCurrentRow(0);
    QCOMPARE(vm.network().selectedIndex(), std::optional<std::size_t>(0));
    QCOMPARE(vm.inputs().longitudeText(), QStringLiteral("-118.291995"));
    QVERIFY(sites->removeButton()->isEnabled());

    QTest::mouseClick(sites->calculateButton(), Qt::LeftButton);
    QCOMPARE(sites->calculateButton()->text(), QStringLiteral("Cancel"));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.network().isCalculating(), 30000);
    QVERIFY2(vm.network().result(), qPrintable(vm.messages().errorMessage().value_or(QString())));
    QCOMPARE(sites->calculateButton()->text(), QStringLiteral("Calculate Network"));

    // The map offers the network's layers and shows its best server, naming the sites.
    CoverageMapView* map = f.window->map();
    QTRY_VERIFY(map->model().networkResult() != nullptr);
    QVERIFY(map->networkLayerButton(NetworkLayer::bestServer)->isVisible());
    QVERIFY(map->networkLayerButton(NetworkLayer::bestServer)->isChecked());
    // Each segment shows its whole name, checked (8 px of padding a side) or not.
    for (const NetworkLayer layer : allCases<NetworkLayer>()) {
      QAbstractButton* segment = map->networkLayerButton(layer);
      QVERIFY2(segment->width() >= segment->fontMetrics().horizontalAdvance(segment->text()) + 16,
               qPrintable(QStringLiteral("\"%1\" is cut to %2 px").arg(segment->text()).arg(segment->width())));
    }
    QTRY_VERIFY(map->legendView()->isVisible());
    QCOMPARE(map->legendView()->title(), QStringLiteral("Best server"));
    QCOMPARE(map->legendView()->rows().front().label, QStringLiteral("1. Mount Alpha"));
    QTRY_VERIFY(map->model().networkMap() != nullptr);
    QApplication::processEvents();
    QVERIFY(f.window->grab().toImage().save(outputPath(QStringLiteral("vantorel-window-network.png"))));
    // A shared input changed marks the network's map as of the inputs before.
    QVERIFY(map->findChild<QLabel*>(QStringLiteral("outdatedNote"))->isHidden());
    vm.inputs().setMaxAnalysisRangeKm(4.0);
    QTRY_VERIFY(!map->findChild<QLabel*>(QStringLiteral("outdatedNote"))->isHidden());
    QCOMPARE(sites->findChild<QLabel*>(QStringLiteral("networkStatus"))->text(),
             QStringLiteral("Inputs changed \u2014 Calculate Network again"));
    vm.inputs().setMaxAnalysisRangeKm(5.0);
    QTRY_VERIFY(map->findChild<QLabel*>(QStringLiteral("outdatedNote"))->isHidden());
    map->networkLayerButton(NetworkLayer::overlap)->click();
    QCOMPARE(map->model().networkLayer(), std::optional<NetworkLayer>(NetworkLayer::overlap));
    QCOMPARE(map->legendView()->title(), QStringLiteral("Overlap"));

    QTemporaryDir folder;
    f.fileAnswers[testing::WindowFixture::Purpose::exportNetwork] =
        FileChoice{folder.filePath(QStringLiteral("net")), NetworkExportDocument::nameFilter(NetworkFormat::geotiff)};
    QTest::mouseClick(sites->exportButton(), Qt::LeftButton);
    QTRY_VERIFY(QFileInfo(folder.filePath(QStringLiteral("net.tif"))).size() > 0);
    QTRY_COMPARE(*vm.messages().statusMessage(), QStringLiteral("Exported network to net.tif."));

    // View > Sites hides the list and brings it back.
    f.window->actions().sites->trigger();
    QVERIFY(!f.window->sitesDock()->isVisible());
    f.window->actions().sites->trigger();
    QVERIFY(f.window->sitesDock()->isVisible());

    // Calculate Coverage shows its own result, not the network's layers over it.
    QVERIFY(map->model().showsNetwork());
    vm.run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!vm.run().isCalculating(), 30000);
    QTRY_VERIFY(map->model().coverageResult().has_value());
    QVERIFY(!map->model().showsNetwork());
    QVERIFY(map->layerButton(CoverageLayer::bands)->isChecked());
    QVERIFY(map->networkLayerButton(NetworkLayer::bestServer)->isVisible());
  }

  // Tabbing through the Sites list selects no site: a selected site's values would
  // replace the panel's own, typed but not yet added. The arrow keys select.
  void tabbingThroughTheSitesListKeepsThePanelsSite() {
    testing::WindowFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    CoverageViewModel& vm = f.viewModel();
    SitesListView* sites = f.window->sitesList();
    QTest::mouseClick(sites->addButton(), Qt::LeftButton);
    vm.inputs().setLongitudeText(QStringLiteral("-118.240000"));
    QTest::mouseClick(sites->addButton(), Qt::LeftButton);
    vm.inputs().setLongitudeText(QStringLiteral("-118.100000"));  // the next site, not added yet

    sites->list()->setFocus(Qt::TabFocusReason);
    QVERIFY(sites->list()->hasFocus());
    QCOMPARE(vm.network().selectedIndex(), std::nullopt);
    QCOMPARE(vm.inputs().longitudeText(), QStringLiteral("-118.100000"));
    QTest::keyClick(sites->list(), Qt::Key_Tab);
    QCOMPARE(vm.network().selectedIndex(), std::nullopt);
    QCOMPARE(vm.inputs().longitudeText(), QStringLiteral("-118.100000"));

    sites->list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sites->list(), Qt::Key_Down);
    QVERIFY(vm.network().selectedIndex().has_value());
    QCOMPARE(vm.inputs().longitudeText(),
             vm.network().selectedIndex() == std::optional<std::size_t>(0) ? QStringLiteral("-118.291995")
                                                                            : QStringLiteral("-118.240000"));
  }

  void mapFollowsTheViewModel() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    CoverageViewModel* vm = window->viewModel();
    QCOMPARE(window->map()->model().siteLabel(), "Repeater");
    QCOMPARE(*window->map()->model().siteLocation(), GeoCoordinate(36.578581, -118.291995));
    vm->mail().setCallsign(QStringLiteral("K6ABC"));
    vm->inputs().setLatitudeText(QStringLiteral("abc"));
    QTRY_VERIFY(!window->map()->model().siteLocation().has_value());
    QCOMPARE(window->map()->model().siteLabel(), "Repeater");
    vm->inputs().setLatitudeText(QStringLiteral("37.5"));
    QTRY_VERIFY(window->map()->model().siteLocation().has_value());
    QCOMPARE(window->map()->model().siteLocation()->latitude, 37.5);
    // A new site without a result recentres the camera with a 0.3° span.
    QCOMPARE(window->map()->cameraRegion(), (MapRegion{{37.5, -118.291995}, 0.3, 0.3}));
  }

  void ctrlClickOnTheMapOpensThePathProfileWindow() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->pathProfileWindow(), nullptr);
    CoverageMapView* map = window->map();
    const QPoint point(map->width() * 3 / 4, map->height() / 3);
    const GeoCoordinate clicked = map->projection().pixelToCoordinate(QPointF(point));
    QTest::mouseClick(map, Qt::LeftButton, Qt::ControlModifier, point);

    PathProfileWindow* profileWindow = window->pathProfileWindow();
    QVERIFY(profileWindow != nullptr);
    QVERIFY(profileWindow->isVisible());
    QCOMPARE(profileWindow->viewModel().destination(), std::optional(clicked));
    testing::finishBackgroundRuns();
    QVERIFY(profileWindow->chart()->profile().has_value());
    QCOMPARE(profileWindow->chart()->profile()->siteParameters, *window->viewModel()->inputs().currentParameters());

    // A second point updates the same window.
    const GeoCoordinate second = map->projection().pixelToCoordinate(QPointF(point / 2));
    emit map->pathProfileRequested(second);
    QCOMPARE(window->pathProfileWindow(), profileWindow);
    QCOMPARE(profileWindow->viewModel().destination(), std::optional(second));
    testing::finishBackgroundRuns();
    // The map marks the path while the profile window shows it.
    QCOMPARE(map->profilePath(), std::optional(second));
    profileWindow->close();
    QCOMPARE(map->profilePath(), std::nullopt);
  }

  void everyFinishedRunReframesTheMap() {
    // Flat fake terrain: runs end almost at once, so the cleared result and the new
    // one follow each other closely.
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    CoverageViewModel* vm = window->viewModel();
    auto* calculate = window->panel()->findChild<QPushButton*>(QStringLiteral("calculateButton"));
    for (int run = 0; run < 3; ++run) {
      window->map()->model().camera().setRegion(MapRegion{{10.0, 10.0}, 1.0, 1.0});  // the user looked elsewhere
      QTest::mouseClick(calculate, Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!vm->run().isCalculating(), 60000);
      QVERIFY(vm->run().coverageResult().has_value());
      QTRY_COMPARE(window->map()->cameraRegion(), CoverageMapModel::regionFramingResult(*vm->run().coverageResult()));
    }
  }

  // Editing an input after a run keeps the wedges but marks them as of earlier
  // inputs; editing it back, or calculating again, takes the mark away.
  void theMapMarksAResultTheInputsNoLongerDescribe() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    CoverageViewModel* vm = window->viewModel();
    vm->run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->run().isCalculating(), 60000);
    QTRY_VERIFY(window->map()->legendView()->isVisible());
    QVERIFY(!window->map()->outdatedNote()->isVisible());
    vm->inputs().setMaxAnalysisRangeDisplay(5.0);
    QTRY_VERIFY(window->map()->outdatedNote()->isVisible());
    QVERIFY(window->map()->legendView()->isVisible());
    vm->inputs().setMaxAnalysisRangeDisplay(25.0);
    QTRY_VERIFY(!window->map()->outdatedNote()->isVisible());
    vm->inputs().setAntennaGainDbi(9.0);
    QTRY_VERIFY(window->map()->outdatedNote()->isVisible());
    vm->run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->run().isCalculating(), 60000);
    QTRY_VERIFY(window->map()->legendView()->isVisible());
    QVERIFY(!window->map()->outdatedNote()->isVisible());
  }

  void loadingAProfileRecentresOnItsSite() {
    TemporaryDirectory folder;
    const QString file = QString::fromStdString((folder.path() / "far.json").string());
    ContentView::Settings settings;
    settings.viewModel = testing::makeViewModel();
    settings.map.baseTiles.urlTemplate.clear();
    settings.map.baseTiles.cacheDirectory.clear();
    settings.map.elevationCacheDirectory = emptyElevationFolder();
    settings.panel.openURL = [](const QUrl&) { return true; };
    settings.panel.chooseFile = [file](QWidget*, const FileRequest&) { return std::optional(FileChoice{file, {}}); };
    ContentView window(std::move(settings));
    window.show();
    CoverageViewModel* vm = window.viewModel();
    auto* save = window.panel()->findChild<QPushButton*>(QStringLiteral("saveButton"));
    auto* load = window.panel()->findChild<QPushButton*>(QStringLiteral("loadButton"));
    vm->inputs().setLatitudeText(QStringLiteral("45.000000"));
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(vm->messages().statusMessage().has_value());
    vm->inputs().setLatitudeText(QStringLiteral("36.578581"));
    vm->run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->run().isCalculating(), 60000);
    QTRY_VERIFY(window.map()->legendView()->isVisible());
    // Loading changes the site and clears the result in one go: the map follows the
    // loaded site, as for any new site without a result.
    QTest::mouseClick(load, Qt::LeftButton);
    QTRY_COMPARE(window.map()->cameraRegion(), CoverageMapModel::regionAroundSite({45.0, -118.291995}));
    QVERIFY(!window.map()->legendView()->isVisible());
  }

  // File > Load Reports… puts the reports on the map, coloured by their error with
  // the scale in the legend and their values as tooltips, and opens the Reports
  // panel; "Apply Offset" sets the window's offset; the reports stay through a run
  // and are predicted again; "Clear Reports" takes them away.
  void reportsGoOnTheMapAndIntoTheirPanel() {
    TemporaryDirectory folder;
    const QString file = QString::fromStdString((folder.path() / "drive.csv").string());
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("lat,lon,S-Meter\n36.60,-118.27,S9\n36.55,-118.32,S5\n91,0,S7\n");
    }
    ContentView::Settings settings;
    settings.viewModel = testing::makeViewModel();
    settings.map.baseTiles.urlTemplate.clear();
    settings.map.baseTiles.cacheDirectory.clear();
    settings.map.elevationCacheDirectory = emptyElevationFolder();
    settings.panel.openURL = [](const QUrl&) { return true; };
    std::vector<FileRequest::Purpose> asked;
    settings.panel.chooseFile = [file, &asked](QWidget*, const FileRequest& request) {
      asked.push_back(request.purpose);
      return std::optional(FileChoice{file, {}});
    };
    ContentView window(std::move(settings));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CoverageViewModel* vm = window.viewModel();
    QVERIFY(!window.reportsDock()->isVisible());

    window.actions().loadReports->trigger();
    testing::finishBackgroundRuns();
    QCOMPARE(asked, std::vector<FileRequest::Purpose>{FileRequest::Purpose::signalReports});
    QTRY_VERIFY(window.reportsDock()->isVisible());
    QCOMPARE(vm->messages().statusMessage(), std::optional<QString>("Loaded 2 reports from drive.csv (1 left out)."));
    const auto& points = window.map()->model().reportPoints();
    QCOMPARE(points.size(), std::size_t{2});
    const ReportComparison& comparison = *vm->reports().comparison();
    QCOMPARE(points[0].errorDb, comparison.reports[0].errorDb);
    QCOMPARE(points[0].tooltip, SignalReports::describe(comparison.reports[0], UnitSystem::imperial));
    QVERIFY(points[0].tooltip.startsWith(QStringLiteral("Line 2\nMeasured: -93.0 dBm\nPredicted: ")));
    QVERIFY(window.map()->legendView()->isVisible());
    QVERIFY(window.map()->legendView()->reportScale().has_value());
    const QPointF onTheFirst = window.map()->projection().coordinateToPixel(points[0].location);
    QCOMPARE(CoverageMapRenderer::reportPointAt(window.map()->projection(), window.map()->model(), onTheFirst),
             std::optional<std::size_t>(0));

    auto* panel = window.reportsPanel();
    QVERIFY(panel->findChild<QLabel*>(QStringLiteral("reportsSummary"))
                ->text()
                .startsWith(QStringLiteral("drive.csv: 2 reports compared, 1 left out. Mean error ")));
    auto* figures = panel->findChild<QTableWidget*>(QStringLiteral("reportsFigures"));
    QCOMPARE(figures->rowCount(), 1 + 5 + 4);
    QCOMPARE(figures->item(0, 1)->text(), QStringLiteral("2"));
    // The figures are read, not edited: Tab goes on past them (to the rows left out
    // and the buttons), not from cell to cell with no way out.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    figures->setFocus();
    QVERIFY(figures->hasFocus());
    QTest::keyClick(figures, Qt::Key_Tab);
    QVERIFY(!figures->hasFocus());
    auto* skipped = panel->findChild<QListWidget*>(QStringLiteral("skippedRows"));
    QCOMPARE(skipped->count(), 1);
    QCOMPARE(skipped->item(0)->text(), QStringLiteral("Line 4: latitude 91 is not from -90 to 90"));

    // The fit, applied, is the window's offset; the run after it predicts the
    // reports again with it.
    auto* apply = panel->findChild<QPushButton*>(QStringLiteral("applyOffsetButton"));
    QVERIFY(apply->isEnabled());
    const double fitted = *vm->reports().fittedOffsetDb();
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(vm->inputs().calibrationOffsetDb(), fitted);
    vm->run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->run().isCalculating(), 60000);
    testing::finishBackgroundRuns();
    QTRY_COMPARE(vm->reports().comparison()->modelSettings.calibrationOffsetDb, fitted);
    QVERIFY(std::fabs(vm->reports().comparison()->overall.meanErrorDb) <= 0.05);
    QTRY_COMPARE(window.map()->model().reportPoints()[0].errorDb, vm->reports().comparison()->reports[0].errorDb);
    QVERIFY(window.map()->legendView()->note().startsWith(QStringLiteral("Calibration offset: ")));

    // Another file, while it is read: the summary names it, not the reports before.
    window.actions().loadReports->trigger();
    QVERIFY(vm->reports().isBusy());
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("reportsSummary"))->text(),
             QStringLiteral("Reading drive.csv\u2026"));
    testing::finishBackgroundRuns();
    QVERIFY(panel->findChild<QLabel*>(QStringLiteral("reportsSummary"))
                ->text()
                .startsWith(QStringLiteral("drive.csv: 2 reports compared")));

    // View > Reports closes the panel from the keyboard (its close button takes no
    // focus) and brings it back.
    window.actions().reports->trigger();
    QVERIFY(!window.reportsDock()->isVisible());
    window.actions().reports->trigger();
    QVERIFY(window.reportsDock()->isVisible());

    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("clearReportsButton")), Qt::LeftButton);
    QVERIFY(window.map()->model().reportPoints().empty());
    QVERIFY(!window.map()->legendView()->reportScale().has_value());
    QVERIFY(!apply->isEnabled());
  }

  // A screen reader learns the result from the map's description, in the units the
  // panel shows.
  void theMapDescribesTheResultInWords() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    CoverageMapView* map = window->map();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(map);
    QCOMPARE(accessible->text(QAccessible::Name), "Coverage map");
    QCOMPARE(accessible->text(QAccessible::Description), "No coverage calculated yet.");
    CoverageViewModel* vm = window->viewModel();
    vm->run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(map->model().coverageResult().has_value(), 60000);
    QTRY_VERIFY(accessible->text(QAccessible::Description).startsWith("Coverage: "));
    QCOMPARE(accessible->text(QAccessible::Description),
             ProfileSummaryFormatter::coverageInWords(*vm->run().shownResult(), UnitSystem::imperial));
    QVERIFY(accessible->text(QAccessible::Description).contains(" mi max, "));
    vm->inputs().setUnitSystem(UnitSystem::metric);
    QVERIFY(accessible->text(QAccessible::Description).contains(" km max, "));
  }

  // At the smallest window the map is hardly wider than the framed coverage: the
  // legend must not cover any wedge (it moves, or folds to its title).
  void theLegendHidesNoWedgeAtTheMinimumSize() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(ContentView::minimumWidthPixels, ContentView::minimumHeightPixels);
    CoverageViewModel* vm = window->viewModel();
    vm->run().runCoverageCalculation();
    QTRY_VERIFY_WITH_TIMEOUT(window->map()->legendView()->isVisible(), 60000);
    QApplication::processEvents();
    CoverageMapView* map = window->map();
    const QRect legend = map->legendView()->geometry();
    QVERIFY(QRect(QPoint(0, 0), map->size()).contains(legend));
    CoverageMapModel bare(std::nullopt, std::nullopt, QString());
    bare.camera().setRegion(map->cameraRegion());
    CoverageMapModel wedges(std::nullopt, std::nullopt, QString());
    wedges.update(vm->run().shownResult(), std::nullopt, QString());
    wedges.camera().setRegion(map->cameraRegion());
    const QImage without = CoverageMapRenderer::render(map->size(), bare, {});
    const QImage with = CoverageMapRenderer::render(map->size(), wedges, {});
    QVERIFY(without != with);  // the wedges are on the map
    for (int y = legend.top(); y <= legend.bottom(); ++y) {
      for (int x = legend.left(); x <= legend.right(); ++x) {
        QVERIFY2(without.pixel(x, y) == with.pixel(x, y), qPrintable(QStringLiteral("a wedge under the legend at %1, %2")
                                                                        .arg(x)
                                                                        .arg(y)));
      }
    }
    QVERIFY(window->grab().save(outputPath(QStringLiteral("vantorel-window-minimum-size.png"))));
  }

  // A larger system font makes the sidebar open wider (up to its maximum), so that
  // the fields are not cut off.
  void aLargerFontWidensTheSidebar() {
    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPointSizeF(saved.pointSizeF() * 1.6);
    QApplication::setFont(large);
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int width = window->splitter()->sizes().first();
    QApplication::setFont(saved);
    QVERIFY2(width > ContentView::sidebarIdealWidth, qPrintable(QString::number(width)));
    QVERIFY(width <= ContentView::sidebarMaximumWidth);
  }

  void windowsShareNothing() {
    auto first = makeWindow(std::make_shared<FakeElevationSource>());
    auto second = makeWindow(std::make_shared<FakeElevationSource>());
    QVERIFY(first->viewModel() != second->viewModel());
    first->viewModel()->inputs().setLatitudeText(QStringLiteral("10"));
    first->viewModel()->messages().setErrorMessage(QStringLiteral("only here"));
    QCOMPARE(second->viewModel()->inputs().latitudeText(), "36.578581");
    QVERIFY(!second->viewModel()->messages().errorMessage());
  }

  // Quitting mid-run, by closing the last window or with Ctrl+Q, while the run's
  // two tiles are half downloaded from a server that sends no more: the window goes,
  // every background run ends (so the program can exit) although the server never
  // finishes, and the cache folder keeps no part of a tile.
  void quittingDuringARunEndsItsWork_data() {
    QTest::addColumn<bool>("withKeys");
    QTest::newRow("closing the window") << false;
    QTest::newRow("Ctrl+Q") << true;
  }
  void quittingDuringARunEndsItsWork() {
    QFETCH(bool, withKeys);
    LocalHttpServer server;
    for (const char* path : {"/N36/N36W119.hgt.gz", "/N36/N36W118.hgt.gz"}) {
      server.respond(path, ScriptedResponse{200, largeGzipTile(), ScriptedResponse::Behaviour::pauseMidBody});
    }
    TemporaryDirectory cache;
    CurlHttpClient::Options patient;
    patient.idleTimeout = std::chrono::seconds(600);  // only the quit can end the downloads
    ContentView::Settings settings;
    settings.viewModel = std::make_unique<CoverageViewModel>(
        makeSRTMElevationSource({server.baseURL(), cache.path()}, std::make_shared<CurlHttpClient>(patient)),
        std::make_unique<FakeLocationManager>());
    settings.map.baseTiles.urlTemplate.clear();
    settings.map.baseTiles.cacheDirectory.clear();
    settings.map.elevationCacheDirectory = emptyElevationFolder();
    settings.panel.openURL = [](const QUrl&) { return true; };
    settings.panel.chooseFile = [](QWidget*, const FileRequest&) { return std::optional<FileChoice>(); };
    QPointer<ContentView> window = new ContentView(std::move(settings));
    window->setAttribute(Qt::WA_DeleteOnClose);  // as the program opens its windows
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));

    QTest::mouseClick(window->panel()->findChild<QPushButton*>(QStringLiteral("calculateButton")), Qt::LeftButton);
    auto* downloadLine = window->panel()->findChild<QLabel*>(QStringLiteral("downloadLine"));
    QTRY_VERIFY_WITH_TIMEOUT(downloadLine->isVisible() && downloadLine->text().contains(" of 2.9 MB"), 30000);
    QCOMPARE(server.totalRequestCount(), 2);  // side by side

    if (withKeys) {
      QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    } else {
      window->close();
    }
    QTRY_VERIFY(window.isNull());
    QVERIFY(qt::waitForBackgroundRuns(60000));
    QCOMPARE(QDir(QString::fromStdString(cache.path().string())).entryList(QDir::AllEntries | QDir::Hidden |
                                                                             QDir::NoDotAndDotDot),
             QStringList());
  }

  // What the base map says of itself (a tile left out) shows as a sentence in the
  // status line.
  void theBaseMapsNoticeShowsInTheStatusLine() {
    auto window = makeWindow(std::make_shared<FakeElevationSource>());
    emit window->map()->baseTiles().notice(
        QStringLiteral("a base-map tile from tile.example.org was larger than 4 MiB and is left out"));
    QCOMPARE(window->viewModel()->messages().statusMessage(),
             std::optional(QStringLiteral("A base-map tile from tile.example.org was larger than 4 MiB and is left "
                                          "out.")));
  }

  // Qt's raster engine hands parts of a smooth image scaling to its global pool and
  // waits for them on the GUI thread. With that pool down to one thread (a machine
  // with one core), a run held in the middle must leave it free: the window paints,
  // shows the progress and takes Cancel.
  void aRunLeavesQtsGlobalPoolFreeOnOneCore() {
    QThreadPool& global = *QThreadPool::globalInstance();
    const int threads = global.maxThreadCount();
    global.setMaxThreadCount(1);
    auto terrain = std::make_shared<FakeElevationSource>();
    terrain->hold();
    // A window frozen by the held run would never get to the checks below: after a
    // while the run is let go, and the test fails instead of hanging.
    std::promise<void> finished;
    std::atomic<bool> frozen{false};
    std::thread watchdog([&terrain, &frozen, done = finished.get_future()] {
      if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        frozen = true;
        terrain->release();
      }
    });
    struct Restore {
      QThreadPool& global;
      int threads;
      FakeElevationSource& terrain;
      std::promise<void>& finished;
      std::thread& watchdog;
      ~Restore() {
        finished.set_value();
        watchdog.join();
        terrain.release();
        testing::finishBackgroundRuns();
        global.setMaxThreadCount(threads);
      }
    } restore{global, threads, *terrain, finished, watchdog};
    auto window = makeWindow(terrain);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->panel()->calculateAction()->trigger();
    QTRY_VERIFY(terrain->waiting() > 0);

    std::atomic<bool> globalJobRan{false};
    global.start([&globalJobRan] { globalJobRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(globalJobRan.load(), 5000);
    QVERIFY(!window->grab().isNull());
    QVERIFY(window->panel()->findChild<QWidget*>(QStringLiteral("progressBar"))->isVisible());
    window->panel()->cancelAction()->trigger();
    QVERIFY(!window->viewModel()->run().isCalculating());
    QVERIFY(!frozen.load());
  }

  void calculateCoverageEndToEnd() {
    LocalHttpServer server;
    server.respond("/N36/N36W119.hgt.gz", ScriptedResponse{200, testing::asString(testing::gzipCompress(hillyTile(1201))), {}, {}});
    // N36W118 is not served: the server answers 404 and the area reads as sea level.
    TemporaryDirectory cache;
    auto window =
        makeWindow(makeSRTMElevationSource({server.baseURL(), cache.path()}, sharedHttpClient()), QString());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CoverageViewModel* vm = window->viewModel();
    // The relief comes from the folder the window's own terrain source fills.
    QCOMPARE(window->map()->terrain().settings().elevationCacheDirectory,
             QString::fromStdString(cache.path().string()));

    auto* calculate = window->panel()->findChild<QPushButton*>(QStringLiteral("calculateButton"));
    QTest::mouseClick(calculate, Qt::LeftButton);
    QVERIFY(vm->run().isCalculating());
    QTRY_VERIFY_WITH_TIMEOUT(!vm->run().isCalculating(), 120000);
    QVERIFY2(!vm->messages().errorMessage(), qPrintable(vm->messages().errorMessage().value_or(QString())));
    QVERIFY(vm->run().coverageResult().has_value());
    QCOMPARE(server.requestCount("/N36/N36W119.hgt.gz"), 1);

    // The map shows the result: legend strongest first, camera framed on the site,
    // relief shaded from the tile the run cached.
    QTRY_VERIFY(window->map()->legendView()->isVisible());
    QStringList legend;
    for (const auto& row : window->map()->legendView()->rows()) {
      legend << row.label;
    }
    QCOMPARE(legend, (QStringList{"Excellent (>= -80 dBm)", "Good (-95 to -80 dBm)", "Marginal (-110 to -95 dBm)"}));
    QCOMPARE(window->map()->cameraRegion(), CoverageMapModel::regionFramingResult(*vm->run().coverageResult()));
    QTRY_VERIFY_WITH_TIMEOUT(window->map()->terrain().cachedHillshade({36, -119}) != nullptr, 30000);

    // The panel says which area had no data.
    auto* missing = window->panel()->findChild<QLabel*>(QStringLiteral("missingTerrainNote"));
    QVERIFY(missing->isVisible());
    QCOMPARE(missing->text(), "No elevation data exists for N36W118; that area was read as sea level.");

    // The band map is made off the UI thread; the Bands layer shows it once there.
    QTRY_VERIFY_WITH_TIMEOUT(window->map()->model().signalMap() != nullptr, 30000);
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    QVERIFY(shot.save(outputPath(QStringLiteral("vantorel-window-after-run.png"))));
    const QImage mapShot = window->map()->grab().toImage();
    QVERIFY(mapShot.save(outputPath(QStringLiteral("vantorel-map-after-run.png"))));

    // Every band's colour is on the map where the run's samples lie in it: where all
    // the samples around a point are in one band, the pixel is that band alone blended
    // over the bare map (not a stack of the weaker bands whose reach passes over it).
    const CoverageResult result = *vm->run().shownResult();
    CoverageMapModel bare(std::nullopt, std::nullopt, QString());
    bare.camera().setRegion(window->map()->cameraRegion());
    const QImage bareMap = CoverageMapRenderer::render(mapShot.size(), bare, {nullptr, &window->map()->terrain(), false});
    const MapProjection projection(window->map()->cameraRegion(), QSizeF(mapShot.size()));
    const double metersPerPixel = projection.metersPerPixel();
    const auto& bands = result.bands;  // ascending strength
    const SignalGrid& grid = *result.signalGrid;
    const double spacing = grid.sampleSpacingMeters();
    const auto bandOf = [&](std::int64_t bearing, std::int64_t k) -> int {
      const float score = grid.score((bearing + grid.bearingCount()) % grid.bearingCount(), k);
      int band = -1;
      for (std::size_t b = 0; b < bands.size(); ++b) {
        if (score >= bands[b].minimumScore) band = static_cast<int>(b);
      }
      return band;
    };
    for (std::size_t b = 0; b < bands.size(); ++b) {
      bool checked = false;
      for (std::int64_t i = 0; i < grid.bearingCount() && !checked; ++i) {
        for (std::int64_t k = 2; k + 3 < grid.samplesPerBearing() && !checked; ++k) {
          bool uniform = true;
          for (std::int64_t di = -1; di <= 1; ++di) {
            for (std::int64_t dk = -1; dk <= 2; ++dk) {
              uniform = uniform && bandOf(i + di, k + dk) == static_cast<int>(b);
            }
          }
          const double meters = (static_cast<double>(k) + 0.5) * spacing;
          uniform = uniform && meters > 40 * metersPerPixel;  // clear of the site's marker
          // Away from every band's outline on the bearings around it.
          for (std::int64_t di = -1; di <= 1 && uniform; ++di) {
            const BearingSample& sample =
                result.bearingSamples[static_cast<std::size_t>((i + di + grid.bearingCount()) % grid.bearingCount())];
            for (const auto& [id, reach] : sample.bandBoundaries) {
              uniform = uniform && std::abs(reach - meters) > 8 * metersPerPixel;
            }
          }
          const QPoint pixel = projection
                                   .coordinateToPixel(GeoMath::destination(result.siteParameters.location,
                                                                           result.bearingSamples[static_cast<std::size_t>(i)].bearingDegrees, meters))
                                   .toPoint();
          if (!uniform || !QRect(QPoint(0, 0), mapShot.size()).adjusted(20, 20, -20, -80).contains(pixel)) {
            continue;
          }
          const QColor expected = over(bareMap.pixelColor(pixel), bands[b].colorRGBA);
          const QColor shown = mapShot.pixelColor(pixel);
          QVERIFY2(std::abs(shown.red() - expected.red()) <= 4 && std::abs(shown.green() - expected.green()) <= 4 &&
                       std::abs(shown.blue() - expected.blue()) <= 4,
                   qPrintable(QStringLiteral("%1 at bearing %2, %3 m: %4, expected %5")
                                  .arg(QString::fromStdString(bands[b].id))
                                  .arg(result.bearingSamples[static_cast<std::size_t>(i)].bearingDegrees)
                                  .arg(meters)
                                  .arg(shown.name(), expected.name())));
          checked = true;
        }
      }
      QVERIFY2(checked, qPrintable(QStringLiteral("no bearing shows %1").arg(QString::fromStdString(bands[b].id))));
    }

    // The Signal toggle shows the run's scores: on a bearing where the strongest band
    // reaches far, halfway out the map takes the ramp's strongest colour.
    QAbstractButton* signal = window->map()->layerButton(CoverageLayer::signal);
    QVERIFY(signal->isVisible() && signal->isEnabled());
    QTest::mouseClick(signal, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->map()->model().signalMap() != nullptr, 30000);
    QCOMPARE(window->map()->legendView()->signalLegend()->title, QStringLiteral("Talk-out level (dBm)"));
    QApplication::processEvents();
    const QImage signalShot = window->map()->grab().toImage();
    QVERIFY(window->grab().toImage().save(outputPath(QStringLiteral("vantorel-window-signal-layer.png"))));
    bool checkedSignal = false;
    for (const BearingSample& sample : result.bearingSamples) {
      const double reach = sample.bandBoundaries.at(bands.back().id);
      if (reach < 40 * metersPerPixel) continue;
      const QPoint pixel =
          projection.coordinateToPixel(GeoMath::destination(result.siteParameters.location, sample.bearingDegrees,
                                                            reach / 2))
              .toPoint();
      if (!QRect(QPoint(0, 0), signalShot.size()).adjusted(20, 60, -20, -80).contains(pixel)) continue;
      const int bearing = static_cast<int>(std::lround(sample.bearingDegrees / result.signalGrid->bearingStepDegrees()));
      const auto k = static_cast<std::int64_t>(reach / 2 / result.signalGrid->sampleSpacingMeters());
      if (!(result.signalGrid->score(bearing, k) >= bands.back().minimumScore &&
            result.signalGrid->score(bearing, k + 1) >= bands.back().minimumScore)) {
        continue;  // a shadow between the site and the band's far end
      }
      const QColor expected = over(bareMap.pixelColor(pixel), bands.back().colorRGBA);
      const QColor shown = signalShot.pixelColor(pixel);
      QVERIFY2(std::abs(shown.red() - expected.red()) <= 6 && std::abs(shown.green() - expected.green()) <= 6 &&
                   std::abs(shown.blue() - expected.blue()) <= 6,
               qPrintable(QStringLiteral("bearing %1: %2, expected %3")
                              .arg(sample.bearingDegrees)
                              .arg(shown.name(), expected.name())));
      checkedSignal = true;
      break;
    }
    QVERIFY(checkedSignal);
  }
};

QTEST_MAIN(ContentViewTests)
#include "ContentViewTests.moc"
