#pragma once

#include <QGroupBox>

#include "render/map/CoverageLayer.h"

class QPushButton;

namespace vantorel {

class CoverageViewModel;
class IconLabel;
class UnreadInputGuard;
struct PanelEnvironment;

// The panel's "Profile" section: save and load a repeater profile, export the
// coverage, and the line that says what was saved, loaded or written.
class ProfileSection final : public QGroupBox {
  Q_OBJECT

 public:
  ProfileSection(CoverageViewModel& viewModel, const PanelEnvironment& environment, UnreadInputGuard& guard,
                 QWidget* parent = nullptr);

  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* loadButton() const { return loadButton_; }
  QPushButton* exportButton() const { return exportButton_; }
  // The map's layer the user looks at: the export dialog offers its formats first
  // (the wedges' GeoJSON, the signal map's GeoTIFF).
  void setShownLayer(CoverageLayer layer) { shownLayer_ = layer; }

 private:
  void refreshButtons();
  void refreshStatusLine();
  void saveProfile();
  void loadProfile();
  void exportCoverage();

  CoverageViewModel& viewModel_;
  const PanelEnvironment& environment_;
  UnreadInputGuard& guard_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  IconLabel* statusLine_ = nullptr;
  CoverageLayer shownLayer_ = CoverageLayer::bands;
};

}  // namespace vantorel
