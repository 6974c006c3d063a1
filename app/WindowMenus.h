#pragma once

#include <QObject>

class QAction;
class QMenuBar;

namespace vantorel {

class CoverageMapView;
class ParametersPanel;
class ReportsPanel;

// The menu bar of one window and its shortcuts:
//   File      Load Profile… Ctrl+O, Save Profile… Ctrl+S, Export Coverage… Ctrl+E,
//             Load Reports… Ctrl+R, Quit Ctrl+Q
//   Coverage  Calculate Ctrl+Return, Cancel Escape
//   View      Zoom In, Zoom Out, Fit Coverage, Sites (shows or hides the sites list)
//   Help      Vantorel Help F1, About Vantorel, About Qt
// The panels' commands are the panels' own actions (enabled as its buttons are); the
// View commands move the map as its keys do. Help and About are the window's to show.
class WindowMenus final : public QObject {
  Q_OBJECT

 public:
  struct Actions {
    QAction* loadProfile = nullptr;
    QAction* saveProfile = nullptr;
    QAction* exportCoverage = nullptr;
    QAction* loadReports = nullptr;
    QAction* quit = nullptr;
    QAction* calculate = nullptr;
    QAction* cancel = nullptr;
    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    QAction* fitCoverage = nullptr;
    QAction* sites = nullptr;
    QAction* help = nullptr;
    QAction* about = nullptr;
    QAction* aboutQt = nullptr;
  };

  // `sitesToggle`, when given, is the sites list's show-or-hide action, placed in View.
  WindowMenus(QMenuBar* menuBar, ParametersPanel* panel, ReportsPanel* reports, CoverageMapView* map,
              QAction* sitesToggle = nullptr, QObject* parent = nullptr);

  const Actions& actions() const { return actions_; }

 private:
  Actions actions_;
};

}  // namespace vantorel
