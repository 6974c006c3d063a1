#pragma once

#include <vector>

#include <QWidget>

#include "render/map/CoverageMapModel.h"
#include "ui/widgets/panel/PanelEnvironment.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace vantorel {

class CoverageViewModel;

// The window's Reports panel, a thin view of the view model's SignalReports: the
// file and what became of its rows, the figures of the comparison (all reports, each
// distance ring, each band predicted) with the calibration offset they fit, the rows
// left out with their reasons, "Apply Offset" (sets the window's calibration offset
// to the fit) and "Clear Reports". Its "Load Reports…" action, the File menu's, asks
// the environment for a CSV or GeoJSON file.
class ReportsPanel final : public QWidget {
  Q_OBJECT

 public:
  // The rows left out are listed up to this many; a line says how many more.
  static constexpr int listedSkippedRows = 1000;

  ReportsPanel(CoverageViewModel* viewModel, PanelEnvironment environment, QWidget* parent = nullptr);

  QAction* loadReportsAction() const { return loadReportsAction_; }

  // The map's dots of the view model's reports: the compared ones coloured by their
  // error, or, while none are compared, every report read (white), each with its
  // tooltip in the window's unit system.
  static std::vector<MapReportPoint> mapPointsOf(const CoverageViewModel& viewModel);

 signals:
  // The reports, their comparison or the unit system changed: the map's dots follow.
  void mapPointsChanged();

 private:
  void chooseFile();
  void refresh();
  void fillFigures();

  CoverageViewModel* viewModel_;
  PanelEnvironment environment_;
  QAction* loadReportsAction_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* note_ = nullptr;
  QTableWidget* figures_ = nullptr;
  QListWidget* skipped_ = nullptr;
  QPushButton* applyOffset_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace vantorel
