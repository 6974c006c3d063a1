#include "app/WindowMenus.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "ui/widgets/CoverageMapView.h"
#include "ui/widgets/ParametersPanel.h"
#include "ui/widgets/reports/ReportsPanel.h"

namespace vantorel {

namespace {
QAction* placed(QMenu* menu, QAction* action, const QString& text, const QList<QKeySequence>& keys) {
  action->setText(text);
  action->setShortcuts(keys);
  menu->addAction(action);
  return action;
}

QAction* added(QMenu* menu, const QString& text, const QList<QKeySequence>& keys = {}) {
  return placed(menu, new QAction(menu), text, keys);
}
}  // namespace

WindowMenus::WindowMenus(QMenuBar* menuBar, ParametersPanel* panel, ReportsPanel* reports, CoverageMapView* map,
                         QAction* sitesToggle, QObject* parent)
    : QObject(parent) {
  QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
  actions_.loadProfile = placed(file, panel->loadProfileAction(), QStringLiteral("&Load Profile…"), {QKeySequence::Open});
  actions_.saveProfile = placed(file, panel->saveProfileAction(), QStringLiteral("&Save Profile…"), {QKeySequence::Save});
  actions_.exportCoverage =
      placed(file, panel->exportCoverageAction(), QStringLiteral("&Export Coverage…"), {QKeySequence(Qt::CTRL | Qt::Key_E)});
  actions_.loadReports =
      placed(file, reports->loadReportsAction(), QStringLiteral("Load &Reports…"), {QKeySequence(Qt::CTRL | Qt::Key_R)});
  file->addSeparator();
  actions_.quit = added(file, QStringLiteral("&Quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)});
  actions_.quit->setMenuRole(QAction::QuitRole);
  // Every window is asked to close, as if its close button were pressed; the
  // program ends with the last one.
  connect(actions_.quit, &QAction::triggered, qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);

  QMenu* coverage = menuBar->addMenu(QStringLiteral("&Coverage"));
  actions_.calculate = placed(coverage, panel->calculateAction(), QStringLiteral("&Calculate"),
                              {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  actions_.cancel = placed(coverage, panel->cancelAction(), QStringLiteral("C&ancel"), {QKeySequence(Qt::Key_Escape)});

  QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
  actions_.zoomIn = added(view, QStringLiteral("Zoom &In"), {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  actions_.zoomOut = added(view, QStringLiteral("Zoom &Out"), {QKeySequence::ZoomOut});
  actions_.fitCoverage = added(view, QStringLiteral("&Fit Coverage"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
  connect(actions_.zoomIn, &QAction::triggered, map, &CoverageMapView::zoomIn);
  connect(actions_.zoomOut, &QAction::triggered, map, &CoverageMapView::zoomOut);
  connect(actions_.fitCoverage, &QAction::triggered, map, &CoverageMapView::fitCoverage);
  if (sitesToggle) {
    view->addSeparator();
    sitesToggle->setText(QStringLiteral("&Sites"));
    view->addAction(sitesToggle);
    actions_.sites = sitesToggle;
  }
  const auto refreshFit = [this, map] {
    actions_.fitCoverage->setEnabled(map->model().coverageResult().has_value() || map->model().showsNetwork());
  };
  connect(&map->model(), &CoverageMapModel::contentChanged, this, refreshFit);
  refreshFit();

  QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
  actions_.help = added(help, QStringLiteral("Vantorel &Help"), {QKeySequence::HelpContents});
  help->addSeparator();
  actions_.about = added(help, QStringLiteral("&About Vantorel"));
  actions_.about->setMenuRole(QAction::AboutRole);
  actions_.aboutQt = added(help, QStringLiteral("About &Qt"));
  actions_.aboutQt->setMenuRole(QAction::AboutQtRole);
  connect(actions_.aboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
}

}  // namespace vantorel
