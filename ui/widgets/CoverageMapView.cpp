#include "ui/widgets/CoverageMapView.h"

#include <cmath>
#include <utility>

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include "render/map/ProfilePathOverlay.h"
#include "ui/widgets/ColorLegendView.h"
#include "ui/widgets/panel/PanelStyle.h"

namespace vantorel {

namespace {
constexpr double doubleClickZoomFactor = 2.0;
constexpr double keyZoomFactor = 1.5;
constexpr double keyPanPixels = 80.0;
// One wheel notch (120 eighths of a degree) zooms by √2.
constexpr double wheelZoomPerNotch = 1.4142135623730951;
// Between the outdated note and the legend box under it.
constexpr int noteSpacing = 6;
// The toggle's ids of a network's layers: past those of the result's.
constexpr int networkButtonBase = 100;

// Between the layer toggle and the direction toggle.
constexpr int toggleSpacing = 8;

QString directionToolTip(LinkDirection direction) {
  switch (direction) {
    case LinkDirection::talkIn:
      return QStringLiteral("Where the repeater hears a station: the level at the repeater's receiver");
    case LinkDirection::bothWays:
      return QStringLiteral("Where a station works the repeater both ways: the weaker of the two levels");
    case LinkDirection::talkOut:
      break;
  }
  return QStringLiteral("Where the repeater is heard: the level at the station's receiver");
}
}  // namespace

CoverageMapView::CoverageMapView(std::optional<CoverageResult> coverageResult,
                                 std::optional<GeoCoordinate> siteLocation, QString siteLabel, Settings settings,
                                 QWidget* parent)
    : QWidget(parent),
      model_(std::move(coverageResult), siteLocation, std::move(siteLabel)),
      baseTiles_(std::move(settings.baseTiles)),
      terrain_(TerrainHillshadeModel::Settings{settings.elevationCacheDirectory}),
      legend_(new ColorLegendView({}, this)),
      layerToggle_(new QWidget(this)),
      layerGroup_(new QButtonGroup(this)),
      directionToggle_(new QWidget(this)),
      directionGroup_(new QButtonGroup(this)),
      outdatedNote_(new QLabel(outdatedNoteText(), this)),
      openURL_(settings.openURL ? std::move(settings.openURL)
                                : std::function<void(const QUrl&)>([](const QUrl& url) { QDesktopServices::openUrl(url); })) {
  layerToggle_->setObjectName(QStringLiteral("layerToggle"));
  layerToggle_->setAccessibleName(QStringLiteral("Map layer"));
  auto* row = new QHBoxLayout(layerToggle_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const CoverageLayer layer : allCases<CoverageLayer>()) {
    // Segments like the panel's unit system: the checked one in the palette's
    // highlight, which a checked tool button hardly shows (on a dark palette not at
    // all). Tab reaches them; a click leaves the focus on the map.
    auto* button = new QPushButton(layerToggle_);
    button->setText(QString::fromUtf8(displayName(layer)));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setObjectName(QStringLiteral("layer") + QString::fromUtf8(displayName(layer)));
    button->setToolTip(layer == CoverageLayer::signal
                           ? QStringLiteral("Every sample's score, in the colours of the bands' thresholds")
                           : QStringLiteral("How far each band reaches on each bearing"));
    layerGroup_->addButton(button, static_cast<int>(layer));
    row->addWidget(button);
  }
  // A network's layers after the result's, numbered past them.
  for (const NetworkLayer layer : allCases<NetworkLayer>()) {
    auto* button = new QPushButton(layerToggle_);
    button->setText(QString::fromUtf8(displayName(layer)));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setObjectName(QStringLiteral("network") + QString::fromUtf8(displayName(layer)).remove(QLatin1Char(' ')));
    button->setToolTip(layer == NetworkLayer::bestServer ? QStringLiteral("Each place in the colour of the site that serves it best")
                       : layer == NetworkLayer::overlap  ? QStringLiteral("How many sites reach each place")
                                                         : QStringLiteral("By how much the best site leads the next one"));
    layerGroup_->addButton(button, networkButtonBase + static_cast<int>(layer));
    row->addWidget(button);
  }
  layerGroup_->setExclusive(true);
  layerToggle_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));
  connect(layerGroup_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id >= networkButtonBase) {
      model_.setNetworkLayer(static_cast<NetworkLayer>(id - networkButtonBase));
    } else {
      model_.setNetworkLayer(std::nullopt);
      model_.setLayer(static_cast<CoverageLayer>(id));
    }
  });
  directionToggle_->setObjectName(QStringLiteral("directionToggle"));
  directionToggle_->setAccessibleName(QStringLiteral("Link direction"));
  auto* directions = new QHBoxLayout(directionToggle_);
  directions->setContentsMargins(0, 0, 0, 0);
  directions->setSpacing(0);
  for (const LinkDirection direction : allCases<LinkDirection>()) {
    auto* button = new QPushButton(directionToggle_);
    button->setText(QString::fromUtf8(displayName(direction)));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    QString name = QString::fromUtf8(rawValue(direction));
    name[0] = name[0].toUpper();
    button->setObjectName(QStringLiteral("direction") + name);
    button->setToolTip(directionToolTip(direction));
    directionGroup_->addButton(button, static_cast<int>(direction));
    directions->addWidget(button);
  }
  directionGroup_->setExclusive(true);
  directionToggle_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));
  connect(directionGroup_, &QButtonGroup::idClicked, this,
          [this](int id) { emit directionChosen(static_cast<LinkDirection>(id)); });
  setFocusPolicy(Qt::StrongFocus);
  outdatedNote_->setObjectName(QStringLiteral("outdatedNote"));
  outdatedNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont noteFont = ColorLegend::captionFont();
  noteFont.setBold(true);
  outdatedNote_->setFont(noteFont);
  // The legend box's background, with the panel's warning orange: a caution, not an error.
  outdatedNote_->setStyleSheet(
      QStringLiteral("QLabel { background: rgba(250, 250, 250, 215); color: rgb(201, 105, 0);"
                     " border: 1px solid rgba(0, 0, 0, 28); border-radius: 8px; padding: 6px 10px; }"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // the cursor turns into a hand over the attribution link
  setCursor(Qt::OpenHandCursor);
  setAccessibleName(accessibleMapName());
  model_.camera().setMaximumZoomLevel(baseTiles_.settings().maximumZoom + 1.0);
  connect(&model_, &CoverageMapModel::contentChanged, this, [this] {
    legendOpenedByUser_ = false;
    syncLayerToggle();
    syncLegend();
    update();
  });
  connect(legend_, &ColorLegendView::collapsedByUser, this, [this](bool collapsed) {
    legendOpenedByUser_ = !collapsed;
    placeLegend();
  });
  connect(&model_.camera(), &MapCamera::changed, this, qOverload<>(&QWidget::update));
  connect(&baseTiles_, &MapTileModel::tileReady, this, qOverload<>(&QWidget::update));
  connect(&terrain_, &TerrainHillshadeModel::hillshadeReady, this, qOverload<>(&QWidget::update));
  syncLayerToggle();
  syncLegend();
}

QAbstractButton* CoverageMapView::layerButton(CoverageLayer layer) const {
  return layerGroup_->button(static_cast<int>(layer));
}

QAbstractButton* CoverageMapView::networkLayerButton(NetworkLayer layer) const {
  return layerGroup_->button(networkButtonBase + static_cast<int>(layer));
}

void CoverageMapView::setNetwork(std::vector<NetworkSiteMarker> sites, std::shared_ptr<const NetworkResult> result) {
  const bool arrived = result && result != model_.networkResult();
  model_.setNetwork(std::move(sites), std::move(result));
  // A fresh network shows its best server, framed; without one, the result's layer.
  if (arrived) {
    model_.setNetworkLayer(NetworkLayer::bestServer);
    if (model_.networkResult()->map) {
      model_.camera().setRegion(CoverageMapModel::regionFramingNetwork(*model_.networkResult()->map));
    }
  } else if (!model_.networkResult()) {
    model_.setNetworkLayer(std::nullopt);
  }
}

QAbstractButton* CoverageMapView::directionButton(LinkDirection direction) const {
  return directionGroup_->button(static_cast<int>(direction));
}

void CoverageMapView::syncLayerToggle() {
  const auto& result = model_.coverageResult();
  const bool network = model_.networkResult() != nullptr;
  layerToggle_->setVisible(result.has_value() || network);
  layerButton(CoverageLayer::bands)->setVisible(result.has_value());
  layerButton(CoverageLayer::signal)->setVisible(result.has_value());
  layerButton(CoverageLayer::signal)->setEnabled(result && result->signalGrid);
  for (const NetworkLayer layer : allCases<NetworkLayer>()) {
    networkLayerButton(layer)->setVisible(network);
  }
  if (model_.showsNetwork()) {
    networkLayerButton(*model_.networkLayer())->setChecked(true);
  } else {
    layerButton(model_.layer())->setChecked(true);
  }
  directionToggle_->setVisible(result.has_value() && !model_.showsNetwork());
  for (const LinkDirection direction : allCases<LinkDirection>()) {
    directionButton(direction)->setEnabled(result && result->hasDirection(direction));
  }
  if (result) {
    directionButton(result->direction)->setChecked(true);
  }
  placeLayerToggle();
}

void CoverageMapView::placeLayerToggle() {
  // Top centre: the legend takes a corner (CoverageMapRenderer::placeLegend).
  // The two toggles side by side, the pair centred.
  layerToggle_->adjustSize();
  directionToggle_->adjustSize();
  const int top = static_cast<int>(CoverageMapRenderer::overlayPadding);
  const int both = layerToggle_->width() + toggleSpacing + directionToggle_->width();
  layerToggle_->move((width() - both) / 2, top);
  directionToggle_->move(layerToggle_->x() + layerToggle_->width() + toggleSpacing, top);
}

void CoverageMapView::update(std::optional<CoverageResult> coverageResult, std::optional<GeoCoordinate> siteLocation,
                             QString siteLabel) {
  const bool resultArrived = !model_.coverageResult() && coverageResult;
  if (resultArrived) {
    // The run has just written new height files into the elevation cache.
    terrain_.rescan();
  }
  model_.update(std::move(coverageResult), siteLocation, std::move(siteLabel));
}

MapProjection CoverageMapView::projection() const { return MapProjection(model_.effectiveRegion(), QSizeF(size())); }

void CoverageMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  lastFrame_ =
      CoverageMapRenderer::paint(painter, projection(), model_, {&baseTiles_, &terrain_, false, &renderCache_, true});
  if (profilePathEnd_ && model_.siteLocation()) {
    ProfilePathOverlay::paint(painter, projection(), *model_.siteLocation(), *profilePathEnd_);
  }
  if (hasFocus()) {
    // The keys go to the map (arrows pan, +/- zoom): a frame in the palette's
    // highlight says so, as a focused view's frame does. (Qt repaints a widget as it
    // gains or loses the focus.)
    painter.setPen(QPen(palette().color(QPalette::Highlight), focusFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(focusFrameWidth / 2, focusFrameWidth / 2, -focusFrameWidth / 2,
                                             -focusFrameWidth / 2));
  }
}

void CoverageMapView::setProfilePath(std::optional<GeoCoordinate> end) {
  if (end != profilePathEnd_) {
    profilePathEnd_ = end;
    update();
  }
}

void CoverageMapView::zoomIn() { model_.camera().zoom(projection(), keyZoomFactor, QPointF(width() / 2.0, height() / 2.0)); }

void CoverageMapView::zoomOut() {
  model_.camera().zoom(projection(), 1.0 / keyZoomFactor, QPointF(width() / 2.0, height() / 2.0));
}

void CoverageMapView::fitCoverage() {
  if (model_.showsNetwork() && model_.networkResult()->map) {
    model_.camera().setRegion(CoverageMapModel::regionFramingNetwork(*model_.networkResult()->map));
  } else if (const auto& result = model_.coverageResult()) {
    model_.camera().setRegion(CoverageMapModel::regionFramingResult(*result));
  } else if (const auto& site = model_.siteLocation()) {
    model_.camera().setRegion(CoverageMapModel::regionAroundSite(*site));
  }
  placeLegend();
}

bool CoverageMapView::attributionContains(const QPointF& pixel) const {
  // Where the last frame drew it: none while no tile is on the map.
  return lastFrame_.attributionRect.contains(pixel);
}

void CoverageMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeLayerToggle();
  placeLegend();
}

