#pragma once

#include <functional>
#include <optional>

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "core/engine/CoverageResult.h"
#include "core/geodesy/GeoCoordinate.h"
#include "render/map/CoverageMapModel.h"
#include "render/map/CoverageMapRenderer.h"
#include "render/map/MapTileModel.h"
#include "render/map/TerrainHillshadeModel.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;

namespace vantorel {

class ColorLegendView;

// The coverage map: a thin widget over CoverageMapModel (inputs and camera rules),
// CoverageMapRenderer (painting) and the tile and relief models (loading). It turns
// the mouse and keys into camera moves and shows the legend box while a result is
// present, clear of the wedges (folded to its title where no corner is clear). At
// the top centre, while a result is shown, a toggle chooses the layer: "Bands" (the
// wedges) or "Signal" (the signal map, offered when the result kept its scores), and,
// while a network result is there, "Best server", "Overlap" and "Margin" (its map's
// layers, with their legend); the choice stays for the next results. Beside it a
// second toggle picks the direction of the link, "Talk-out", "Talk-in" or "Both
// ways" (those the result computed): the view shows the result it is given, in its
// own direction, and says which the user picked (directionChosen) for the window to
// show the result in that one. Drag
// pans; the wheel, a double-click (with Shift: out) and +/− zoom, never closer than
// one level past the base map's deepest tiles; arrow keys pan. Ctrl+click, or "Path
// Profile to Here" in the context menu, asks for the path profile to the point under
// the mouse. A click on the attribution opens the tile data's copyright page. The
// measured reports the model holds are drawn as dots coloured by their error, each
// with its values as a tooltip, and the legend shows the errors' scale.
class CoverageMapView final : public QWidget {
  Q_OBJECT

 public:
  struct Settings {
    MapTileModel::Settings baseTiles;
    // The folder of .hgt files to shade; empty: no relief.
    QString elevationCacheDirectory;
    // Opens a link with the user's default handler (QDesktopServices by default).
    std::function<void(const QUrl&)> openURL;
  };

  CoverageMapView(std::optional<CoverageResult> coverageResult, std::optional<GeoCoordinate> siteLocation,
                  QString siteLabel, Settings settings, QWidget* parent = nullptr);

  // New inputs; see CoverageMapModel::update for how the camera follows them.
  void update(std::optional<CoverageResult> coverageResult, std::optional<GeoCoordinate> siteLocation,
              QString siteLabel);
  using QWidget::update;
  // Whether the result shown was made from other inputs than the panel holds now:
  // then a note over the legend says so ("Inputs changed — Calculate again").
  void setResultOutdated(bool outdated);
  bool resultOutdated() const { return resultOutdated_; }
  // Whether the network's result is of other sites or inputs than there are now: the
  // same note marks it while the map shows the network.
  void setNetworkOutdated(bool outdated);
  bool networkOutdated() const { return networkOutdated_; }
  static QString outdatedNoteText() { return QStringLiteral("Inputs changed \u2014 Calculate again"); }

  CoverageMapModel& model() { return model_; }
  const CoverageMapModel& model() const { return model_; }
  MapTileModel& baseTiles() { return baseTiles_; }
  TerrainHillshadeModel& terrain() { return terrain_; }
  // The camera's region, or while automatic the region that frames the content.
  MapRegion cameraRegion() const { return model_.effectiveRegion(); }
  MapProjection projection() const;
  const ColorLegendView* legendView() const { return legend_; }
  // The toggle's button for `layer`, and for a network's `layer` (shown while the
  // map has a network result).
  QAbstractButton* layerButton(CoverageLayer layer) const;
  QAbstractButton* networkLayerButton(NetworkLayer layer) const;

  // The window's network: its sites, marked with their names, and its last run,
  // whose layers the toggle then offers.
  void setNetwork(std::vector<NetworkSiteMarker> sites, std::shared_ptr<const NetworkResult> result);
  // The direction toggle's button for `direction`.
  QAbstractButton* directionButton(LinkDirection direction) const;
  const QLabel* outdatedNote() const { return outdatedNote_; }

  // The path profile window's path, drawn from the site to `end` over the map while
  // that window shows it; none: no path.
  void setProfilePath(std::optional<GeoCoordinate> end);
  const std::optional<GeoCoordinate>& profilePath() const { return profilePathEnd_; }

  static QString pathProfileActionText() { return QStringLiteral("Path Profile to Here"); }
  static QString accessibleMapName() { return QStringLiteral("Coverage map"); }

  // The View menu's moves, as the keys and gestures make them: zoom about the centre,
  // and frame the result (or, without one, the site) as a finished run does.
  void zoomIn();
  void zoomOut();
  void fitCoverage();

  QSize sizeHint() const override { return {620, 640}; }
  QSize minimumSizeHint() const override { return {200, 200}; }

 signals:
  // The user asked for the path profile from the site to `destination`.
  void pathProfileRequested(const vantorel::GeoCoordinate& destination);
  // The user picked another direction of the link on the toggle.
  void directionChosen(vantorel::LinkDirection direction);

 public:
  // The frame drawn around the map while it has the keyboard focus, pixels.
  static constexpr double focusFrameWidth = 2.0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The place under `pixel`, its longitude brought into -180…180: east of the
  // antimeridian the map shows the world again, and those places are real ones.
  GeoCoordinate coordinateAt(const QPointF& pixel) const;
  void syncLegend();
  void syncLayerToggle();
  void placeLayerToggle();
  void placeLegend();
  bool attributionContains(const QPointF& pixel) const;

  std::optional<GeoCoordinate> profilePathEnd_;

  CoverageMapModel model_;
  MapTileModel baseTiles_;
  TerrainHillshadeModel terrain_;
  MapRenderCache renderCache_;
  CoverageMapRenderer::Frame lastFrame_;
  ColorLegendView* legend_ = nullptr;
  QWidget* layerToggle_ = nullptr;
  QButtonGroup* layerGroup_ = nullptr;
  QWidget* directionToggle_ = nullptr;
  QButtonGroup* directionGroup_ = nullptr;
  QLabel* outdatedNote_ = nullptr;
  bool resultOutdated_ = false;
  bool networkOutdated_ = false;
  // The user opened the folded legend: it stays open until the next result.
  bool legendOpenedByUser_ = false;
  std::function<void(const QUrl&)> openURL_;
  std::optional<QPointF> dragFrom_;
};

}  // namespace vantorel
