// The map widget: legend box, gestures through the shared camera, base tiles from a
// local server.
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "core/engine/PropagationModelType.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/support/PngTile.h"
#include "tests/support/SyntheticSignalGrid.h"
#include "ui/widgets/ColorLegendView.h"
#include "ui/widgets/CoverageMapView.h"
#include "ui/widgets/panel/PanelStyle.h"

using namespace vantorel;
using vantorel::testing::LocalHttpServer;
using vantorel::testing::ScriptedResponse;
using vantorel::testing::TemporaryDirectory;

namespace {
const GeoCoordinate site{36.578581, -118.291995};

CoverageResult smallResult() {
  CoverageResult result;
  result.siteParameters.location = site;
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

CoverageMapView::Settings offlineSettings() {
  CoverageMapView::Settings settings;
  settings.baseTiles.urlTemplate.clear();
  settings.baseTiles.cacheDirectory.clear();
  return settings;
}

}  // namespace

class CoverageMapViewTests : public QObject {
  Q_OBJECT

 private slots:
  void legendShowsOnlyWithAResultAtTheBottomLeft() {
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.legendView()->isVisible());

    view.update(smallResult(), site, QStringLiteral("Repeater"));
    QVERIFY(view.legendView()->isVisible());
    QCOMPARE(view.legendView()->rows().size(), std::size_t{2});
    QCOMPARE(view.legendView()->rows().front().label, QStringLiteral("Full Fresnel clearance"));
    const QRect box = view.legendView()->geometry();
    QCOMPARE(box.left(), 12);
    QCOMPARE(box.bottom() + 1, view.height() - 12);
    // It stays in the corner as the window grows.
    view.resize(900, 650);
    QTRY_COMPARE(view.legendView()->geometry().bottom() + 1, 650 - 12);

    view.update(std::nullopt, site, QStringLiteral("Repeater"));
    QVERIFY(!view.legendView()->isVisible());
  }

