#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "core/run/RunRefusals.h"
#include "ui/widgets/panel/FileChooser.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantorel {

class ActivitySpinner;
class CoverageViewModel;
class IconLabel;
class LongleyRiceGroup;
class NumericField;

// The header of the panel: the "QuillmereLogo" image at the leading edge, `height`
// pixels tall with its aspect kept, drawn anew for the screen's device pixel ratio
// and for the palette.
class LogoHeaderView final : public QWidget {
  Q_OBJECT

 public:
  explicit LogoHeaderView(double height, QWidget* parent = nullptr);
  QSize logoSize() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void refreshLogo();

  QLabel* logo_;
  int heightPixels_;
  qint64 drawnFor_ = 0;  // the palette the logo was drawn for
};

// The sidebar of the main window: the logo header and a scrolling form of eight
// sections through which the user edits the window's view model, starts a run,
// saves and loads profiles and mails the results. It owns no data: every control
// reads and writes a property of one of the view model's parts or calls one of
// their operations, and every message it shows is theirs. It opens the file
// dialogs itself and hands each answer to the view model's files part.
class ParametersPanel final : public QWidget {
  Q_OBJECT

 public:
  // What the panel needs from its surroundings; the defaults use the desktop
  // (QDesktopServices, QFileDialog, the clipboard).
  struct Environment {
    // Opens a link with the user's handler for its scheme; false when none took it.
    std::function<bool(const QUrl&)> openURL;
    FileChooser chooseFile;
    std::function<void(const QString&)> copyToClipboard;

    static Environment desktop();
  };

  explicit ParametersPanel(CoverageViewModel* viewModel, QWidget* parent = nullptr);
  ParametersPanel(CoverageViewModel* viewModel, Environment environment, QWidget* parent = nullptr);

  CoverageViewModel* viewModel() const { return viewModel_; }

  // The panel's commands, for a window's menus and shortcuts. Each does what its
  // button does (committing an edit in progress first) and is enabled exactly while
  // its button is shown and enabled (Cancel: while a run goes).
  QAction* calculateAction() const { return calculateAction_; }
  QAction* cancelAction() const { return cancelAction_; }
  QAction* saveProfileAction() const { return saveProfileAction_; }
  QAction* loadProfileAction() const { return loadProfileAction_; }
  QAction* exportCoverageAction() const { return exportCoverageAction_; }

  // The width the form needs to show every row without scrolling sideways.
  int preferredWidth() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // One builder per section, in the form's order; each makes its controls, binds
  // them and shows the current state.
  void buildUnitsSection(QVBoxLayout* form);
  void buildLocationSection(QVBoxLayout* form);
  void buildHardwareSection(QVBoxLayout* form);
  void buildFrequencySection(QVBoxLayout* form);
  void buildAnalysisSection(QVBoxLayout* form);
  void buildCalculationSection(QVBoxLayout* form);
  void buildProfileSection(QVBoxLayout* form);
  void buildContactSection(QVBoxLayout* form);
  QWidget* addSection(QVBoxLayout* form, const QString& header);
  QAction* makeCommand(QPushButton* button);
  void refreshCommand(QPushButton* button);
  void watchNumericFields();
  // True (and the field named in the error line, with the focus) while a number field
  // holds text it could not read.
  bool refuseUnreadInput();
  void refreshPaletteColors();

  void refreshUnitSegments();
  void refreshLocationRow();
  void refreshCoordinateField();
  void refreshSiteLine();
  void refreshHardwareUnits();
  void refreshAntennaPattern();
  void refreshPresetNote();
  void refreshModelSummary();
  void refreshAnalysisUnits();
  void refreshDetailPicker();
  QComboBox* buildDetailPicker(QWidget* parent);
  void refreshCalculateButton();
  void refreshErrorLine();
  void refreshFieldMarks();
  // The field or row a failure about `input` concerns; none for an input the panel
  // has no field of.
  QWidget* fieldFor(RunInput input) const;
  // Scrolls the form so that `line`, which has just appeared or changed, is seen.
  void bringIntoView(QWidget* line);
  // The notes on what the result's terrain lacked: tiles without data, cache files
  // set aside, samples in data gaps.
  void refreshMissingTerrain();
  void refreshProfileButtons();
  void refreshStatusLine();
  void refreshContactSection();

  void onBandPresetChanged();
  std::optional<FileChoice> chooseFile(const FileRequest& request);
  void chooseAntennaPattern();
  void saveProfile();
  void loadProfile();
  void exportCoverage();
  void sendEmail();

  CoverageViewModel* viewModel_;
  Environment environment_;

  QScrollArea* scroll_ = nullptr;
  QWidget* unitSegments_ = nullptr;
  QButtonGroup* unitGroup_ = nullptr;
  QPushButton* locationButton_ = nullptr;
  ActivitySpinner* spinner_ = nullptr;
  IconLabel* locationStatus_ = nullptr;
  QLineEdit* coordinateField_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  IconLabel* siteLine_ = nullptr;
  QLabel* antennaHeightLabel_ = nullptr;
  NumericField* antennaHeightField_ = nullptr;
  QLabel* antennaPatternName_ = nullptr;
  QPushButton* chooseAntennaPatternButton_ = nullptr;
  QPushButton* clearAntennaPatternButton_ = nullptr;
  QComboBox* bandPresetPicker_ = nullptr;
  QLabel* presetNote_ = nullptr;
  QComboBox* modelPicker_ = nullptr;
  QToolButton* receiverDisclosure_ = nullptr;
  QLabel* modelSummary_ = nullptr;
  LongleyRiceGroup* longleyRiceGroup_ = nullptr;
  QLabel* radiusLabel_ = nullptr;
  NumericField* radiusField_ = nullptr;
  QComboBox* detailPicker_ = nullptr;
  QLabel* receiverHeightLabel_ = nullptr;
  NumericField* receiverHeightField_ = nullptr;
  QPushButton* calculateButton_ = nullptr;
  QWidget* progressRow_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* percentage_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* downloadLine_ = nullptr;
  IconLabel* errorLine_ = nullptr;
  QLabel* missingTerrainNote_ = nullptr;
  QLabel* terrainNotes_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  IconLabel* statusLine_ = nullptr;
  QLineEdit* callsignField_ = nullptr;
  QPlainTextEdit* notesField_ = nullptr;
  QPushButton* emailButton_ = nullptr;

  QHash<QPushButton*, QAction*> commands_;
  QAction* calculateAction_ = nullptr;
  QAction* cancelAction_ = nullptr;
  QAction* saveProfileAction_ = nullptr;
  QAction* loadProfileAction_ = nullptr;
  QAction* exportCoverageAction_ = nullptr;
  // The error line's text while it shows a number field's problem.
  QString fieldProblem_;
};

}  // namespace vantorel
