#include "app/ContentView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

#include "app/AboutDialog.h"
#include "app/DesktopParts.h"
#include "app/UserGuideWindow.h"
#include "app/WindowPlacement.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/ProfileSummaryFormatter.h"
#include "ui/widgets/SitesListView.h"
#include "ui/widgets/profile/PathProfileWindow.h"

namespace vantorel {

namespace {
const QString geometryKey = QStringLiteral("window/geometry");

ContentView::Settings programSettings() {
  ContentView::Settings settings;
  settings.rememberedState = DesktopParts::rememberedState();
  return settings;
}
}  // namespace

ContentView::ContentView(QWidget* parent) : ContentView(programSettings(), parent) {}

ContentView::ContentView(Settings settings, QWidget* parent)
    : QMainWindow(parent),
      viewModel_(settings.viewModel ? std::move(settings.viewModel) : DesktopParts::viewModel()),
      openURL_(settings.panel.openURL),
      rememberedState_(std::move(settings.rememberedState)) {
  setWindowTitle(QStringLiteral("Vantorel"));

  if (settings.map.elevationCacheDirectory.isEmpty()) {
    // The relief is shaded from the height files the window's own runs cache.
    settings.map.elevationCacheDirectory = viewModel_->heightFileDirectory();
  }
  if (!settings.map.openURL) {
    settings.map.openURL = openURL_;
  }
  sitesList_ = new SitesListView(*viewModel_, settings.panel);
  reportsPanel_ = new ReportsPanel(viewModel_.get(), settings.panel);
  panel_ = new ParametersPanel(viewModel_.get(), std::move(settings.panel));
  panel_->setMinimumWidth(sidebarMinimumWidth);
  panel_->setMaximumWidth(sidebarMaximumWidth);
  map_ = new CoverageMapView(viewModel_->run().shownResult(), viewModel_->inputs().siteLocation(), siteLabel(),
                             std::move(settings.map));

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->addWidget(panel_);
  splitter_->addWidget(map_);
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(splitter_);
  // Beside the panel, on the window's left edge; it can be closed and brought back.
  sitesDock_ = new QDockWidget(QStringLiteral("Sites"), this);
  sitesDock_->setObjectName(QStringLiteral("sitesDock"));
  sitesDock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  sitesDock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  sitesDock_->setWidget(sitesList_);
  addDockWidget(Qt::LeftDockWidgetArea, sitesDock_);
  // Under the map and the panel, from the first reports read on; closing it only
  // hides it, and loading reports shows it again.
  reportsDock_ = new QDockWidget(QStringLiteral("Reports"), this);
  reportsDock_->setObjectName(QStringLiteral("reportsDock"));
  reportsDock_->setWidget(reportsPanel_);
  reportsDock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  reportsDock_->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, reportsDock_);
  reportsDock_->hide();
  menus_ = new WindowMenus(menuBar(), panel_, reportsPanel_, map_, sitesDock_->toggleViewAction(), this);
  connect(menus_->actions().help, &QAction::triggered, this, &ContentView::showUserGuide);
  connect(menus_->actions().about, &QAction::triggered, this, &ContentView::showAbout);
  placeOnScreen();
  // Wider than usual only where a larger font needs it; beyond the widest sidebar
  // the form scrolls sideways.
  const int sidebarWidth = std::clamp(panel_->preferredWidth(), sidebarIdealWidth, sidebarMaximumWidth);
  splitter_->setSizes({sidebarWidth, std::max(width() - sidebarWidth, 1)});
  // The Sites list takes its room from the panel and the map. A window without that
  // room to spare (a small screen, 2x scaling) opens without it: View > Sites
  // brings it, and so do the sites of a network loaded.
  if (width() < minimumWidthPixels + SitesListView::preferredWidth) {
    sitesDock_->hide();
  }
  connect(&viewModel_->network(), &CoverageNetwork::sitesChanged, this, [this] {
    if (!viewModel_->network().sites().empty() && !sitesDock_->isVisible()) {
      sitesDock_->show();
    }
  });

