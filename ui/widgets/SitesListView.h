#pragma once

#include <QWidget>

#include "ui/widgets/panel/PanelEnvironment.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace vantorel {

class CoverageViewModel;

// The network's sites beside the panel: the list, one row a site by its name, in
// the order the network's files and legend number them, whose selection is the
// site the panel edits and whose names are edited in place (double-click, F2 or
// "Rename"); "Add Current Site" and "Remove";
// "Calculate Network" (Cancel while it runs, with its progress) and "Export
// Network…". A thin view of the view model's network() part: it owns no data.
class SitesListView final : public QWidget {
  Q_OBJECT

 public:
  SitesListView(CoverageViewModel& viewModel, PanelEnvironment environment, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  QPushButton* addButton() const { return addButton_; }
  QPushButton* removeButton() const { return removeButton_; }
  QPushButton* renameButton() const { return renameButton_; }
  QPushButton* calculateButton() const { return calculateButton_; }
  QPushButton* exportButton() const { return exportButton_; }

  // Narrow beside the panel: two buttons a row.
  static constexpr int preferredWidth = 240;
  QSize sizeHint() const override { return {preferredWidth, 480}; }

 private:
  void refreshList();
  void refreshSelection();
  void refreshButtons();
  void onItemChanged(QListWidgetItem* item);
  void exportNetwork();

  CoverageViewModel& viewModel_;
  PanelEnvironment environment_;
  QListWidget* list_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QPushButton* renameButton_ = nullptr;
  QPushButton* calculateButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  bool refreshing_ = false;  // the list is being filled from the view model
};

}  // namespace vantorel
