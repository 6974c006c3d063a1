#include "ui/widgets/profile/PathProfileWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "render/profile/PathProfileRenderer.h"
#include "ui/state/LocalCoordinateText.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/profile/PathProfileKey.h"
#include "ui/widgets/profile/PathProfileView.h"

namespace vantorel {

using PanelStyle::TextStyle;
using PanelStyle::Tint;

PathProfileWindow::PathProfileWindow(CoverageViewModel* coverage, QWidget* parent)
    : QWidget(parent, Qt::Window), viewModel_(coverage) {
  setWindowTitle(title());
  setAccessibleName(title());

  auto* endPointRow = new QHBoxLayout();
  auto* endPointLabel = new QLabel(QStringLiteral("End point (lat, lon)"), this);
  endPointField_ = new QLineEdit(this);
  endPointField_->setObjectName(QStringLiteral("endPointField"));
  endPointField_->setPlaceholderText(QStringLiteral("e.g. ") +
                                     LocalCoordinateText::format(GeoCoordinate(36.6, -118.2)));
  endPointLabel->setBuddy(endPointField_);
  showButton_ = new QPushButton(QStringLiteral("Show Profile"), this);
  showButton_->setObjectName(QStringLiteral("showProfileButton"));
  endPointRow->addWidget(endPointLabel);
  endPointRow->addWidget(endPointField_, 1);
  endPointRow->addWidget(showButton_);

  auto* staleRow = new QHBoxLayout();
  staleNote_ = new IconLabel(TextStyle::caption, Tint::orange, this);
  staleNote_->setObjectName(QStringLiteral("staleNote"));
  updateButton_ = new QPushButton(QStringLiteral("Update"), this);
  updateButton_->setObjectName(QStringLiteral("updateProfileButton"));
  staleRow->addWidget(staleNote_, 1);
  staleRow->addWidget(updateButton_);

  chart_ = new PathProfileView(this);
  key_ = new PathProfileKey(this);
  readout_ = PanelForms::makeLabel(QString(), TextStyle::caption, Tint::secondary, this);
  readout_->setObjectName(QStringLiteral("hoverReadout"));
  resultText_ = PanelForms::makeLabel(QString(), TextStyle::body, Tint::primary, this);
  resultText_->setObjectName(QStringLiteral("resultText"));
  resultText_->setAccessibleName(QStringLiteral("Path profile result"));
  resultText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  statusLine_ = new IconLabel(TextStyle::caption, Tint::secondary, this);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  errorLine_ = new IconLabel(TextStyle::caption, Tint::red, this);
  errorLine_->setObjectName(QStringLiteral("errorLine"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(6);
  layout->addLayout(endPointRow);
  layout->addLayout(staleRow);
  layout->addWidget(chart_, 1);
  layout->addWidget(key_);
  layout->addWidget(readout_);
  layout->addWidget(resultText_);
  layout->addWidget(statusLine_);
  layout->addWidget(errorLine_);

  const auto showTyped = [this] {
    if (viewModel_.requestProfileTo(endPointField_->text())) {
      endPointField_->clear();
    }
  };
  connect(endPointField_, &QLineEdit::returnPressed, this, showTyped);
  connect(showButton_, &QPushButton::clicked, this, showTyped);
  connect(updateButton_, &QPushButton::clicked, &viewModel_, &PathProfileViewModel::refresh);
  // A window of its own: Escape and the desktop's Close keys (Ctrl+W) close it.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
  }
  connect(chart_, &PathProfileView::hoveredPointChanged, this, &PathProfileWindow::refreshReadout);
  connect(&viewModel_, &PathProfileViewModel::changed, this, &PathProfileWindow::refresh);
  connect(&viewModel_, &PathProfileViewModel::unitSystemChanged, this, &PathProfileWindow::refresh);
  refresh();
}

void PathProfileWindow::showProfileTo(const GeoCoordinate& destination) {
  viewModel_.requestProfile(destination);
  show();
  raise();
  activateWindow();
}

std::optional<GeoCoordinate> PathProfileWindow::shownEndPoint() const {
  return isVisible() ? viewModel_.destination() : std::nullopt;
}

void PathProfileWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit shownEndPointChanged();
}

void PathProfileWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit shownEndPointChanged();
}

void PathProfileWindow::refresh() {
  const std::optional<PathProfile>& profile = viewModel_.profile();
  const UnitSystem units = viewModel_.unitSystem();
  chart_->setUnitSystem(units);
  chart_->setProfile(profile);
  key_->setVisible(profile.has_value());
  if (profile) {
    key_->setProfile(*profile);
  }
  resultText_->setVisible(profile.has_value());
  resultText_->setText(profile ? PathProfileRenderer::resultText(*profile, units) : QString());
  refreshReadout();

  const auto& destination = viewModel_.destination();
  setWindowTitle(destination ? title() + QStringLiteral(" to ") + LocalCoordinateText::format(*destination) : title());
  const bool stale = viewModel_.isOutdated();
  staleNote_->setVisible(stale);
  updateButton_->setVisible(stale);
  if (stale) {
    staleNote_->setContent(QStringLiteral("exclamationmark.triangle"),
                           QStringLiteral("Inputs changed since this profile was drawn."));
  }
  statusLine_->setVisible(viewModel_.isComputing());
  if (viewModel_.isComputing()) {
    statusLine_->setContent(QStringLiteral("mappin.circle.fill"), QStringLiteral("Looking up the terrain…"));
  }
  const auto& error = viewModel_.errorMessage();
  errorLine_->setVisible(error.has_value());
  if (error) {
    errorLine_->setContent(QStringLiteral("xmark.octagon"), *error);
  }
  emit shownEndPointChanged();
}

void PathProfileWindow::refreshReadout() {
  const std::optional<PathProfile>& profile = chart_->profile();
  readout_->setVisible(profile.has_value());
  if (!profile) {
    return;
  }
  const auto& point = chart_->hoveredPoint();
  readout_->setText(point ? PathProfileRenderer::readoutText(*profile, *point, chart_->unitSystem())
                          : QStringLiteral("Point at the chart, or use the arrow keys, to read the heights there."));
}

}  // namespace vantorel
