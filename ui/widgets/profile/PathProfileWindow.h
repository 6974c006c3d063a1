#pragma once

#include <QWidget>

#include "core/geodesy/GeoCoordinate.h"
#include "ui/state/PathProfileViewModel.h"

namespace vantorel {

class CoverageViewModel;
class IconLabel;
class PathProfileView;

// The path profile window of one main window: the chart of the latest profile, a
// status line while its heights are looked up, and the failure, shown as the panel
// shows the view model's errors. showProfileTo() opens it (or brings it forward)
// and asks for the profile to a new point with the window's current inputs.
class PathProfileWindow final : public QWidget {
  Q_OBJECT

 public:
  // `coverage` must outlive the window (the window's content owns both).
  explicit PathProfileWindow(CoverageViewModel* coverage, QWidget* parent = nullptr);

  void showProfileTo(const GeoCoordinate& destination);

  PathProfileViewModel& viewModel() { return viewModel_; }
  PathProfileView* chart() const { return chart_; }
  IconLabel* errorLine() const { return errorLine_; }
  IconLabel* statusLine() const { return statusLine_; }

  static QString title() { return QStringLiteral("Path Profile"); }

 private:
  void refresh();

  PathProfileViewModel viewModel_;
  PathProfileView* chart_ = nullptr;
  IconLabel* errorLine_ = nullptr;
  IconLabel* statusLine_ = nullptr;
};

}  // namespace vantorel