void CoverageMapView::setResultOutdated(bool outdated) {
  resultOutdated_ = outdated;
  syncLegend();
}

void CoverageMapView::setNetworkOutdated(bool outdated) {
  networkOutdated_ = outdated;
  syncLegend();
}

void CoverageMapView::syncLegend() {
  const auto& result = model_.coverageResult();
  const bool showsReports = !model_.reportPoints().empty();
  legend_->setVisible(result.has_value() || showsReports || model_.showsNetwork());
  if (model_.showsNetwork()) {
    auto [rows, title] = CoverageMapRenderer::networkLegendOf(model_);
    legend_->setRows(std::move(rows), std::move(title));
  } else if (result && model_.layer() == CoverageLayer::signal) {
    legend_->setSignalLegend(CoverageMapRenderer::signalLegendOf(*result));
  } else if (result) {
    legend_->setBands(result->bands, ColorLegend::directionCaption(*result), ColorLegend::calibrationNote(*result));
  } else {
    legend_->setBands({});
  }
  legend_->setReportScale(showsReports ? std::optional(CoverageMapRenderer::reportLegend()) : std::nullopt);
  // The note of what the map shows: the network's layers, or the site's result.
  outdatedNote_->setVisible(model_.showsNetwork() ? networkOutdated_ : result.has_value() && resultOutdated_);
  placeLegend();
  // A new result moves the camera right after its content: place the legend again
  // for the framed view.
  QMetaObject::invokeMethod(this, &CoverageMapView::placeLegend, Qt::QueuedConnection);
}

