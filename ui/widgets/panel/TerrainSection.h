#pragma once

#include <QGroupBox>

class QLabel;
class QListWidget;
class QPushButton;

namespace vantorel {

class CoverageViewModel;
struct PanelEnvironment;

// The panel's "Terrain" section: the elevation model files in front of the SRTM
// tiles, in the order they answer, with buttons to add one (a file that does not
// open as one is refused in the message area), remove the selected one and move it
// up or down (empty: the tiles alone); then the land cover whose clutter the
// receiving station pays, and its classes (ESA WorldCover's unless a file is chosen).
class TerrainSection final : public QGroupBox {
  Q_OBJECT

 public:
  TerrainSection(CoverageViewModel& viewModel, const PanelEnvironment& environment, QWidget* parent = nullptr);

  // The field a failure about the elevation files is shown on, and the one of a
  // failure about the land cover.
  QWidget* fileList() const;
  QWidget* landCoverName() const;

 private:
  void refreshFiles();
  void refreshButtons();
  void addFile();
  void refreshLandCover();
  void chooseLandCover();
  void chooseLandCoverClasses();

  CoverageViewModel& viewModel_;
  const PanelEnvironment& environment_;
  QListWidget* files_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QPushButton* upButton_ = nullptr;
  QPushButton* downButton_ = nullptr;
  QLabel* landCoverName_ = nullptr;
  QLabel* landCoverClassesName_ = nullptr;
  QPushButton* chooseLandCoverButton_ = nullptr;
  QPushButton* chooseLandCoverClassesButton_ = nullptr;
  QPushButton* clearLandCoverButton_ = nullptr;
};

}  // namespace vantorel
