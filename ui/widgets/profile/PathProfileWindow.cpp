#include "ui/widgets/profile/PathProfileWindow.h"

#include <QVBoxLayout>

#include "ui/state/LocalCoordinateText.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/profile/PathProfileView.h"

namespace vantorel {

PathProfileWindow::PathProfileWindow(CoverageViewModel* coverage, QWidget* parent)
    : QWidget(parent, Qt::Window), viewModel_(coverage) {
  setWindowTitle(title());
  chart_ = new PathProfileView(this);
  statusLine_ = new IconLabel(PanelStyle::TextStyle::caption, PanelStyle::Tint::secondary, this);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  errorLine_ = new IconLabel(PanelStyle::TextStyle::caption, PanelStyle::Tint::red, this);
  errorLine_->setObjectName(QStringLiteral("errorLine"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(6);
  layout->addWidget(chart_, 1);
  layout->addWidget(statusLine_);
  layout->addWidget(errorLine_);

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

void PathProfileWindow::refresh() {
  chart_->setUnitSystem(viewModel_.unitSystem());
  chart_->setProfile(viewModel_.profile());

  const auto& destination = viewModel_.destination();
  setWindowTitle(destination ? title() + QStringLiteral(" to ") +
                                   LocalCoordinateText::format(*destination)
                             : title());
  statusLine_->setVisible(viewModel_.isComputing());
  if (viewModel_.isComputing()) {
    statusLine_->setContent(QStringLiteral("mappin.circle.fill"), QStringLiteral("Looking up the terrain…"));
  }
  const auto& error = viewModel_.errorMessage();
  errorLine_->setVisible(error.has_value());
  if (error) {
    errorLine_->setContent(QStringLiteral("xmark.octagon"), *error);
  }
}

}  // namespace vantorel