void CoverageMapView::placeLegend() {
  if (!model_.coverageResult() && model_.reportPoints().empty() && !model_.showsNetwork()) {
    return;
  }
  const CoverageMapRenderer::LegendPlacement placement = CoverageMapRenderer::placeLegend(
      projection(), model_, QSizeF(legend_->expandedSize()), QSizeF(legend_->collapsedSize()));
  legend_->setFoldable(placement.collapsed);
  const bool collapsed = placement.collapsed && !legendOpenedByUser_;
  legend_->setCollapsed(collapsed);
  // Opened by hand where no corner is clear: it grows from the bottom-left corner.
  const QPointF topLeft = placement.collapsed
                              ? CoverageMapRenderer::legendTopLeft(QSizeF(size()), QSizeF(legend_->sizeHint()))
                              : placement.topLeft;
  legend_->move(topLeft.toPoint());
  // Over the legend, or under it where the legend sits at the top edge.
  outdatedNote_->resize(outdatedNote_->sizeHint());
  const int above = legend_->y() - noteSpacing - outdatedNote_->height();
  outdatedNote_->move(legend_->x(), above >= 0 ? above : legend_->y() + legend_->height() + noteSpacing);
}

bool CoverageMapView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Over a report: its values; anywhere else no tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    if (const auto index = CoverageMapRenderer::reportPointAt(projection(), model_, QPointF(help->pos()))) {
      QToolTip::showText(help->globalPos(), model_.reportPoints()[*index].tooltip, this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void CoverageMapView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    layerToggle_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));
    directionToggle_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
    placeLegend();
  }
}

void CoverageMapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && attributionContains(event->position())) {
    openURL_(baseTiles_.settings().attributionLink);
    return;
  }
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
    emit pathProfileRequested(coordinateAt(event->position()));
    return;  // a profile request, not the start of a drag
  }
  if (event->button() == Qt::LeftButton) {
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
  }
}

void CoverageMapView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) {
    setCursor(attributionContains(event->position()) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    return;
  }
  const QPointF delta = event->position() - *dragFrom_;
  dragFrom_ = event->position();
  model_.camera().pan(projection(), delta);
}

void CoverageMapView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
  }
}

void CoverageMapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    return;  // the second click of a quick Ctrl+click pair: a profile request, not a zoom
  }
  const double factor = event->modifiers() & Qt::ShiftModifier ? 1.0 / doubleClickZoomFactor : doubleClickZoomFactor;
  model_.camera().zoom(projection(), factor, event->position());
}

void CoverageMapView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0.0) {
    model_.camera().zoom(projection(), std::pow(wheelZoomPerNotch, notches), event->position());
  }
  event->accept();
}

GeoCoordinate CoverageMapView::coordinateAt(const QPointF& pixel) const {
  GeoCoordinate point = projection().pixelToCoordinate(pixel);
  point.longitude = std::remainder(point.longitude, 360.0);
  return point;
}

void CoverageMapView::contextMenuEvent(QContextMenuEvent* event) {
  // From the menu key the point is the map's centre, the one the keyboard pans and
  // zooms about, not wherever the pointer happens to rest (perhaps off the map).
  const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
  const QPointF at = fromKeyboard ? QRectF(rect()).center() : QPointF(event->pos());
  const GeoCoordinate point = coordinateAt(at);
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu->addAction(pathProfileActionText()), &QAction::triggered, this,
          [this, point] { emit pathProfileRequested(point); });
  menu->popup(fromKeyboard ? mapToGlobal(at.toPoint()) : event->globalPos());
}

void CoverageMapView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomIn();
      break;
    case Qt::Key_Minus:
      zoomOut();
      break;
    case Qt::Key_Left:
      model_.camera().pan(projection(), {keyPanPixels, 0.0});
      break;
    case Qt::Key_Right:
      model_.camera().pan(projection(), {-keyPanPixels, 0.0});
      break;
    case Qt::Key_Up:
      model_.camera().pan(projection(), {0.0, keyPanPixels});
      break;
    case Qt::Key_Down:
      model_.camera().pan(projection(), {0.0, -keyPanPixels});
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace vantorel
