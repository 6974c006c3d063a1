#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>
#include <QWidget>

#include "core/engine/BandPreset.h"
#include "core/geodesy/GeoCoordinate.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantorel {

class ActivitySpinner;
class CoverageViewModel;
class IconLabel;
class NumericField;

// The header of the panel: the "QuillmereLogo" image at the leading edge, `height`
// pixels tall with its aspect kept.
class LogoHeaderView final : public QWidget {
  Q_OBJECT

 public:
  explicit LogoHeaderView(double height, QWidget* parent = nullptr);
  QSize logoSize() const;

 private:
  QLabel* logo_;
};

// The sidebar of the main window: the logo header and a scrolling form of eight
// sections through which the user edits the window's view model, starts a run,
// saves and loads profiles and mails the results. It owns no data: every control
// reads and writes a view-model property or calls one of its operations, and every
// message it shows is the view model's or its location service's.
class ParametersPanel final : public QWidget {
  Q_OBJECT

 public:
  // What the panel needs from its surroundings; the defaults use the desktop
  // (QDesktopServices, QFileDialog). A chooser returns the chosen file, or none when
  // the user cancelled.
  struct Environment {
    std::function<void(const QUrl&)> openURL;
    std::function<std::optional<QString>(QWidget* parent, const QString& suggestedFileName)> chooseSaveFile;
    std::function<std::optional<QString>(QWidget* parent)> chooseOpenFile;
    // Picks an antenna pattern file (MSI Planet text) to read.
    std::function<std::optional<QString>(QWidget* parent)> chooseAntennaPatternFile;
    // The coverage export dialog: the chosen file and the file type filter (one of
    // CoverageExportDocument::nameFilters()) it was chosen with.
    struct ExportFileChoice {
      QString filePath;
      QString nameFilter;
    };
    std::function<std::optional<ExportFileChoice>(QWidget* parent, const QString& suggestedFileName)> chooseExportFile;

    static Environment desktop();
  };

  explicit ParametersPanel(CoverageViewModel* viewModel, QWidget* parent = nullptr);
  ParametersPanel(CoverageViewModel* viewModel, Environment environment, QWidget* parent = nullptr);

  CoverageViewModel* viewModel() const { return viewModel_; }

 private:
  void buildLayout();
  void connectViewModel();
  QWidget* addSection(QVBoxLayout* form, const QString& header);

  void refreshUnitLabels();
  void refreshLocationRow();
  void refreshSiteLine();
  void refreshPresetNote();
  void refreshModelSummary();
  void refreshCalculateButton();
  void refreshMessages();
  void refreshMissingTerrain();
  void refreshSiteDependentButtons();
  void refreshAntennaPattern();
  void chooseAntennaPattern();
  void refreshExportButton();

  void onLastCoordinateChanged();
  void onBandPresetChanged();
  void presentSaveDialogIfRequested();
  void presentLoadDialogIfRequested();
  void presentExportDialogIfRequested();
  void sendEmail();

  CoverageViewModel* viewModel_;
  Environment environment_;
  std::optional<GeoCoordinate> seenDeviceCoordinate_;
  BandPreset seenBandPreset_;
  bool saveDialogOpen_ = false;
  bool loadDialogOpen_ = false;
  bool exportDialogOpen_ = false;

  QButtonGroup* unitGroup_ = nullptr;
  QPushButton* locationButton_ = nullptr;
  ActivitySpinner* spinner_ = nullptr;
  IconLabel* locationStatus_ = nullptr;
  QLineEdit* coordinateField_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  IconLabel* siteLine_ = nullptr;
  QLabel* antennaHeightLabel_ = nullptr;
  NumericField* antennaGainField_ = nullptr;
  NumericField* antennaHeightField_ = nullptr;
  NumericField* transmitPowerField_ = nullptr;
  QLabel* antennaPatternName_ = nullptr;
  QPushButton* chooseAntennaPatternButton_ = nullptr;
  QPushButton* clearAntennaPatternButton_ = nullptr;
  NumericField* antennaAzimuthField_ = nullptr;
  QComboBox* bandPresetPicker_ = nullptr;
  QLabel* presetNote_ = nullptr;
  NumericField* frequencyField_ = nullptr;
  QComboBox* modelPicker_ = nullptr;
  QLabel* modelSummary_ = nullptr;
  QLabel* radiusLabel_ = nullptr;
  NumericField* radiusField_ = nullptr;
  QToolButton* receiverDisclosure_ = nullptr;
  QWidget* receiverGroup_ = nullptr;
  QLabel* receiverHeightLabel_ = nullptr;
  NumericField* receiverHeightField_ = nullptr;
  NumericField* receiverGainField_ = nullptr;
  QPushButton* calculateButton_ = nullptr;
  QWidget* progressRow_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* percentage_ = nullptr;
  IconLabel* errorLine_ = nullptr;
  QLabel* missingTerrainNote_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  IconLabel* statusLine_ = nullptr;
  QLineEdit* callsignField_ = nullptr;
  QPlainTextEdit* notesField_ = nullptr;
  QPushButton* emailButton_ = nullptr;
};

}  // namespace vantorel
