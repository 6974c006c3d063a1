#pragma once

#include <QGroupBox>

class QListWidget;
class QPushButton;

namespace vantorel {

class CoverageViewModel;
struct PanelEnvironment;

// The panel's "Terrain" section: the elevation model files in front of the SRTM
// tiles, in the order they answer, with buttons to add one (a file that does not
// open as one is refused in the message area), remove the selected one and move it
// up or down. Empty: the tiles alone.
class TerrainSection final : public QGroupBox {
  Q_OBJECT

 public:
  TerrainSection(CoverageViewModel& viewModel, const PanelEnvironment& environment, QWidget* parent = nullptr);

  // The field a failure about the elevation files is shown on.
  QWidget* fileList() const;

 private:
  void refreshFiles();
  void refreshButtons();
  void addFile();

  CoverageViewModel& viewModel_;
  const PanelEnvironment& environment_;
  QListWidget* files_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QPushButton* upButton_ = nullptr;
  QPushButton* downButton_ = nullptr;
};

}  // namespace vantorel