  connect(&viewModel_->run(), &CoverageRun::shownResultChanged, this, &ContentView::scheduleMapUpdate);
  // The map's Talk-out / Talk-in / Both ways picker is the inputs' direction.
  connect(map_, &CoverageMapView::directionChosen, this,
          [this](LinkDirection direction) { viewModel_->inputs().setLinkDirection(direction); });
  connect(&viewModel_->run(), &CoverageRun::resultIsOutdatedChanged, this, &ContentView::scheduleMapUpdate);
  // A run just made is what the map shows, not the network's layers over it (a new
  // network shows its best server the same way); the toggle goes back to them.
  connect(&viewModel_->run(), &CoverageRun::coverageResultChanged, this, [this] {
    if (viewModel_->run().coverageResult()) {
      map_->model().setNetworkLayer(std::nullopt);
    }
  });
  connect(&viewModel_->inputs(), &CoverageInputs::siteLocationChanged, this, &ContentView::scheduleMapUpdate);
  connect(&viewModel_->network(), &CoverageNetwork::sitesChanged, this, &ContentView::scheduleMapUpdate);
  connect(&viewModel_->network(), &CoverageNetwork::resultChanged, this, &ContentView::scheduleMapUpdate);
  connect(&viewModel_->network(), &CoverageNetwork::resultIsOutdatedChanged, this, &ContentView::scheduleMapUpdate);
  connect(map_, &CoverageMapView::pathProfileRequested, this, &ContentView::showPathProfile);
  // The export offers the formats of the layer the map shows.
  connect(&map_->model(), &CoverageMapModel::contentChanged, this,
          [this] { panel_->setShownLayer(map_->model().layer()); });
  connect(&viewModel_->inputs(), &CoverageInputs::unitSystemChanged, this, &ContentView::refreshMapDescription);
  // The base map says once what it left out; the status line shows it as a sentence.
  connect(&map_->baseTiles(), &MapTileModel::notice, this, [this](const QString& text) {
    QString sentence = text;
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    viewModel_->messages().setStatusMessage(sentence + QLatin1Char('.'));
  });
  connect(reportsPanel_, &ReportsPanel::mapPointsChanged, this, [this] {
    map_->model().setReportPoints(ReportsPanel::mapPointsOf(*viewModel_));
  });
  connect(&viewModel_->reports(), &SignalReports::changed, this, [this] {
    // From the reading on, so a large file shows that it is being read.
    if ((viewModel_->reports().hasReports() || viewModel_->reports().isBusy()) && !reportsDock_->isVisible()) {
      reportsDock_->show();
    }
  });
  refreshMapDescription();
}

void ContentView::placeOnScreen() {
  const QRect available = screen()->availableGeometry();
  setMinimumSize(WindowPlacement::fitted(QSize(minimumWidthPixels, minimumHeightPixels), available));
  if (rememberedState_ && restoreGeometry(rememberedState_->value(geometryKey).toByteArray())) {
    // Remembered on a larger screen, or on one that is gone: back inside this one.
    if (!isMaximized() && !isFullScreen()) {
      setGeometry(WindowPlacement::keptInside(geometry(), available));
    }
    return;
  }
  setGeometry(WindowPlacement::firstGeometry(sizeHint(), available));
}

void ContentView::refreshMapDescription() {
  const auto& result = map_->model().coverageResult();
  map_->setAccessibleDescription(
      result ? ProfileSummaryFormatter::coverageInWords(*result, viewModel_->inputs().unitSystem())
             : QStringLiteral("No coverage calculated yet."));
}

void ContentView::showUserGuide() {
  if (!userGuideWindow_) {
    userGuideWindow_ = openURL_ ? new UserGuideWindow(openURL_, this) : new UserGuideWindow(this);
  }
  userGuideWindow_->show();
  userGuideWindow_->raise();
  userGuideWindow_->activateWindow();
}

void ContentView::showAbout() {
  if (!aboutDialog_) {
    aboutDialog_ = new AboutDialog(openURL_, this);
  }
  aboutDialog_->show();
  aboutDialog_->raise();
  aboutDialog_->activateWindow();
}

void ContentView::closeEvent(QCloseEvent* event) {
  // Nobody is left to see the run: its downloads and remaining work stop now, not
  // when the window object goes.
  viewModel_->run().cancelCoverageCalculation();
  viewModel_->network().cancelNetworkCalculation();
  if (rememberedState_) {
    rememberedState_->setValue(geometryKey, saveGeometry());
  }
  QMainWindow::closeEvent(event);
}

void ContentView::showPathProfile(const GeoCoordinate& destination) {
  if (!pathProfileWindow_) {
    pathProfileWindow_ = new PathProfileWindow(viewModel_.get(), this);
    // The map marks the path and its end while the window shows them.
    connect(pathProfileWindow_, &PathProfileWindow::shownEndPointChanged, this,
            [this] { map_->setProfilePath(pathProfileWindow_->shownEndPoint()); });
  }
  pathProfileWindow_->showProfileTo(destination);
}

ContentView::~ContentView() {
  // The widgets hold the view model; they go first.
  delete pathProfileWindow_;
  delete sitesDock_;
  delete reportsDock_;
  delete splitter_;
}

void ContentView::scheduleMapUpdate() {
  // One operation may change the result and the site in turn (loading a profile):
  // the map sees both new values together, as one change. A posted call, not a
  // zero timer: posted calls keep their order with the run's own posted outcome, so
  // a run that ends at once still shows the map its cleared result first.
  if (mapUpdatePending_) {
    return;
  }
  mapUpdatePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        mapUpdatePending_ = false;
        map_->update(viewModel_->run().shownResult(), viewModel_->inputs().siteLocation(), siteLabel());
        std::vector<NetworkSiteMarker> sites;
        for (const NetworkSite& site : viewModel_->network().sites()) {
          sites.push_back({site.location, QString::fromStdString(site.name)});
        }
        map_->setNetwork(std::move(sites), viewModel_->network().result());
        map_->setResultOutdated(viewModel_->run().resultIsOutdated());
        map_->setNetworkOutdated(viewModel_->network().resultIsOutdated());
        refreshMapDescription();
      },
      Qt::QueuedConnection);
}

}  // namespace vantorel
