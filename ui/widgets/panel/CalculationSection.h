#pragma once

#include <QGroupBox>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vantorel {

class CoverageViewModel;
class IconLabel;
class UnreadInputGuard;

// The panel's section without a header: "Calculate Coverage" (showing the progress
// of the downloads, then of the calculation, while a run goes) and Cancel, the
// download line, the error line, what became of the last run, the notes on what the
// result's terrain lacked, and the credit.
class CalculationSection final : public QGroupBox {
  Q_OBJECT

 public:
  CalculationSection(CoverageViewModel& viewModel, UnreadInputGuard& guard, QWidget* parent = nullptr);

  QPushButton* calculateButton() const { return calculateButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  // The window's one line for the latest failure (the panel scrolls to it).
  QWidget* errorLine() const;

 private:
  void refreshCalculateButton();
  void refreshErrorLine();
  void refreshRunStatusLine();
  // The notes on what the result's terrain lacked: tiles without data, cache files
  // set aside, samples in data gaps.
  void refreshMissingTerrain();

  CoverageViewModel& viewModel_;
  QPushButton* calculateButton_ = nullptr;
  QWidget* progressRow_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* percentage_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* downloadLine_ = nullptr;
  IconLabel* errorLine_ = nullptr;
  IconLabel* runStatusLine_ = nullptr;
  QLabel* missingTerrainNote_ = nullptr;
  QLabel* terrainNotes_ = nullptr;
};

}  // namespace vantorel
