#pragma once

#include <memory>

#include <QMainWindow>

#include "app/WindowMenus.h"
#include "ui/widgets/CoverageMapView.h"
#include "ui/widgets/ParametersPanel.h"
#include "ui/widgets/reports/ReportsPanel.h"

class QDockWidget;
class QSettings;
class QDockWidget;
class QSplitter;

namespace vantorel {

class AboutDialog;
class CoverageViewModel;
class PathProfileWindow;
class SitesListView;
class UserGuideWindow;

// One window: its own view model, kept for the window's life, the parameters panel
// in a sidebar of 320 to 420 pixels (360 at first, wider when a larger font needs
// it) and the coverage map beside it, labelled "Repeater", under the window's menu
// bar (WindowMenus), and under both, once reports are loaded, the Reports panel. The map follows the view model's result and site, and tells a
// screen reader the result in words; the panel does everything else. Closing the
// window cancels its run; Quit (Ctrl+Q) closes every window, which quits the program.
// The window opens where it was last closed (rememberedState), or centred at its
// first size, and never larger than its screen.
class ContentView final : public QMainWindow {
  Q_OBJECT

 public:
  // What a window is made of; the defaults are the real program's.
  struct Settings {
    // None: a fresh view model on the program's real parts (DesktopParts).
    std::unique_ptr<CoverageViewModel> viewModel;
    // An empty relief folder: the view model's terrain source's own height files.
    CoverageMapView::Settings map;
    ParametersPanel::Environment panel = ParametersPanel::Environment::desktop();
    // Where the window's size and place are remembered between runs (QSettings);
    // none: the window opens at its first size and remembers nothing.
    std::shared_ptr<QSettings> rememberedState;
  };

  // The real program's window, remembering its place in the program's settings.
  explicit ContentView(QWidget* parent = nullptr);
  explicit ContentView(Settings settings, QWidget* parent = nullptr);
  ~ContentView() override;

  // The limits and the first size on a screen that has room for them; a smaller
  // screen gets them shrunk to fit (WindowPlacement), and the panel scrolls.
  static constexpr int minimumWidthPixels = 980;
  static constexpr int minimumHeightPixels = 640;
  static constexpr int sidebarMinimumWidth = 320;
  static constexpr int sidebarIdealWidth = 360;
  static constexpr int sidebarMaximumWidth = 420;
  static QString siteLabel() { return QStringLiteral("Repeater"); }

  CoverageViewModel* viewModel() const { return viewModel_.get(); }
  ParametersPanel* panel() const { return panel_; }
  // The network's sites, beside the panel in a dock of their own (View > Sites).
  SitesListView* sitesList() const { return sitesList_; }
  QDockWidget* sitesDock() const { return sitesDock_; }
  CoverageMapView* map() const { return map_; }
  // The Reports panel and the dock it sits in, hidden until reports are loaded.
  ReportsPanel* reportsPanel() const { return reportsPanel_; }
  QDockWidget* reportsDock() const { return reportsDock_; }
  QSplitter* splitter() const { return splitter_; }
  // The path profile window, once the map asked for a first profile.
  PathProfileWindow* pathProfileWindow() const { return pathProfileWindow_; }
  const WindowMenus::Actions& actions() const { return menus_->actions(); }
  // The Help window and the About dialog, once shown.
  UserGuideWindow* userGuideWindow() const { return userGuideWindow_; }
  AboutDialog* aboutDialog() const { return aboutDialog_; }

  void showUserGuide();
  void showAbout();

  QSize sizeHint() const override { return {1280, 800}; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void placeOnScreen();
  void scheduleMapUpdate();
  void refreshMapDescription();
  void showPathProfile(const GeoCoordinate& destination);

  std::unique_ptr<CoverageViewModel> viewModel_;
  QSplitter* splitter_ = nullptr;
  ParametersPanel* panel_ = nullptr;
  CoverageMapView* map_ = nullptr;
  SitesListView* sitesList_ = nullptr;
  QDockWidget* sitesDock_ = nullptr;
  ReportsPanel* reportsPanel_ = nullptr;
  QDockWidget* reportsDock_ = nullptr;
  bool mapUpdatePending_ = false;
  WindowMenus* menus_ = nullptr;
  std::function<void(const QUrl&)> openURL_;
  std::shared_ptr<QSettings> rememberedState_;
  PathProfileWindow* pathProfileWindow_ = nullptr;  // child windows, closed with this one
  UserGuideWindow* userGuideWindow_ = nullptr;
  AboutDialog* aboutDialog_ = nullptr;
};

}  // namespace vantorel
