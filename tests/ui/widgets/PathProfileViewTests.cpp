// The path profile: its chart painted into an image (ground, line, Fresnel zone and
// edges where the layout puts them), the map's two ways of asking for it, and the
// window that computes it from the main window's inputs.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QPushButton>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "core/engine/PathProfileCalculator.h"
#include "core/geodesy/GeoMath.h"
#include "core/units/CoordinateParsing.h"
#include "core/run/AnalysisDetail.h"
#include "platform/qt/MainThreadJobs.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/ui/state/StateTestSupport.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/CoverageMapView.h"
#include "ui/widgets/panel/IconLabel.h"
#include "render/profile/PathProfileRenderer.h"
#include "render/map/ProfilePathOverlay.h"
#include "ui/widgets/profile/PathProfileKey.h"
#include "ui/widgets/profile/PathProfileView.h"
#include "ui/widgets/profile/PathProfileWindow.h"

using namespace vantorel;

namespace {

const GeoCoordinate site{36.578581, -118.291995};
// 12 km east, behind a hill 6 km out.
const GeoCoordinate destination = GeoMath::destination(site, 90.0, 12000.0);

std::shared_ptr<ElevationProviding> hill() {
  return std::make_shared<testing::HillTerrain>(GeoMath::destination(site, 90.0, 6000.0), 1200.0, 250.0, 2000.0);
}

PathProfile hillProfile(PropagationModelType model) {
  const SiteParameters parameters(site, 30.48, 6.0, 50.0, 146.52, 20.0, model, 1.5, 0.0);
  return PathProfileCalculator(hill()).computeProfile(parameters, destination);
}

bool near(QRgb pixel, const QColor& color, int tolerance = 12) {
  return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
         std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Whether some pixel in the column through `at`, within `reach` pixels above or
// below, has the colour: a 2-pixel antialiased line falls on either neighbour.
bool columnHas(const QImage& image, const QPointF& at, const QColor& color, int reach, int tolerance) {
  const QPoint centre = at.toPoint();
  for (int dy = -reach; dy <= reach; ++dy) {
    if (near(image.pixel(centre + QPoint(0, dy)), color, tolerance)) return true;
  }
  return false;
}

QString describe(QRgb pixel) {
  return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

CoverageMapView::Settings offlineMap() {
  CoverageMapView::Settings settings;
  settings.baseTiles.urlTemplate.clear();
  settings.baseTiles.cacheDirectory.clear();
  return settings;
}

std::unique_ptr<CoverageViewModel> viewModelOver(std::shared_ptr<ElevationProviding> provider) {
  return testing::makeViewModel(std::move(provider));
}

}  // namespace

class PathProfileViewTests : public QObject {
  Q_OBJECT

 private slots:
  void rendererPaintsGroundLineAndZoneWhereTheLayoutPutsThem() {
    const PathProfile profile = hillProfile(PropagationModelType::terrainDiffraction);
    QImage image(900, 420, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
      QPainter painter(&image);
      PathProfileRenderer::paint(painter, QRectF(0, 0, 900, 420), profile, UnitSystem::metric);
    }
    image.save(QStringLiteral("path-profile.png"));
    const PathProfileChartLayout layout = PathProfileChartLayout::of(QRectF(0, 0, 900, 420), profile);

    // Ground: a little below the bulged ground line at a few points along the path.
    for (std::size_t i : {std::size_t{10}, profile.points.size() / 2, profile.points.size() - 10}) {
      const PathProfilePoint& p = profile.points[i];
      const QPointF top = layout.toPixel(p.distanceMeters, p.groundElevationMeters + p.earthBulgeMeters);
      const QRgb pixel = image.pixel(top.toPoint() + QPoint(0, 8));
      QVERIFY2(near(pixel, PathProfileRenderer::groundColor), qPrintable(describe(pixel)));
    }
    // The antenna-to-antenna line, a quarter of the way along (clear of the hill's
    // marker), in the line's colour.
    const PathProfilePoint& quarter = profile.points[profile.points.size() / 4];
    const QPointF onLine = layout.toPixel(quarter.distanceMeters, quarter.lineHeightMeters);
    QVERIFY2(columnHas(image, onLine, PathProfileRenderer::lineColor, 1, 20),
             qPrintable(describe(image.pixel(onLine.toPoint()))));
    // and nowhere near it further up.
    QVERIFY(!columnHas(image, onLine - QPointF(0, 40), PathProfileRenderer::lineColor, 10, 60));
    // Inside the first Fresnel zone, between the line and its upper edge: the zone's
    // translucent blue over the white background.
    const QRgb inZone = image.pixel(
        layout.toPixel(quarter.distanceMeters, quarter.lineHeightMeters + quarter.firstFresnelRadiusMeters * 0.5)
            .toPoint());
    QVERIFY2(qBlue(inZone) > qRed(inZone) + 20 && qBlue(inZone) > 200, qPrintable(describe(inZone)));
    // Above the zone: background.
    const QRgb above = image.pixel(
        layout.toPixel(quarter.distanceMeters, quarter.lineHeightMeters + quarter.firstFresnelRadiusMeters * 1.5)
            .toPoint());
    QVERIFY2(near(above, PathProfileRenderer::backgroundColor, 3), qPrintable(describe(above)));

    // The main diffraction edge is marked on the hill's crest.
    QVERIFY(!profile.diffractionEdges.empty());
    const PathProfilePoint& crest = profile.points[static_cast<std::size_t>(profile.diffractionEdges[0].pointIndex)];
    const QPoint tip = layout.toPixel(crest.distanceMeters, crest.groundElevationMeters + crest.earthBulgeMeters).toPoint();
    QVERIFY2(columnHas(image, QPointF(tip + QPoint(0, -9)), PathProfileRenderer::edgeColor, 2, 30),
             qPrintable(describe(image.pixel(tip + QPoint(0, -9)))));
  }

  void lineOfSightMarksThePointOfLeastClearance() {
    const PathProfile profile = hillProfile(PropagationModelType::simpleLineOfSight);
    QVERIFY(profile.diffractionEdges.empty());
    QVERIFY(profile.limitingPointIndex.has_value());
    QImage image(900, 420, QImage::Format_ARGB32);
    {
      QPainter painter(&image);
      PathProfileRenderer::paint(painter, QRectF(0, 0, 900, 420), profile, UnitSystem::imperial);
    }
    const PathProfileChartLayout layout = PathProfileChartLayout::of(QRectF(0, 0, 900, 420), profile);
    const PathProfilePoint& limiting = profile.points[static_cast<std::size_t>(*profile.limitingPointIndex)];
    const QPointF at = layout.toPixel(limiting.distanceMeters, limiting.groundElevationMeters + limiting.earthBulgeMeters);
    QVERIFY2(columnHas(image, at, PathProfileRenderer::limitingPointColor, 2, 25),
             qPrintable(describe(image.pixel(at.toPoint()))));
  }

  void captionNamesTheScoreTheBandAndThePathInTheUnitSystem() {
    const PathProfile diffraction = hillProfile(PropagationModelType::terrainDiffraction);
    QCOMPARE(PathProfileRenderer::scoreText(diffraction), QString::asprintf("Talk-out level %.1f dBm", diffraction.score));
    const PathProfile lineOfSight = hillProfile(PropagationModelType::simpleLineOfSight);
    QCOMPARE(PathProfileRenderer::scoreText(lineOfSight),
             QString::asprintf("Talk-out Fresnel clearance %.1f %%", lineOfSight.score));
    QCOMPARE(PathProfileRenderer::linkText(lineOfSight), QStringLiteral("The same clearance both ways"));
    // Both levels whatever the direction, the score in the profile's own.
    PathProfile talkIn = diffraction;
    talkIn.direction = LinkDirection::talkIn;
    talkIn.score = *talkIn.talkInLevelDbm;
    QCOMPARE(PathProfileRenderer::scoreText(talkIn), QString::asprintf("Talk-in level %.1f dBm", talkIn.score));
    QCOMPARE(PathProfileRenderer::linkText(talkIn),
             QString::asprintf("Talk-out %.1f dBm at the station, talk-in %.1f dBm at the repeater",
                               *diffraction.talkOutLevelDbm, *diffraction.talkInLevelDbm));
    QVERIFY(lineOfSight.score < 0.0);
    QCOMPARE(PathProfileRenderer::bandText(lineOfSight), QStringLiteral("No coverage band"));
    QVERIFY(diffraction.band.has_value());
    QCOMPARE(PathProfileRenderer::bandText(diffraction), QString::fromStdString(diffraction.band->label));

    QCOMPARE(PathProfileRenderer::pathText(diffraction, UnitSystem::metric), QStringLiteral("12.00 km at 90.0°"));
    QCOMPARE(PathProfileRenderer::pathText(diffraction, UnitSystem::imperial), QStringLiteral("7.46 mi at 90.0°"));
  }

  // With a vertical pattern the caption says where the point lies in it and what
  // that costs, on a line of its own.
  void aVerticalPatternAddsTheAngleAndTheLoss() {
    PathProfile profile = hillProfile(PropagationModelType::terrainDiffraction);
    QVERIFY(PathProfileRenderer::verticalPatternText(profile).isEmpty());
    const double plainTop = PathProfileChartLayout::of(QRectF(0, 0, 900, 420), profile).plot.top();
    profile.verticalPattern = VerticalPatternLoss{8.6666, 14.25};
    QCOMPARE(PathProfileRenderer::verticalPatternText(profile),
             QStringLiteral("8.7° below the antenna: vertical pattern 14.3 dB down"));
    QVERIFY(PathProfileChartLayout::of(QRectF(0, 0, 900, 420), profile).plot.top() > plainTop);
    profile.verticalPattern = VerticalPatternLoss{-1.04, 0.0};
    QCOMPARE(PathProfileRenderer::verticalPatternText(profile),
             QStringLiteral("1.0° above the antenna: vertical pattern 0.0 dB down"));
    PathProfile lineOfSight = hillProfile(PropagationModelType::simpleLineOfSight);
    lineOfSight.verticalPattern = VerticalPatternLoss{2.0, 3.0};
    QCOMPARE(PathProfileRenderer::verticalPatternText(lineOfSight),
             QStringLiteral("2.0° below the antenna: vertical pattern 3.0 dB down (not in a clearance)"));
  }

  // Under Longley-Rice the caption adds the mode, the reference attenuation and the
  // horizons, and the chart marks the horizon on the hill.
  void longleyRiceShowsTheModeTheAttenuationAndTheHorizons() {
    const PathProfile profile = hillProfile(PropagationModelType::longleyRice);
    QVERIFY(profile.longleyRice.has_value());
    const LongleyRiceResult& prediction = *profile.longleyRice;
    QCOMPARE(prediction.propagationMode, PropagationMode::diffraction);
    QCOMPARE(PathProfileRenderer::longleyRiceModeText(profile),
             QString::asprintf("Diffraction, reference attenuation %.1f dB", prediction.referenceAttenuationDb));
    QCOMPARE(PathProfileRenderer::longleyRiceHorizonsText(profile, UnitSystem::metric),
             QString::asprintf("Horizons %.2f km from the site (%.2f°), %.2f km from the receiver (%.2f°)",
                               prediction.transmitterHorizon.distanceMeters / 1000.0,
                               GeoMath::radiansToDegrees(prediction.transmitterHorizon.elevationAngleRadians),
                               prediction.receiverHorizon.distanceMeters / 1000.0,
                               GeoMath::radiansToDegrees(prediction.receiverHorizon.elevationAngleRadians)));
    QVERIFY(
        PathProfileRenderer::longleyRiceHorizonsText(profile, UnitSystem::imperial).contains(QStringLiteral(" mi ")));
    QCOMPARE(PathProfileRenderer::scoreText(profile), QString::asprintf("Talk-out level %.1f dBm", profile.score));
    const PathProfile diffraction = hillProfile(PropagationModelType::terrainDiffraction);
    QVERIFY(PathProfileRenderer::longleyRiceModeText(diffraction).isEmpty());
    QVERIFY(PathProfileRenderer::longleyRiceHorizonsText(diffraction, UnitSystem::metric).isEmpty());

    // The site's horizon is on the hill, 6 km out: where the line from the site grazes
    // its near flank, a little short of the crest, so within a sample before it.
    QVERIFY(prediction.transmitterHorizon.distanceMeters <= 6000.0 + 1.0);
    QVERIFY(prediction.transmitterHorizon.distanceMeters >= 6000.0 - profile.sampleSpacingMeters - 1.0);
    QImage image(900, 420, QImage::Format_ARGB32);
    {
      QPainter painter(&image);
      PathProfileRenderer::paint(painter, QRectF(0, 0, 900, 420), profile, UnitSystem::metric);
    }
    const PathProfileChartLayout layout = PathProfileChartLayout::of(QRectF(0, 0, 900, 420), profile);
    QVERIFY(layout.plot.top() > PathProfileChartLayout::of(QRectF(0, 0, 900, 420), diffraction).plot.top());
    const PathProfilePoint* crest = &profile.points.front();
    for (const PathProfilePoint& p : profile.points) {
      if (std::abs(p.distanceMeters - prediction.transmitterHorizon.distanceMeters) <
          std::abs(crest->distanceMeters - prediction.transmitterHorizon.distanceMeters)) {
        crest = &p;
      }
    }
    const QPointF at = layout.toPixel(crest->distanceMeters, crest->groundElevationMeters + crest->earthBulgeMeters);
    QVERIFY2(columnHas(image, at, PathProfileRenderer::horizonColor, 2, 25),
             qPrintable(describe(image.pixel(at.toPoint()))));
  }

  void ctrlClickAndTheContextMenuAskForTheProfileWhileDragPans() {
    CoverageMapView view(std::nullopt, site, QStringLiteral("Repeater"), offlineMap());
    view.resize(600, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy requests(&view, &CoverageMapView::pathProfileRequested);

    const QPoint point(420, 160);
    const GeoCoordinate expected = view.projection().pixelToCoordinate(QPointF(point));
    const MapRegion before = view.cameraRegion();
    QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier, point);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier, point);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<GeoCoordinate>(), expected);
    QVERIFY(view.cameraRegion() == before);

    // A plain drag pans and asks for nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 250));
    QMouseEvent move(QEvent::MouseMove, QPointF(360, 300), view.mapToGlobal(QPointF(360, 300)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(360, 300));
    QVERIFY(!(view.cameraRegion() == before));
    QCOMPARE(requests.count(), 1);

    // Right click: the menu's one entry asks for the point clicked on.
    const QPoint clicked(150, 380);
    const GeoCoordinate clickedCoordinate = view.projection().pixelToCoordinate(QPointF(clicked));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, clicked, view.mapToGlobal(clicked));
    QApplication::sendEvent(&view, &menuEvent);
    auto* menu = view.findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), qsizetype{1});
    QCOMPARE(menu->actions().front()->text(), QStringLiteral("Path Profile to Here"));
    menu->actions().front()->trigger();
    QCOMPARE(requests.count(), 2);
    QCOMPARE(requests.at(1).at(0).value<GeoCoordinate>(), clickedCoordinate);
    menu->close();

    // The menu key, wherever the pointer is: the map's centre, which the arrow keys
    // pan and the zoom keys zoom about.
    const QPoint pointer(5, 5);
    QContextMenuEvent keyEvent(QContextMenuEvent::Keyboard, pointer, view.mapToGlobal(pointer));
    QApplication::sendEvent(&view, &keyEvent);
    QMenu* keyMenu = nullptr;
    for (QMenu* candidate : view.findChildren<QMenu*>()) {
      keyMenu = candidate != menu ? candidate : keyMenu;
    }
    QVERIFY(keyMenu != nullptr);
    keyMenu->actions().front()->trigger();
    QCOMPARE(requests.count(), 3);
    QCOMPARE(requests.at(2).at(0).value<GeoCoordinate>(),
             view.projection().pixelToCoordinate(QRectF(view.rect()).center()));
    keyMenu->close();
  }

  // Near the antimeridian the map shows the world again east of 180°; a click there
  // asks for the real place, at a longitude a profile accepts.
  void aClickPastTheAntimeridianAsksForTheRealPlace() {
    const GeoCoordinate fiji{-17.7, 179.9};
    CoverageMapView view(std::nullopt, fiji, QStringLiteral("Repeater"), offlineMap());
    view.resize(600, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy requests(&view, &CoverageMapView::pathProfileRequested);
    const QPoint east(580, 250);
    const GeoCoordinate shown = view.projection().pixelToCoordinate(QPointF(east));
    QVERIFY2(shown.longitude > 180.0, qPrintable(QString::number(shown.longitude)));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, east);
    QCOMPARE(requests.count(), 1);
    const GeoCoordinate asked = requests.at(0).at(0).value<GeoCoordinate>();
    QCOMPARE(asked.latitude, shown.latitude);
    QVERIFY(std::abs(asked.longitude - (shown.longitude - 360.0)) < 1e-9);
  }

  void windowShowsTheProfileOfTheCurrentInputs() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    coverage->inputs().setUnitSystem(UnitSystem::metric);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    QVERIFY(window.isVisible());
    QVERIFY(window.viewModel().isComputing());
    QVERIFY(!window.statusLine()->isHidden());
    testing::finishBackgroundRuns();

    QVERIFY(!window.viewModel().isComputing());
    QVERIFY(window.statusLine()->isHidden());
    QVERIFY(window.errorLine()->isHidden());
    QVERIFY(window.chart()->profile().has_value());
    const PathProfile expected = PathProfileCalculator(coverage->elevationProvider())
                                     .computeProfile(*coverage->inputs().currentParameters(), destination);
    QCOMPARE(window.chart()->profile()->score, expected.score);
    QCOMPARE(window.chart()->profile()->points.size(), expected.points.size());
    QCOMPARE(window.chart()->unitSystem(), UnitSystem::metric);
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("Path Profile to ")));

    // The chart follows the unit system.
    coverage->inputs().setUnitSystem(UnitSystem::imperial);
    QCOMPARE(window.chart()->unitSystem(), UnitSystem::imperial);
  }

  // The chart's key names what it draws, the model's marks included; the result is
  // text too (selectable, and the chart's accessible description).
  void theWindowHasAKeyAndTheResultInWords() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QCOMPARE(window.accessibleName(), "Path Profile");
    auto* key = window.findChild<PathProfileKey*>();
    QVERIFY(key && key->isVisibleTo(&window));
    const QStringList entries = key->entries();
    QCOMPARE(entries.mid(0, 3), (QStringList{"Ground, with the earth's bulge", "Antenna to antenna",
                                             "First Fresnel zone"}));
    QVERIFY(entries.contains("Diffraction edge"));  // the hill is one
    const PathProfile& profile = *window.chart()->profile();
    const QString words = PathProfileRenderer::resultText(profile, UnitSystem::imperial);
    QVERIFY(words.startsWith(PathProfileRenderer::scoreText(profile) + QStringLiteral(" \u2014 ") +
                             PathProfileRenderer::bandText(profile) + "\n" + PathProfileRenderer::linkText(profile) +
                             "\n" + PathProfileRenderer::pathText(profile, UnitSystem::imperial)));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("resultText"))->text(), words);
    QCOMPARE(window.chart()->accessibleDescription(), words);
    QCOMPARE(window.chart()->accessibleName(), "Path profile chart");

    coverage->inputs().setPropagationModel(PropagationModelType::simpleLineOfSight);
    window.viewModel().refresh();
    testing::finishBackgroundRuns();
    QVERIFY(key->entries().contains("Least clearance"));
    QVERIFY(!key->entries().contains("Diffraction edge"));
  }

  // The point under the mouse, or moved with the arrow keys, is read out: its
  // distance, the ground, the line, the clearance and the Fresnel zone.
  void theChartReadsOutThePointUnderTheMouse() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    coverage->inputs().setUnitSystem(UnitSystem::metric);
    PathProfileWindow window(coverage.get());
    window.resize(800, 600);
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PathProfileView* chart = window.chart();
    auto* readout = window.findChild<QLabel*>(QStringLiteral("hoverReadout"));
    QCOMPARE(readout->text(), "Point at the chart, or use the arrow keys, to read the heights there.");
    const PathProfile& profile = *chart->profile();
    const auto layout = PathProfileChartLayout::of(QRectF(chart->rect()), profile);
    const std::size_t middle = profile.points.size() / 2;
    const PathProfilePoint& p = profile.points[middle];
    const QPoint at = layout.toPixel(p.distanceMeters, p.groundElevationMeters).toPoint();
    QTest::mouseMove(chart, at);
    QTRY_COMPARE(chart->hoveredPoint(), std::optional(middle));
    QCOMPARE(readout->text(), PathProfileRenderer::readoutText(profile, middle, UnitSystem::metric));
    QVERIFY(readout->text().startsWith(QStringLiteral("At 6.00 km: ground ")));
    QVERIFY(readout->text().contains(QStringLiteral(", clearance ")));

    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Right);
    QCOMPARE(chart->hoveredPoint(), std::optional(middle + 1));
    QTest::keyClick(chart, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(chart->hoveredPoint(), std::optional(middle - 9));
    QCOMPARE(PathProfileRenderer::pointAt(layout, profile, layout.plot.left() - 5.0), std::nullopt);
    QCOMPARE(PathProfileRenderer::pointAt(layout, profile, layout.plot.right()), std::optional(profile.points.size() - 1));
  }

  // The end point can be typed; a text that is no pair says so and keeps the chart.
  void theEndPointCanBeTyped() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    PathProfileWindow window(coverage.get());
    window.show();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("endPointField"));
    QVERIFY(field);
    QTest::keyClicks(field, QString::fromStdString(CoordinateParsing::format(destination)));
    QTest::keyClick(field, Qt::Key_Return);
    testing::finishBackgroundRuns();
    QVERIFY(window.chart()->profile().has_value());
    QVERIFY(GeoMath::distanceMeters(window.chart()->profile()->destination, destination) < 0.5);
    QCOMPARE(field->text(), QString());

    QTest::keyClicks(field, QStringLiteral("somewhere"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("showProfileButton")), Qt::LeftButton);
    QVERIFY(!window.errorLine()->isHidden());
    QVERIFY(window.errorLine()->text().startsWith(QStringLiteral("Couldn't parse \"somewhere\"")));
    QCOMPARE(field->text(), QStringLiteral("somewhere"));
  }

  // A changed input marks the profile as of the earlier inputs, with Update; a run's
  // end or Update draws it again with the inputs of now.
  void aChangedInputMarksTheProfileStale() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(!window.viewModel().isOutdated());
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("staleNote"))->isHidden());
    coverage->inputs().setUnitSystem(UnitSystem::metric);  // a view of the inputs, no input
    QVERIFY(!window.viewModel().isOutdated());
    coverage->inputs().setTransmitPowerWatts(5.0);
    QVERIFY(window.viewModel().isOutdated());
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("staleNote"))->isHidden());
    coverage->inputs().setTransmitPowerWatts(50.0);  // back as it was
    QVERIFY(!window.viewModel().isOutdated());
    coverage->inputs().setAnalysisDetail(AnalysisDetail::fine);
    QVERIFY(window.viewModel().isOutdated());
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("updateProfileButton")), Qt::LeftButton);
    QVERIFY(!window.viewModel().isOutdated());
    testing::finishBackgroundRuns();
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("staleNote"))->isHidden());
    QVERIFY(window.chart()->profile().has_value());
  }

  // Every input the profile is computed with marks it stale when it changes: the
  // offset, the tilt of a pattern with a vertical cut, the elevation files and the
  // land cover too, as the map's wedges are marked.
  void eachInputOfTheProfileMarksItStale_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("calibration offset") << 0;
    QTest::newRow("downtilt") << 1;
    QTest::newRow("elevation files") << 2;
    QTest::newRow("land cover") << 3;
  }
  void eachInputOfTheProfileMarksItStale() {
    QFETCH(int, change);
    auto coverage = viewModelOver(hill());
    CoverageInputs& inputs = coverage->inputs();
    inputs.setMaxAnalysisRangeKm(20.0);
    auto pattern = std::make_shared<AntennaPattern>();
    pattern->verticalLossDb.emplace();
    pattern->verticalLossDb->fill(3.0);
    inputs.setAntennaPattern(pattern);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(!window.viewModel().isOutdated());
    switch (change) {
      case 0:
        inputs.setCalibrationOffsetDb(4.5);
        break;
      case 1:
        inputs.setAntennaDowntiltDegrees(6.0);
        break;
      case 2:
        inputs.setElevationFilePaths({"/nowhere/lidar.tif"});
        break;
      default:
        inputs.setLandCover(std::filesystem::path("/nowhere/worldcover.tif"), std::nullopt);
    }
    QVERIFY(window.viewModel().isOutdated());
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("staleNote"))->isHidden());
  }

  // Escape and Ctrl+W close the window, as the desktop's own windows close.
  void escapeAndCtrlWCloseTheWindow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << static_cast<int>(Qt::Key_Escape) << 0;
    QTest::newRow("Ctrl+W") << static_cast<int>(Qt::Key_W) << static_cast<int>(Qt::ControlModifier);
  }
  void escapeAndCtrlWCloseTheWindow() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto coverage = viewModelOver(hill());
    PathProfileWindow window(coverage.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    QTRY_VERIFY(!window.isVisible());
  }

  // While the window shows a profile, the map draws its path and marks its end;
  // closed, the mark goes.
  void theMapMarksThePathWhileTheWindowShowsIt() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    CoverageMapView map(std::nullopt, site, QStringLiteral("Repeater"), offlineMap());
    map.resize(600, 500);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    const QImage without = map.grab().toImage();
    PathProfileWindow window(coverage.get());
    connect(&window, &PathProfileWindow::shownEndPointChanged, &map,
            [&] { map.setProfilePath(window.shownEndPoint()); });
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QCOMPARE(map.profilePath(), std::optional(destination));
    const QImage with = map.grab().toImage();
    const QPoint end = map.projection().coordinateToPixel(destination).toPoint();
    QVERIFY2(near(with.pixel(end), ProfilePathOverlay::pathColor, 20), qPrintable(describe(with.pixel(end))));
    QVERIFY(!near(without.pixel(end), ProfilePathOverlay::pathColor, 20));
    window.close();
    QCOMPARE(map.profilePath(), std::nullopt);
  }

  // At a finer Detail the runs sample closer together, and so does the profile: it
  // samples where the wedges it explains were sampled.
  void theProfileSamplesAtTheSpacingOfTheDetail() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    coverage->inputs().setAnalysisDetail(AnalysisDetail::fine);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(window.chart()->profile().has_value());
    PathProfileCalculator fine(coverage->elevationProvider());
    fine.bearingCount = bearingCount(AnalysisDetail::fine);
    fine.samplesPerBearing = samplesPerBearing(AnalysisDetail::fine);
    const PathProfile expected = fine.computeProfile(*coverage->inputs().currentParameters(), destination);
    QCOMPARE(window.chart()->profile()->sampleSpacingMeters, expected.sampleSpacingMeters);
    QCOMPARE(window.chart()->profile()->points.size(), expected.points.size());
    QCOMPARE(window.chart()->profile()->score, expected.score);
  }

  // A run that finishes after the chart was drawn (another model, other inputs)
  // brings the chart up to date; before the first profile there is none to redo.
  void aFinishedRunRefreshesTheChart() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    PathProfileWindow window(coverage.get());
    coverage->run().runCoverageCalculation();
    testing::finishBackgroundRuns();
    QVERIFY(coverage->run().coverageResult().has_value());
    QVERIFY(!window.viewModel().destination().has_value());
    QVERIFY(!window.chart()->profile().has_value());

    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QCOMPARE(window.chart()->profile()->siteParameters.propagationModel, PropagationModelType::terrainDiffraction);

    coverage->inputs().setPropagationModel(PropagationModelType::simpleLineOfSight);
    coverage->inputs().setAntennaHeightMeters(60.0);
    QCOMPARE(window.chart()->profile()->siteParameters.propagationModel, PropagationModelType::terrainDiffraction);
    coverage->run().runCoverageCalculation();
    testing::finishBackgroundRuns();  // the run, then the profile it asked for
    testing::finishBackgroundRuns();
    QVERIFY(coverage->run().coverageResult().has_value());
    QVERIFY(window.chart()->profile().has_value());
    QCOMPARE(window.chart()->profile()->siteParameters, coverage->run().coverageResult()->siteParameters);
    QCOMPARE(window.chart()->profile()->siteParameters.propagationModel, PropagationModelType::simpleLineOfSight);
    QCOMPARE(window.viewModel().destination(), std::optional(destination));
  }

  // The window scores in the direction the map shows, asks again when another is
  // picked, and names it; both levels are there whatever the direction.
  void theWindowScoresInTheDirectionPicked() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    const PathProfile out = *window.chart()->profile();
    QCOMPARE(out.direction, LinkDirection::talkOut);
    QCOMPARE(out.score, *out.talkOutLevelDbm);
    coverage->inputs().setLinkDirection(LinkDirection::talkIn);
    testing::finishBackgroundRuns();
    const PathProfile in = *window.chart()->profile();
    QCOMPARE(in.direction, LinkDirection::talkIn);
    QCOMPARE(in.score, *in.talkInLevelDbm);
    QCOMPARE(*in.talkOutLevelDbm, *out.talkOutLevelDbm);
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("resultText"))->text().startsWith("Talk-in level "));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("resultText"))->text().contains(PathProfileRenderer::linkText(in)));
  }

  // Under Longley-Rice the window's profile is made with the window's settings for it.
  void windowScoresWithTheLongleyRiceSettings() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    coverage->inputs().setPropagationModel(PropagationModelType::longleyRice);
    LongleyRiceSettings settings;
    settings.climate = RadioClimate::equatorial;
    settings.percentages = TimeLocationSituation{95.0, 50.0, 50.0};
    coverage->inputs().setLongleyRiceSettings(settings);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(window.errorLine()->isHidden());
    QVERIFY(window.chart()->profile().has_value());
    const PathProfile expected =
        PathProfileCalculator(coverage->elevationProvider())
            .computeProfile(*coverage->inputs().currentParameters(), ModelSettings{settings}, destination);
    QCOMPARE(window.chart()->profile()->score, expected.score);
    QVERIFY(window.chart()->profile()->modelSettings.longleyRice == settings);
    QVERIFY(window.chart()->profile()->longleyRice.has_value());

    // What the model cannot take is refused as a run refuses it.
    coverage->inputs().setFrequencyMHz(19.0);
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(!window.errorLine()->isHidden());
  }

  // A directional antenna shapes the profile as it shapes the run: the pattern's
  // offset on the path's bearing, nothing without a pattern.
  void windowScoresWithTheAntennaPatternOnThePathsBearing() {
    auto coverage = viewModelOver(hill());
    coverage->inputs().setMaxAnalysisRangeKm(20.0);
    auto pattern = std::make_shared<AntennaPattern>();
    for (int degree = 0; degree < 360; ++degree) {
      pattern->horizontalLossDb[static_cast<std::size_t>(degree)] = degree < 45 || degree > 315 ? 0.0 : 20.0;
    }
    coverage->inputs().setAntennaPattern(pattern);
    coverage->inputs().setAntennaAzimuthDegrees(270.0);  // pointing away from the destination
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(window.chart()->profile().has_value());
    const SiteParameters parameters = *coverage->inputs().currentParameters();
    const PathProfile expected = PathProfileCalculator(coverage->elevationProvider())
                                     .computeProfile(parameters, destination, makeGainOffsetFunction(pattern, 270.0));
    const PathProfile omnidirectional =
        PathProfileCalculator(coverage->elevationProvider()).computeProfile(parameters, destination);
    QCOMPARE(window.chart()->profile()->score, expected.score);
    QVERIFY(std::abs(omnidirectional.score - expected.score - 20.0) < 1e-9);

    coverage->inputs().clearAntennaPattern();
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QCOMPARE(window.chart()->profile()->score, omnidirectional.score);
  }

  void windowShowsWhyAProfileCannotBeHad_data() {
    QTest::addColumn<QString>("latitudeText");
    QTest::addColumn<double>("powerWatts");
    QTest::addColumn<bool>("toTheSite");
    QTest::addColumn<QString>("message");
    QTest::newRow("invalid site") << "abc" << 50.0 << false
                                  << "Enter a valid latitude (-90 to 90) and longitude (-180 to 180) first.";
    QTest::newRow("no power") << "36.578581" << 0.0 << false
                              << "Power, frequency, and analysis range must be positive numbers.";
    QTest::newRow("the site itself") << "36.578581" << 50.0 << true
                                     << "The destination is the site itself; a path profile needs another point.";
  }

  void windowShowsWhyAProfileCannotBeHad() {
    QFETCH(QString, latitudeText);
    QFETCH(double, powerWatts);
    QFETCH(bool, toTheSite);
    QFETCH(QString, message);
    auto coverage = viewModelOver(hill());
    PathProfileWindow window(coverage.get());
    // A profile first, so the failure is seen to replace it.
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QVERIFY(window.chart()->profile().has_value());

    coverage->inputs().setLatitudeText(latitudeText);
    coverage->inputs().setTransmitPowerWatts(powerWatts);
    window.showProfileTo(toTheSite ? site : destination);
    testing::finishBackgroundRuns();
    QVERIFY(!window.chart()->profile().has_value());
    QVERIFY(!window.errorLine()->isHidden());
    QCOMPARE(window.errorLine()->text(), message);
    QVERIFY2(!coverage->messages().errorMessage().has_value(), "the main window's message is left alone");
  }

  void terrainFailureIsShownAndALaterRequestWins() {
    auto failing = std::make_shared<testing::FakeElevationSource>();
    failing->failAt(3, [] { throw std::runtime_error("Elevation server returned HTTP 503"); });
    auto coverage = viewModelOver(failing);
    PathProfileWindow window(coverage.get());
    window.showProfileTo(destination);
    testing::finishBackgroundRuns();
    QCOMPARE(window.errorLine()->text(), QStringLiteral("Path profile failed: Elevation server returned HTTP 503"));

    // Two requests in a row, the first one's answer held back until the second one
    // is shown: the late answer does not replace it.
    const GeoCoordinate first = GeoMath::destination(site, 10.0, 5000.0);
    // The held-back request keeps one pool thread; the second needs another, even
    // on a machine with one core.
    QThreadPool& pool = qt::backgroundRunPool();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, 2));
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    // Whatever way the test ends, the held-back lookup is let go before the locals
    // it refers to are gone.
    struct Release {
      std::promise<void>& gate;
      QThreadPool& pool;
      int threads;
      bool released = false;
      void now() {
        if (!released) gate.set_value();
        released = true;
      }
      ~Release() {
        now();
        testing::finishBackgroundRuns();
        pool.setMaxThreadCount(threads);
      }
    } release{gate, pool, threads};
    std::atomic<int> heldBack{0};
    auto gated = std::make_shared<testing::ScriptedTerrain>([&](const GeoCoordinate& c) {
      if (GeoMath::distanceMeters(c, first) < 1.0) {
        ++heldBack;
        opened.wait();
      }
      return 100.0;
    });
    auto gatedCoverage = viewModelOver(gated);
    PathProfileWindow second(gatedCoverage.get());
    second.showProfileTo(first);
    QTRY_COMPARE(heldBack.load(), 1);
    second.showProfileTo(destination);
    QTRY_VERIFY(second.chart()->profile().has_value());
    QCOMPARE(second.chart()->profile()->destination, destination);
    release.now();
    testing::finishBackgroundRuns();
    QCOMPARE(second.chart()->profile()->destination, destination);
    QVERIFY(!second.viewModel().isComputing());
  }
};

QTEST_MAIN(PathProfileViewTests)
#include "PathProfileViewTests.moc"
