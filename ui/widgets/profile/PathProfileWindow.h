#pragma once

#include <optional>

#include <QWidget>

#include "core/geodesy/GeoCoordinate.h"
#include "ui/state/PathProfileViewModel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorel {

class CoverageViewModel;
class IconLabel;
class PathProfileKey;
class PathProfileView;

// The path profile window of one main window. Its end point may be typed (either
// notation, LocalCoordinateText) or come from the map; the chart of the latest
// profile with its key, the heights at the point under the mouse (or the arrow
// keys), the result in words (selectable, and the chart's accessible description),
// a note with Update when the inputs have changed since, a status line while its
// heights are looked up, and the failure, shown as the panel shows the view model's
// errors. Escape and Ctrl+W close it. showProfileTo() opens it (or brings it
// forward) and asks for the profile to a new point with the window's current inputs.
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
  // The end point the map should mark: the profile's, while the window is shown.
  std::optional<GeoCoordinate> shownEndPoint() const;

  static QString title() { return QStringLiteral("Path Profile"); }

 signals:
  // shownEndPoint() may have changed (a new end point, shown or closed).
  void shownEndPointChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void refreshReadout();

  PathProfileViewModel viewModel_;
  QLineEdit* endPointField_ = nullptr;
  QPushButton* showButton_ = nullptr;
  IconLabel* staleNote_ = nullptr;
  QPushButton* updateButton_ = nullptr;
  PathProfileView* chart_ = nullptr;
  PathProfileKey* key_ = nullptr;
  QLabel* readout_ = nullptr;
  QLabel* resultText_ = nullptr;
  IconLabel* errorLine_ = nullptr;
  IconLabel* statusLine_ = nullptr;
};

}  // namespace vantorel