  // The toggle over the map: shown with a result, Signal offered when the result has
  // scores; choosing it paints the signal map and puts the ramp in the legend; the
  // choice stays for the next result.
  // The toggle's checked segment is drawn as the panel's unit system draws its own:
  // in the palette's highlight, also on a dark palette and after a switch to one.
  // The map takes the keys once focused, and says so with a frame in the palette's
  // highlight; without the focus there is none.
  void theFocusedMapShowsAFrame() {
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineSettings());
    QWidget other;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const auto framed = [&view, &highlight] {
      const QImage image = view.grab().toImage();
      for (const QPoint at : {QPoint(0, 150), QPoint(200, 1), QPoint(399, 150), QPoint(200, 298)}) {
        if (image.pixelColor(at).rgb() != highlight.rgb()) {
          return false;
        }
      }
      return true;
    };
    view.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view.hasFocus());
    QVERIFY(framed());
    view.clearFocus();
    QVERIFY(!framed());
  }

  void theLayerToggleShowsItsChoiceLikeTheUnitSystem() {
    CoverageMapView view(smallResult(), site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPalette light = view.palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette& palette : {light, dark}) {
      view.setPalette(palette);
        QApplication::processEvents();
        QAbstractButton* checked = view.layerButton(CoverageLayer::bands);
      QVERIFY(checked->isChecked());
      const QImage image = checked->grab().toImage();
      const QColor fill = image.pixelColor(image.width() / 10, image.height() / 2);
      const QColor wanted = PanelStyle::selectedSegmentColors(palette).background;
      QVERIFY2(std::abs(fill.red() - wanted.red()) <= 3 && std::abs(fill.green() - wanted.green()) <= 3 &&
                   std::abs(fill.blue() - wanted.blue()) <= 3,
               qPrintable(fill.name() + " for " + wanted.name()));
    }
    // Tab reaches the checked segment (the arrows move between them, as in any
    // exclusive group); a click takes no focus from the map.
    QCOMPARE(view.layerButton(CoverageLayer::bands)->focusPolicy(), Qt::TabFocus);
  }

  // Beside the layer toggle, the direction toggle: it offers the directions the
  // result computed, checks the one it is shown in, and says which the user picks;
  // the legend names the direction under its title.
  void theDirectionToggleOffersTheResultsDirections() {
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAbstractButton* out = view.directionButton(LinkDirection::talkOut);
    QAbstractButton* in = view.directionButton(LinkDirection::talkIn);
    QAbstractButton* both = view.directionButton(LinkDirection::bothWays);
    QCOMPARE(out->text(), QStringLiteral("Talk-out"));
    QCOMPARE(in->text(), QStringLiteral("Talk-in"));
    QCOMPARE(both->text(), QStringLiteral("Both ways"));
    QVERIFY(!out->isVisible());

    // A result of one direction alone offers that one.
    CoverageResult single = smallResult();
    single.siteParameters.propagationModel = PropagationModelType::terrainDiffraction;
    single.bands = bands(PropagationModelType::terrainDiffraction);
    view.update(single, site, QStringLiteral("Repeater"));
    QVERIFY(out->isVisible() && out->isChecked() && out->isEnabled());
    QVERIFY(!in->isEnabled() && !both->isEnabled());
    QCOMPARE(view.legendView()->caption(), QStringLiteral("Talk-out: where the repeater is heard"));
    // The two toggles sit side by side at the top, clear of each other.
    QVERIFY(!view.layerButton(CoverageLayer::bands)->parentWidget()->geometry().intersects(
        out->parentWidget()->geometry()));

    // One of every direction, shown in talk-in.
    CoverageResult every = single;
    for (const LinkDirection direction : allCases<LinkDirection>()) {
      every.directions.push_back({direction, single.bearingSamples, nullptr});
    }
    every.direction = LinkDirection::talkIn;
    view.update(every, site, QStringLiteral("Repeater"));
    QVERIFY(in->isChecked() && out->isEnabled() && both->isEnabled());
    QCOMPARE(view.legendView()->caption(), QStringLiteral("Talk-in: where the repeater hears a station"));
    std::vector<LinkDirection> chosen;
    connect(&view, &CoverageMapView::directionChosen, this, [&chosen](LinkDirection d) { chosen.push_back(d); });
    QTest::mouseClick(both, Qt::LeftButton);
    QCOMPARE(chosen, std::vector<LinkDirection>{LinkDirection::bothWays});

    // Line of sight says its clearance is the same every way.
    CoverageResult clearance = smallResult();
    clearance.siteParameters.propagationModel = PropagationModelType::simpleLineOfSight;
    view.update(clearance, site, QStringLiteral("Repeater"));
    QCOMPARE(view.legendView()->caption(), QStringLiteral("Talk-out: a clearance, the same every way"));
  }

  void layerToggleChoosesTheSignalMapAndItsLegend() {
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAbstractButton* bandsButton = view.layerButton(CoverageLayer::bands);
    QAbstractButton* signalButton = view.layerButton(CoverageLayer::signal);
    QCOMPARE(bandsButton->text(), QStringLiteral("Bands"));
    QCOMPARE(signalButton->text(), QStringLiteral("Signal"));
    QVERIFY(!bandsButton->isVisible());

    view.update(smallResult(), site, QStringLiteral("Repeater"));
    QVERIFY(bandsButton->isVisible());
    QVERIFY(bandsButton->isChecked());
    QVERIFY(!signalButton->isEnabled());  // a result without scores

    CoverageResult scored = smallResult();
    scored.signalGrid = std::make_shared<const SignalGrid>(testing::syntheticSignalGrid(
        site, 10000.0, 36, 50, [](auto, std::int64_t k) { return 100.0 - k; }, SignalUnit::clearancePercent));
    view.update(std::nullopt, site, QStringLiteral("Repeater"));
    view.update(scored, site, QStringLiteral("Repeater"));
    QVERIFY(signalButton->isEnabled());
    const QImage bandsFrame = view.grab().toImage();
    QTest::mouseClick(signalButton, Qt::LeftButton);
    QCOMPARE(view.model().layer(), CoverageLayer::signal);
    QVERIFY(signalButton->isChecked());
    QVERIFY(view.legendView()->signalLegend().has_value());
    QCOMPARE(view.legendView()->signalLegend()->title, QStringLiteral("Talk-out Fresnel clearance (%)"));
    QTRY_VERIFY(view.model().signalMap() != nullptr);
    // 6 km east the wedges are marginal; the clearance there (about 70 %) is above
    // the clear band's threshold, so the signal map shows another colour.
    const QPoint east = view.projection().coordinateToPixel({site.latitude, site.longitude + 0.067}).toPoint();
    QTRY_VERIFY(view.grab().toImage().pixelColor(east) != bandsFrame.pixelColor(east));

    view.update(std::nullopt, site, QStringLiteral("Repeater"));
    view.update(scored, site, QStringLiteral("Repeater"));
    QCOMPARE(view.model().layer(), CoverageLayer::signal);
    QTest::mouseClick(bandsButton, Qt::LeftButton);
    QCOMPARE(view.model().layer(), CoverageLayer::bands);
    QVERIFY(!view.legendView()->signalLegend().has_value());
    QCOMPARE(view.legendView()->rows().size(), std::size_t{2});
  }

  // A result of other inputs than the panel's is marked by a note just above the
  // legend; without a result there is nothing to mark.
  void anOutdatedResultIsMarkedOverTheLegend() {
    CoverageMapView view(smallResult(), site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QLabel* note = view.outdatedNote();
    QVERIFY(!note->isVisible());

    view.setResultOutdated(true);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Inputs changed \u2014 Calculate again"));
    const QRect legend = view.legendView()->geometry();
    QCOMPARE(note->geometry().left(), legend.left());
    QVERIFY(note->geometry().bottom() < legend.top());
    QVERIFY(note->geometry().top() > 0);
    QVERIFY(note->width() >= note->fontMetrics().horizontalAdvance(note->text()));
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&picture);
    picture.save(QStringLiteral("coverage-map-outdated.png"));  // for a person to look at

    view.update(std::nullopt, site, QStringLiteral("Repeater"));  // a run started: no result to mark
    QVERIFY(!note->isVisible());
    view.update(smallResult(), site, QStringLiteral("Repeater"));
    view.setResultOutdated(false);
    QVERIFY(!note->isVisible());
    QVERIFY(view.legendView()->isVisible());
  }

  void gesturesMoveTheCamera_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<double>("spanFactor");  // new latitude span ÷ old
    QTest::addColumn<bool>("centreMoves");
    QTest::newRow("drag") << "drag" << 1.0 << true;
    QTest::newRow("double-click zooms in at the centre") << "double-click" << 0.5 << false;
    QTest::newRow("shift double-click zooms out") << "shift double-click" << 2.0 << false;
    QTest::newRow("wheel notch in") << "wheel" << 1.0 / std::sqrt(2.0) << false;
    QTest::newRow("minus key") << "minus" << 1.5 << false;
    QTest::newRow("arrow key") << "left" << 1.0 << true;
  }
  void gesturesMoveTheCamera() {
    QFETCH(QString, gesture);
    QFETCH(double, spanFactor);
    QFETCH(bool, centreMoves);
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(600, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.model().camera().isAutomatic());
    const MapRegion before = view.cameraRegion();
    const QPoint centre(300, 300);
    if (gesture == "drag") {
      QTest::mousePress(&view, Qt::LeftButton, {}, centre);
      QMouseEvent move(QEvent::MouseMove, QPointF(360, 340), view.mapToGlobal(QPointF(360, 340)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&view, &move);
      QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(360, 340));
    } else if (gesture == "double-click") {
      QTest::mouseDClick(&view, Qt::LeftButton, {}, centre);
    } else if (gesture == "shift double-click") {
      QTest::mouseDClick(&view, Qt::LeftButton, Qt::ShiftModifier, centre);
    } else if (gesture == "wheel") {
      QWheelEvent wheel(QPointF(centre), view.mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&view, &wheel);
    } else if (gesture == "minus") {
      QTest::keyClick(&view, Qt::Key_Minus);
    } else if (gesture == "left") {
      QTest::keyClick(&view, Qt::Key_Left);
    }
    QVERIFY(!view.model().camera().isAutomatic());
    const MapRegion after = view.cameraRegion();
    QVERIFY2(std::abs(after.latitudeDeltaDegrees / before.latitudeDeltaDegrees - spanFactor) < 1e-3,
             qPrintable(QString::number(after.latitudeDeltaDegrees / before.latitudeDeltaDegrees)));
    const bool moved = std::abs(after.center.latitude - before.center.latitude) > 1e-6 ||
                       std::abs(after.center.longitude - before.center.longitude) > 1e-6;
    QCOMPARE(moved, centreMoves);
  }

  void baseTilesFromTheServerShowOnTheMap() {
    LocalHttpServer server;
    TemporaryDirectory cache;
    CoverageMapView::Settings settings;
    settings.baseTiles.urlTemplate = QString::fromStdString(server.baseURL()) + QStringLiteral("{z}/{x}/{y}.png");
    settings.baseTiles.cacheDirectory = QString::fromStdString(cache.path().string());
    CoverageMapView view(std::nullopt, std::nullopt, QString(), settings);
    view.resize(512, 512);
    view.model().camera().setRegion(MapRegion{{0.5, 0.5}, 1.0, 1.0});
    const int zoom = view.projection().tileZoom(19);
    const int tiles = 1 << zoom;
    const QRectF visible = view.projection().visibleWorldRect();
    for (int x = static_cast<int>(visible.left() * tiles); x <= static_cast<int>(visible.right() * tiles); ++x) {
      for (int y = static_cast<int>(visible.top() * tiles); y <= static_cast<int>(visible.bottom() * tiles); ++y) {
        server.respond("/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                       ScriptedResponse{200, vantorel::testing::pngTile(QColor(170, 211, 223)), {}, {}});
      }
    }
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(view.grab().toImage().pixelColor(256, 256), QColor(170, 211, 223), 10000);
    // The attribution is drawn in the bottom-right corner.
    QVERIFY(view.grab().toImage().pixelColor(505, 505) != QColor(170, 211, 223));
  }

  // A base map whose server cannot be reached shows no tile, and so no credit for
  // one: the corner keeps the plain background.
  void noTileNoAttribution() {
    CoverageMapView::Settings settings = offlineSettings();
    settings.baseTiles.urlTemplate = QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png");  // refuses
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), settings);
    view.resize(512, 512);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    (void)view.grab();  // asks for the tiles in view
    QTRY_VERIFY_WITH_TIMEOUT(!view.baseTiles().hasPendingWork(), 10000);
    QCOMPARE(view.grab().toImage().pixelColor(505, 505), CoverageMapRenderer::backgroundColor());
  }

  // A click on the attribution opens the tile data's copyright page; the map
  // elsewhere is the map.
  void theAttributionLinksToTheCopyrightPage() {
    LocalHttpServer server;
    TemporaryDirectory cache;
    QList<QUrl> opened;
    CoverageMapView::Settings settings;
    settings.baseTiles.urlTemplate = QString::fromStdString(server.baseURL()) + QStringLiteral("{z}/{x}/{y}.png");
    settings.baseTiles.cacheDirectory = QString::fromStdString(cache.path().string());
    settings.openURL = [&opened](const QUrl& url) { opened << url; };
    server.respond("/0/0/0.png", ScriptedResponse{200, vantorel::testing::pngTile(QColor(170, 211, 223)), {}, {}});
    CoverageMapView view(std::nullopt, std::nullopt, QString(), settings);
    view.resize(256, 256);
    view.model().camera().setRegion(MapRegion{{0.0, 0.0}, 170.0, 360.0});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(view.grab().toImage().pixelColor(128, 128), QColor(170, 211, 223), 10000);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(128, 128));
    QVERIFY(opened.isEmpty());
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(250, 250));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"))});
  }

  // However often the user zooms in, the map stops one level past the deepest tiles.
  void zoomingInStopsOneLevelPastTheDeepestTiles() {
    CoverageMapView::Settings settings = offlineSettings();
    settings.baseTiles.maximumZoom = 12;
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), settings);
    view.resize(600, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int notch = 0; notch < 60; ++notch) {
      QWheelEvent wheel(QPointF(300, 300), view.mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&view, &wheel);
    }
    QVERIFY(std::abs(view.projection().scale() / MapCamera::scaleAtZoomLevel(13.0) - 1.0) < 1e-9);
    QTest::keyClick(&view, Qt::Key_Minus);
    QVERIFY(view.projection().scale() < MapCamera::scaleAtZoomLevel(13.0));
  }

  // Where no corner is clear of the wedges the legend folds to its title; a click
  // opens it, and it stays open until the next result.
  void theLegendFoldsWhereItWouldHideTheCoverage() {
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineSettings());
    view.resize(620, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    CoverageResult full = smallResult();
    for (auto& sample : full.bearingSamples) {
      sample.bandBoundaries["los.marginal"] = 10000.0;
    }
    view.update(full, site, QStringLiteral("Repeater"));
    ColorLegendView* legend = const_cast<ColorLegendView*>(view.legendView());
    QTRY_VERIFY(legend->isCollapsed());
    QVERIFY(legend->isFoldable());
    QCOMPARE(legend->size(), legend->collapsedSize());
    QCOMPARE(legend->geometry().bottom() + 1, view.height() - 12);

    QTest::mouseClick(legend, Qt::LeftButton);
    QVERIFY(!legend->isCollapsed());
    view.resize(640, 600);
    QTRY_COMPARE(legend->geometry().bottom() + 1, view.height() - 12);
    QVERIFY(!legend->isCollapsed());

    view.update(std::nullopt, site, QStringLiteral("Repeater"));
    view.update(full, site, QStringLiteral("Repeater"));
    QTRY_VERIFY(legend->isCollapsed());
    // In a wide window there is room beside the circle: open, and the mouse goes to the map.
    view.resize(1400, 600);
    QTRY_VERIFY(!legend->isCollapsed());
    QVERIFY(!legend->isFoldable());
  }
};

QTEST_MAIN(CoverageMapViewTests)
#include "CoverageMapViewTests.moc"
