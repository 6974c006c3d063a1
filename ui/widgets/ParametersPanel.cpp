#include "ui/widgets/ParametersPanel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "core/elevation/TileKeyList.h"
#include "core/engine/PropagationModelType.h"
#include "core/units/UnitSystem.h"
#include "ui/state/ContactAddress.h"
#include "ui/state/CoverageExportDocument.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/RepeaterProfileDocument.h"
#include "ui/widgets/panel/ActivitySpinner.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/FocusedWheel.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/LongleyRiceGroup.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/PanelStyle.h"
#include "ui/widgets/panel/SystemIcons.h"

namespace vantorel {

namespace {
using PanelStyle::TextStyle;
using PanelStyle::Tint;

constexpr double logoHeaderHeight = 100.0;

QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QLabel* makeLabel(const QString& content, TextStyle style, Tint tint, QWidget* parent) {
  auto* label = new QLabel(content, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  PanelStyle::apply(label, style, tint);
  return label;
}

// Rows of a label and a field. A label that wraps goes beside such rows in a box
// layout, never into a row of its own: QFormLayout keeps the height a wrapping row
// had before its text changed, and cuts the new text's first and last lines.
QFormLayout* makeFormLayout(QWidget* section = nullptr) {
  auto* layout = new QFormLayout(section);
  layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
  layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return layout;
}

// A numeric field bound to one number of `model`: shows `read`, commits through
// `write`, and shows the number again when `changed` says it changed.
template <class Model>
NumericField* bindNumber(const char* objectName, const QString& title, Model& model, double (Model::*read)() const,
                         void (Model::*write)(double), void (Model::*changed)(), QWidget* parent) {
  auto* field = new NumericField(
      title, [&model, read] { return (model.*read)(); }, [&model, write](double value) { (model.*write)(value); },
      parent);
  field->setObjectName(QString::fromLatin1(objectName));
  QObject::connect(&model, changed, field, &NumericField::refresh);
  return field;
}

// A multi-line field that grows with its text from two to five lines, then scrolls.
class GrowingTextEdit final : public QPlainTextEdit {
 public:
  explicit GrowingTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
  }

  int visibleLines() const { return lines_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
  }

 private:
  void fitHeight() {
    // The plain-text layout measures its height in (wrapped) lines.
    const int lines = std::clamp(static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height())), 2, 5);
    lines_ = lines;
    const int margins = static_cast<int>(document()->documentMargin() * 2) + frameWidth() * 2 +
                        contentsMargins().top() + contentsMargins().bottom();
    setFixedHeight(fontMetrics().lineSpacing() * lines + margins);
  }

  int lines_ = 2;
};
}  // namespace

LogoHeaderView::LogoHeaderView(double height, QWidget* parent)
    : QWidget(parent), logo_(new QLabel(this)), heightPixels_(static_cast<int>(std::lround(height))) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 6);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setAccessibleName(QStringLiteral("Quillmere logo"));
  logo_->setAccessibleDescription(QStringLiteral("Quillmere, repeater coverage"));
  layout->addWidget(logo_);
  layout->addStretch(1);
  refreshLogo();
}

QSize LogoHeaderView::logoSize() const { return logo_->size(); }

void LogoHeaderView::refreshLogo() {
  // Drawn for the screen the window is on and for the palette's window colour, so it
  // is sharp at 2x and its lettering readable on a dark palette.
  const double ratio = devicePixelRatioF();
  if (!logo_->pixmap().isNull() && logo_->pixmap().devicePixelRatio() == ratio && drawnFor_ == palette().cacheKey()) {
    return;
  }
  drawnFor_ = palette().cacheKey();
  const QImage image = SystemIcons::logo(heightPixels_, ratio, palette());
  logo_->setPixmap(QPixmap::fromImage(image));
  logo_->setFixedSize((QSizeF(image.size()) / ratio).toSize());
}

bool LogoHeaderView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // Moved to a screen of another pixel ratio, the window says so.
      if (QWindow* window = this->window()->windowHandle()) {
        connect(window, &QWindow::screenChanged, this, &LogoHeaderView::refreshLogo, Qt::UniqueConnection);
      }
      refreshLogo();
      break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
      refreshLogo();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

ParametersPanel::Environment ParametersPanel::Environment::desktop() {
  Environment environment;
  environment.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  environment.chooseFile = chooseFileWithDialog;
  environment.copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  return environment;
}

ParametersPanel::ParametersPanel(CoverageViewModel* viewModel, QWidget* parent)
    : ParametersPanel(viewModel, Environment::desktop(), parent) {}

ParametersPanel::ParametersPanel(CoverageViewModel* viewModel, Environment environment, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), environment_(std::move(environment)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new LogoHeaderView(logoHeaderHeight, this));
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  outer->addWidget(divider);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("formScroller"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // A larger system font may need more than the widest sidebar: the form then
  // scrolls sideways rather than cutting its fields off.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_ = scroll;
  auto* formWidget = new QWidget(scroll);
  auto* form = new QVBoxLayout(formWidget);
  form->setContentsMargins(10, 10, 10, 10);
  form->setSpacing(12);
  scroll->setWidget(formWidget);
  outer->addWidget(scroll, 1);

  buildUnitsSection(form);
  buildLocationSection(form);
  buildHardwareSection(form);
  buildFrequencySection(form);
  buildAnalysisSection(form);
  buildCalculationSection(form);
  buildProfileSection(form);
  buildContactSection(form);
  form->addStretch(1);
  scrollPastUnfocusedControls(formWidget, scroll);
  watchNumericFields();
}

int ParametersPanel::preferredWidth() const {
  const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
  return scroll_->widget()->minimumSizeHint().width() + 2 * scroll_->frameWidth() + scrollBar;
}

void ParametersPanel::watchNumericFields() {
  // A field that cannot read what was typed says so in the error line, and the line
  // goes once the field reads again (unless a later message replaced it).
  for (NumericField* field : findChildren<NumericField*>()) {
    connect(field, &NumericField::unreadTextChanged, this, [this, field] {
      UserMessages& messages = viewModel_->messages();
      if (field->hasUnreadText()) {
        fieldProblem_ = field->problem();
        messages.setErrorMessage(fieldProblem_);
      } else if (!fieldProblem_.isEmpty() && messages.errorMessage() == fieldProblem_) {
        fieldProblem_.clear();
        messages.clearError();
      }
    });
  }
}

bool ParametersPanel::refuseUnreadInput() {
  for (NumericField* field : findChildren<NumericField*>()) {
    if (field->hasUnreadText()) {
      // Acting on the value the field no longer shows would surprise the user.
      fieldProblem_ = field->problem();
      viewModel_->messages().setErrorMessage(fieldProblem_);
      field->setFocus();
      return true;
    }
  }
  return false;
}

QAction* ParametersPanel::makeCommand(QPushButton* button) {
  auto* action = new QAction(button->text(), this);
  commands_.insert(button, action);
  button->installEventFilter(this);
  refreshCommand(button);
  connect(action, &QAction::triggered, button, [button] {
    // A shortcut leaves the focus where it is: an edit in progress counts as typed.
    if (auto* field = qobject_cast<NumericField*>(QApplication::focusWidget())) {
      field->commitEdit();
    }
    button->click();
  });
  return action;
}

void ParametersPanel::refreshCommand(QPushButton* button) {
  // A hidden button (Cancel between runs) offers nothing, enabled or not.
  commands_.value(button)->setEnabled(button->isEnabled() && !button->isHidden());
}

bool ParametersPanel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      if (auto* button = qobject_cast<QPushButton*>(watched); button && commands_.contains(button)) {
        refreshCommand(button);
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ParametersPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    refreshPaletteColors();
  }
}

void ParametersPanel::refreshPaletteColors() {
  if (!emailButton_) {
    return;  // still being built; the sections style themselves
  }
  unitSegments_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));
  emailButton_->setIcon(SystemIcons::icon(QStringLiteral("envelope")));
  refreshLocationRow();
}

QWidget* ParametersPanel::addSection(QVBoxLayout* form, const QString& header) {
  auto* section = new QGroupBox(header, this);
  section->setObjectName(header.isEmpty() ? QStringLiteral("section") : header);
  form->addWidget(section);
  return section;
}

// --- Units -------------------------------------------------------------------

void ParametersPanel::buildUnitsSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Units"));
  auto* layout = new QVBoxLayout(section);
  layout->addWidget(new QLabel(QStringLiteral("Unit system"), section));
  auto* segments = new QWidget(section);
  segments->setObjectName(QStringLiteral("unitSystemPicker"));
  segments->setAccessibleName(QStringLiteral("Unit system"));
  auto* row = new QHBoxLayout(segments);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  unitGroup_ = new QButtonGroup(this);
  unitGroup_->setExclusive(true);
  int index = 0;
  for (UnitSystem system : allCases<UnitSystem>()) {
    auto* segment = new QPushButton(text(rawValue(system)), segments);
    segment->setCheckable(true);
    segment->setObjectName(QStringLiteral("unitSegment%1").arg(index));
    unitGroup_->addButton(segment, index++);
    row->addWidget(segment, 1);
  }
  layout->addWidget(segments);
  unitSegments_ = segments;
  // The checked segment in the palette's highlight: the platform's own checked look
  // can hardly be told apart on some dark palettes.
  segments->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));

  CoverageInputs& inputs = viewModel_->inputs();
  connect(unitGroup_, &QButtonGroup::idClicked, this,
          [&inputs](int id) { inputs.setUnitSystem(caseAt<UnitSystem>(id)); });
  connect(&inputs, &CoverageInputs::unitSystemChanged, this, &ParametersPanel::refreshUnitSegments);
  refreshUnitSegments();
}

void ParametersPanel::refreshUnitSegments() {
  if (QAbstractButton* segment = unitGroup_->button(indexOf(viewModel_->inputs().unitSystem()))) {
    segment->setChecked(true);
  }
}

// --- Repeater Location -------------------------------------------------------

void ParametersPanel::buildLocationSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Repeater Location"));
  auto* layout = new QVBoxLayout(section);
  auto* buttonRow = new QHBoxLayout();
  locationButton_ = new QPushButton(section);
  locationButton_->setObjectName(QStringLiteral("locationButton"));
  spinner_ = new ActivitySpinner(this);
  buttonRow->addWidget(locationButton_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);

  locationStatus_ = new IconLabel(TextStyle::caption, Tint::orange, section);
  locationStatus_->setObjectName(QStringLiteral("locationStatus"));
  layout->addWidget(locationStatus_);

  auto* coordinates = new QVBoxLayout();
  coordinates->setSpacing(6);
  QLabel* coordinatesLabel =
      makeLabel(QStringLiteral("Coordinates (lat, lon)"), TextStyle::caption, Tint::secondary, section);
  coordinates->addWidget(coordinatesLabel);
  coordinateField_ = new QLineEdit(section);
  coordinatesLabel->setBuddy(coordinateField_);
  coordinateField_->setObjectName(QStringLiteral("coordinateField"));
  coordinateField_->setPlaceholderText(QStringLiteral("e.g. 36.578581, -118.291995"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(QApplication::font().pointSizeF());
  coordinateField_->setFont(mono);
  coordinateField_->setStyleSheet(
      QStringLiteral("QLineEdit { background: palette(base); border: 1px solid rgba(128, 128, 128, 102);"
                     " border-radius: 8px; padding: 10px; }"));
  coordinates->addWidget(coordinateField_);
  applyButton_ = new QPushButton(QStringLiteral("Apply"), section);
  applyButton_->setObjectName(QStringLiteral("applyButton"));
  auto* applyRow = new QHBoxLayout();
  applyRow->addWidget(applyButton_);
  applyRow->addStretch(1);
  coordinates->addLayout(applyRow);
  layout->addLayout(coordinates);

  siteLine_ = new IconLabel(TextStyle::caption, Tint::secondary, section);
  siteLine_->setObjectName(QStringLiteral("siteLine"));
  layout->addWidget(siteLine_);

  CoverageInputs& inputs = viewModel_->inputs();
  DeviceLocationService* location = viewModel_->locationService();
  connect(spinner_, &ActivitySpinner::frameChanged, this, [this] { locationButton_->setIcon(spinner_->frame()); });
  connect(locationButton_, &QPushButton::clicked, location, &DeviceLocationService::requestCurrentLocation);
  connect(location, &DeviceLocationService::stateChanged, this, &ParametersPanel::refreshLocationRow);
  // The service says when its position changed; each new one moves the site.
  connect(location, &DeviceLocationService::lastCoordinateChanged, this, [location, &inputs] {
    if (const auto coordinate = location->lastCoordinate()) {
      inputs.applyDeviceLocation(*coordinate);
    }
  });
  connect(coordinateField_, &QLineEdit::textEdited, &inputs, &CoverageInputs::setPasteCoordinateText);
  connect(coordinateField_, &QLineEdit::returnPressed, &inputs, &CoverageInputs::applyPastedCoordinate);
  connect(applyButton_, &QPushButton::clicked, &inputs, &CoverageInputs::applyPastedCoordinate);
  connect(&inputs, &CoverageInputs::pasteCoordinateTextChanged, this, &ParametersPanel::refreshCoordinateField);
  connect(&inputs, &CoverageInputs::siteLocationChanged, this, &ParametersPanel::refreshSiteLine);
  refreshLocationRow();
  refreshCoordinateField();
  refreshSiteLine();
}

void ParametersPanel::refreshLocationRow() {
  const DeviceLocationService::State& state = viewModel_->locationService()->state();
  const bool requesting = state.kind() == DeviceLocationService::State::Kind::requesting;
  if (requesting) {
    locationButton_->setText(QStringLiteral("Locating…"));
    if (!spinner_->isSpinning()) {
      spinner_->start();
    }
  } else {
    spinner_->stop();
    locationButton_->setText(QStringLiteral("Use Current Location"));
    locationButton_->setIcon(SystemIcons::icon(QStringLiteral("location.fill")));
  }
  locationButton_->setEnabled(!requesting);

  switch (state.kind()) {
    case DeviceLocationService::State::Kind::denied:
      locationStatus_->setContent(QStringLiteral("location.slash"),
                                  QStringLiteral("Location access denied. Enable it in System Settings › Privacy & "
                                                 "Security › Location Services, or enter coordinates manually below."));
      locationStatus_->setTint(Tint::orange);
      locationStatus_->setVisible(true);
      break;
    case DeviceLocationService::State::Kind::failed:
      locationStatus_->setContent(QStringLiteral("exclamationmark.triangle"),
                                  QStringLiteral("Couldn't get current location: ") + state.message());
      locationStatus_->setTint(Tint::red);
      locationStatus_->setVisible(true);
      break;
    case DeviceLocationService::State::Kind::idle:
    case DeviceLocationService::State::Kind::requesting:
      locationStatus_->setVisible(false);
      break;
  }
}

void ParametersPanel::refreshCoordinateField() {
  const QString& paste = viewModel_->inputs().pasteCoordinateText();
  if (coordinateField_->text() != paste) {
    coordinateField_->setText(paste);
  }
  applyButton_->setEnabled(!paste.isEmpty());
}

void ParametersPanel::refreshSiteLine() {
  if (const auto site = viewModel_->inputs().siteLocation()) {
    siteLine_->setContent(QStringLiteral("mappin.circle.fill"),
                          QString::asprintf("Site: %.6f, %.6f", site->latitude, site->longitude));
    siteLine_->setTint(Tint::secondary);
  } else {
    siteLine_->setContent(QStringLiteral("exclamationmark.triangle"),
                          QStringLiteral("Enter coordinates above as decimal degrees, e.g. 36.578581, -118.291995."));
    siteLine_->setTint(Tint::orange);
  }
}

// --- Repeater Hardware -------------------------------------------------------

void ParametersPanel::buildHardwareSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Repeater Hardware"));
  auto* layout = makeFormLayout(section);
  CoverageInputs& inputs = viewModel_->inputs();
  layout->addRow(QStringLiteral("Antenna Gain (dBi)"),
                 bindNumber("antennaGainField", QStringLiteral("dBi"), inputs, &CoverageInputs::antennaGainDbi,
                            &CoverageInputs::setAntennaGainDbi, &CoverageInputs::antennaGainDbiChanged, section));
  antennaHeightLabel_ = new QLabel(section);
  antennaHeightLabel_->setObjectName(QStringLiteral("antennaHeightLabel"));
  antennaHeightField_ =
      bindNumber("antennaHeightField", QString(), inputs, &CoverageInputs::antennaHeightDisplay,
                 &CoverageInputs::setAntennaHeightDisplay, &CoverageInputs::antennaHeightDisplayChanged, section);
  antennaHeightLabel_->setBuddy(antennaHeightField_);
  layout->addRow(antennaHeightLabel_, antennaHeightField_);
  layout->addRow(
      QStringLiteral("Transmit Power (W)"),
      bindNumber("transmitPowerField", QStringLiteral("watts"), inputs, &CoverageInputs::transmitPowerWatts,
                 &CoverageInputs::setTransmitPowerWatts, &CoverageInputs::transmitPowerWattsChanged, section));

  // Optional directional antenna: no pattern is an omnidirectional one.
  // The name beside its label, the buttons on a row of their own across the form:
  // beside the name they would not fit the narrowest sidebar.
  antennaPatternName_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, section);
  antennaPatternName_->setObjectName(QStringLiteral("antennaPatternName"));
  layout->addRow(QStringLiteral("Antenna Pattern"), antennaPatternName_);
  auto* patternButtons = new QWidget(section);
  auto* patternButtonsLayout = new QHBoxLayout(patternButtons);
  patternButtonsLayout->setContentsMargins(0, 0, 0, 0);
  chooseAntennaPatternButton_ = new QPushButton(QStringLiteral("Choose…"), patternButtons);
  chooseAntennaPatternButton_->setObjectName(QStringLiteral("chooseAntennaPatternButton"));
  clearAntennaPatternButton_ = new QPushButton(QStringLiteral("None"), patternButtons);
  clearAntennaPatternButton_->setObjectName(QStringLiteral("clearAntennaPatternButton"));
  patternButtonsLayout->addStretch(1);
  patternButtonsLayout->addWidget(chooseAntennaPatternButton_);
  patternButtonsLayout->addWidget(clearAntennaPatternButton_);
  layout->addRow(patternButtons);
  layout->addRow(
      QStringLiteral("Antenna Azimuth (°)"),
      bindNumber("antennaAzimuthField", QStringLiteral("degrees"), inputs, &CoverageInputs::antennaAzimuthDegrees,
                 &CoverageInputs::setAntennaAzimuthDegrees, &CoverageInputs::antennaAzimuthDegreesChanged, section));

  connect(chooseAntennaPatternButton_, &QPushButton::clicked, this, &ParametersPanel::chooseAntennaPattern);
  connect(clearAntennaPatternButton_, &QPushButton::clicked, &inputs, &CoverageInputs::clearAntennaPattern);
  connect(&inputs, &CoverageInputs::unitSystemChanged, this, &ParametersPanel::refreshHardwareUnits);
  connect(&inputs, &CoverageInputs::antennaPatternChanged, this, &ParametersPanel::refreshAntennaPattern);
  connect(&viewModel_->run(), &CoverageRun::isCalculatingChanged, this, &ParametersPanel::refreshAntennaPattern);
  refreshHardwareUnits();
  refreshAntennaPattern();
}

void ParametersPanel::refreshHardwareUnits() {
  const QString height = text(heightUnitLabel(viewModel_->inputs().unitSystem()));
  antennaHeightLabel_->setText(QStringLiteral("Antenna Height (%1 AGL)").arg(height));
  antennaHeightField_->setPlaceholderText(height);
}

void ParametersPanel::refreshAntennaPattern() {
  const auto& pattern = viewModel_->inputs().antennaPattern();
  antennaPatternName_->setText(pattern ? QString::fromStdString(pattern->name)
                                       : QStringLiteral("None (omnidirectional)"));
  antennaPatternName_->setToolTip(pattern && pattern->gainDbi
                                      ? QStringLiteral("Pattern file gain: %1 dBi").arg(*pattern->gainDbi, 0, 'f', 2)
                                      : QString());
  // A run keeps the pattern it started with; the choice waits until it is done.
  const bool calculating = viewModel_->run().isCalculating();
  chooseAntennaPatternButton_->setEnabled(!calculating);
  clearAntennaPatternButton_->setEnabled(!calculating && pattern != nullptr);
}

// --- Frequency ---------------------------------------------------------------

void ParametersPanel::buildFrequencySection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Frequency"));
  auto* layout = new QVBoxLayout(section);
  bandPresetPicker_ = new QComboBox(section);
  bandPresetPicker_->setObjectName(QStringLiteral("bandPresetPicker"));
  bandPresetPicker_->setAccessibleName(QStringLiteral("Band preset"));
  // Long item texts must not widen the sidebar; the open list shows them whole.
  bandPresetPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bandPresetPicker_->setMinimumContentsLength(12);
  for (BandPreset preset : allCases<BandPreset>()) {
    bandPresetPicker_->addItem(text(rawValue(preset)));
  }
  // Two rows with the note between them; their labels share one width, so the
  // picker and the field line up as in one form.
  auto* presetLabel = new QLabel(QStringLiteral("Band preset"), section);
  auto* frequencyLabel = new QLabel(QStringLiteral("Frequency (MHz)"), section);
  const int labelWidth = std::max(presetLabel->sizeHint().width(), frequencyLabel->sizeHint().width());
  presetLabel->setMinimumWidth(labelWidth);
  frequencyLabel->setMinimumWidth(labelWidth);
  QFormLayout* presetRow = makeFormLayout();
  presetRow->addRow(presetLabel, bandPresetPicker_);
  layout->addLayout(presetRow);
  presetNote_ = makeLabel(QString(), TextStyle::smallCaption, Tint::secondary, section);
  presetNote_->setObjectName(QStringLiteral("presetNote"));
  layout->addWidget(presetNote_);
  CoverageInputs& inputs = viewModel_->inputs();
  NumericField* frequencyField =
      bindNumber("frequencyField", QStringLiteral("MHz"), inputs, &CoverageInputs::frequencyMHz,
                 &CoverageInputs::setFrequencyMHz, &CoverageInputs::frequencyMHzChanged, section);
  // The labels name their fields, as a form row's own label would.
  presetLabel->setBuddy(bandPresetPicker_);
  frequencyLabel->setBuddy(frequencyField);
  QFormLayout* frequencyRow = makeFormLayout();
  frequencyRow->addRow(frequencyLabel, frequencyField);
  layout->addLayout(frequencyRow);

  connect(bandPresetPicker_, &QComboBox::activated, this,
          [&inputs](int index) { inputs.setBandPreset(caseAt<BandPreset>(index)); });
  connect(&inputs, &CoverageInputs::bandPresetChanged, this, &ParametersPanel::onBandPresetChanged);
  refreshPresetNote();
}

void ParametersPanel::onBandPresetChanged() {
  // Whoever chose the preset (the picker, a loaded profile), its frequency follows.
  refreshPresetNote();
  viewModel_->inputs().applyBandPreset(viewModel_->inputs().bandPreset());
}

void ParametersPanel::refreshPresetNote() {
  const BandPreset preset = viewModel_->inputs().bandPreset();
  bandPresetPicker_->setCurrentIndex(indexOf(preset));
  const auto presetNote = note(preset);
  presetNote_->setText(presetNote ? text(*presetNote) : QString());
  presetNote_->setVisible(presetNote.has_value());
}

// --- Analysis ----------------------------------------------------------------

void ParametersPanel::buildAnalysisSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Analysis"));
  auto* layout = new QVBoxLayout(section);
  modelPicker_ = new QComboBox(section);
  modelPicker_->setObjectName(QStringLiteral("modelPicker"));
  modelPicker_->setAccessibleName(QStringLiteral("Propagation model"));
  modelPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  modelPicker_->setMinimumContentsLength(12);
  for (PropagationModelType model : allCases<PropagationModelType>()) {
    modelPicker_->addItem(text(displayName(model)));
  }
  // The picker under its label, across the whole section: beside the label the
  // models' names would be cut off at the narrowest sidebar.
  auto* modelLabel = new QLabel(QStringLiteral("Propagation model"), section);
  modelLabel->setBuddy(modelPicker_);
  layout->addWidget(modelLabel);
  layout->addWidget(modelPicker_);
  modelSummary_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, section);
  modelSummary_->setObjectName(QStringLiteral("modelSummary"));
  layout->addWidget(modelSummary_);
  CoverageInputs& inputs = viewModel_->inputs();
  // Shown while its model is chosen (refreshModelSummary).
  longleyRiceGroup_ = new LongleyRiceGroup(inputs, section);
  layout->addWidget(longleyRiceGroup_);
  radiusLabel_ = new QLabel(section);
  radiusLabel_->setObjectName(QStringLiteral("radiusLabel"));
  radiusField_ =
      bindNumber("radiusField", QString(), inputs, &CoverageInputs::maxAnalysisRangeDisplay,
                 &CoverageInputs::setMaxAnalysisRangeDisplay, &CoverageInputs::maxAnalysisRangeDisplayChanged, section);
  radiusLabel_->setBuddy(radiusField_);
  QFormLayout* radiusRow = makeFormLayout();
  radiusRow->addRow(radiusLabel_, radiusField_);
  radiusRow->addRow(QStringLiteral("Detail"), buildDetailPicker(section));
  layout->addLayout(radiusRow);

  auto* disclosure = new QToolButton(section);
  receiverDisclosure_ = disclosure;
  disclosure->setObjectName(QStringLiteral("receiverDisclosure"));
  disclosure->setText(QStringLiteral("Receiver assumptions"));
  disclosure->setCheckable(true);
  disclosure->setChecked(false);
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure->setArrowType(Qt::RightArrow);
  disclosure->setAutoRaise(true);
  layout->addWidget(disclosure, 0, Qt::AlignLeft);
  auto* receiverGroup = new QWidget(section);
  receiverGroup->setObjectName(QStringLiteral("receiverGroup"));
  auto* receiverBox = new QVBoxLayout(receiverGroup);
  receiverBox->setContentsMargins(16, 0, 0, 0);
  QFormLayout* receiver = makeFormLayout();
  receiverBox->addLayout(receiver);
  receiverHeightLabel_ = new QLabel(receiverGroup);
  receiverHeightLabel_->setObjectName(QStringLiteral("receiverHeightLabel"));
  receiverHeightField_ = bindNumber("receiverHeightField", QString(), inputs, &CoverageInputs::receiverHeightDisplay,
                                    &CoverageInputs::setReceiverHeightDisplay,
                                    &CoverageInputs::receiverHeightDisplayChanged, receiverGroup);
  receiverHeightLabel_->setBuddy(receiverHeightField_);
  receiver->addRow(receiverHeightLabel_, receiverHeightField_);
  receiver->addRow(QStringLiteral("Receiver antenna gain (dBi)"),
                   bindNumber("receiverGainField", QStringLiteral("dBi"), inputs,
                              &CoverageInputs::receiverAntennaGainDbi, &CoverageInputs::setReceiverAntennaGainDbi,
                              &CoverageInputs::receiverAntennaGainDbiChanged, receiverGroup));
  receiverBox->addWidget(makeLabel(
      QStringLiteral("Defaults represent a typical mobile/handheld station. Not modeled: feedline/connector loss."),
      TextStyle::smallCaption, Tint::secondary, receiverGroup));
  receiverGroup->setVisible(false);
  layout->addWidget(receiverGroup);

  connect(modelPicker_, &QComboBox::activated, this,
          [&inputs](int index) { inputs.setPropagationModel(caseAt<PropagationModelType>(index)); });
  connect(disclosure, &QToolButton::toggled, this, [disclosure, receiverGroup](bool expanded) {
    disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    receiverGroup->setVisible(expanded);
  });
  connect(&inputs, &CoverageInputs::propagationModelChanged, this, &ParametersPanel::refreshModelSummary);
  connect(&inputs, &CoverageInputs::unitSystemChanged, this, &ParametersPanel::refreshAnalysisUnits);
  refreshModelSummary();
  refreshAnalysisUnits();
}

// Standard, Fine, Terrain, each with its fan: how finely a run samples, and so how
// long it takes.
QComboBox* ParametersPanel::buildDetailPicker(QWidget* parent) {
  detailPicker_ = new QComboBox(parent);
  detailPicker_->setObjectName(QStringLiteral("detailPicker"));
  detailPicker_->setAccessibleName(QStringLiteral("Detail"));
  for (const AnalysisDetail detail : allCases<AnalysisDetail>()) {
    detailPicker_->addItem(QStringLiteral("%1 (%2 × %3)")
                               .arg(text(displayName(detail)))
                               .arg(bearingCount(detail))
                               .arg(samplesPerBearing(detail)));
  }
  detailPicker_->setToolTip(QStringLiteral("Bearings around the site × terrain points on each. Finer detail "
                                           "shows narrower shadows and takes longer."));
  CoverageInputs& inputs = viewModel_->inputs();
  connect(detailPicker_, &QComboBox::activated, this,
          [&inputs](int index) { inputs.setAnalysisDetail(caseAt<AnalysisDetail>(index)); });
  connect(&inputs, &CoverageInputs::analysisDetailChanged, this, &ParametersPanel::refreshDetailPicker);
  refreshDetailPicker();
  return detailPicker_;
}

void ParametersPanel::refreshDetailPicker() {
  detailPicker_->setCurrentIndex(indexOf(viewModel_->inputs().analysisDetail()));
}

void ParametersPanel::refreshModelSummary() {
  const PropagationModelType model = viewModel_->inputs().propagationModel();
  modelPicker_->setCurrentIndex(indexOf(model));
  modelSummary_->setText(text(summary(model)));
  longleyRiceGroup_->setVisible(model == PropagationModelType::longleyRice);
}

void ParametersPanel::refreshAnalysisUnits() {
  const UnitSystem system = viewModel_->inputs().unitSystem();
  const QString height = text(heightUnitLabel(system));
  const QString distance = text(distanceUnitLabel(system));
  radiusLabel_->setText(QStringLiteral("Analysis radius (%1)").arg(distance));
  radiusField_->setPlaceholderText(distance);
  receiverHeightLabel_->setText(QStringLiteral("Receiver height (%1 AGL)").arg(height));
  receiverHeightField_->setPlaceholderText(height);
}

// --- Calculation (no header) -------------------------------------------------

void ParametersPanel::buildCalculationSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QString());
  auto* layout = new QVBoxLayout(section);
  calculateButton_ = new QPushButton(section);
  calculateButton_->setObjectName(QStringLiteral("calculateButton"));
  // Named also while it shows the progress instead of its text.
  calculateButton_->setAccessibleName(QStringLiteral("Calculate Coverage"));
  calculateButton_->setMinimumHeight(32);
  progressRow_ = new QWidget(calculateButton_);
  auto* progressLayout = new QHBoxLayout(progressRow_);
  progressLayout->setContentsMargins(10, 4, 10, 4);
  progressBar_ = new QProgressBar(progressRow_);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setAccessibleName(QStringLiteral("Calculation progress"));
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  percentage_ = new QLabel(progressRow_);
  percentage_->setObjectName(QStringLiteral("percentage"));
  progressLayout->addWidget(progressBar_, 1);
  progressLayout->addWidget(percentage_);
  auto* buttonLayout = new QHBoxLayout(calculateButton_);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  buttonLayout->addWidget(progressRow_);
  // Beside the progress, not inside the calculate button: that one is disabled
  // while a run goes on, and would take its children with it.
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), section);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setMinimumHeight(32);
  auto* calculateRow = new QHBoxLayout();
  calculateRow->addWidget(calculateButton_, 1);
  calculateRow->addWidget(cancelButton_);
  layout->addLayout(calculateRow);
  downloadLine_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, section);
  downloadLine_->setObjectName(QStringLiteral("downloadLine"));
  layout->addWidget(downloadLine_);

  errorLine_ = new IconLabel(TextStyle::caption, Tint::red, section);
  errorLine_->setObjectName(QStringLiteral("errorLine"));
  layout->addWidget(errorLine_);
  missingTerrainNote_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, section);
  missingTerrainNote_->setObjectName(QStringLiteral("missingTerrainNote"));
  layout->addWidget(missingTerrainNote_);
  terrainNotes_ = makeLabel(QString(), TextStyle::caption, Tint::secondary, section);
  terrainNotes_->setObjectName(QStringLiteral("terrainNotes"));
  layout->addWidget(terrainNotes_);
  layout->addWidget(makeLabel(QStringLiteral("First analysis of a new area downloads free public SRTM elevation tiles "
                                             "(~25 MB per 1°x1° cell) and caches them for next time."),
                              TextStyle::smallCaption, Tint::secondary, section));
  layout->addSpacing(4);
  QLabel* credit =
      makeLabel(QStringLiteral("Brought to you by Quillmere"), TextStyle::caption, Tint::secondary, section);
  credit->setAlignment(Qt::AlignHCenter);
  layout->addWidget(credit);

  CoverageRun& run = viewModel_->run();
  connect(calculateButton_, &QPushButton::clicked, this, [this, &run] {
    if (!refuseUnreadInput()) {
      run.runCoverageCalculation();
    }
  });
  connect(cancelButton_, &QPushButton::clicked, &run, &CoverageRun::cancelCoverageCalculation);
  calculateAction_ = makeCommand(calculateButton_);
  cancelAction_ = makeCommand(cancelButton_);
  connect(&run, &CoverageRun::isCalculatingChanged, this, &ParametersPanel::refreshCalculateButton);
  connect(&run, &CoverageRun::progressChanged, this, &ParametersPanel::refreshCalculateButton);
  connect(&run, &CoverageRun::downloadStatusChanged, this, &ParametersPanel::refreshCalculateButton);
  connect(&run, &CoverageRun::missingTileKeysChanged, this, &ParametersPanel::refreshMissingTerrain);
  connect(&run, &CoverageRun::terrainNotesChanged, this, &ParametersPanel::refreshMissingTerrain);
  connect(&viewModel_->inputs(), &CoverageInputs::siteLocationChanged, this, &ParametersPanel::refreshCalculateButton);
  connect(&viewModel_->messages(), &UserMessages::errorMessageChanged, this, [this] {
    refreshErrorLine();
    refreshFieldMarks();
    if (viewModel_->messages().errorMessage()) {
      bringIntoView(errorLine_);
    }
  });
  refreshCalculateButton();
  refreshErrorLine();
  refreshMissingTerrain();
}

void ParametersPanel::refreshCalculateButton() {
  const CoverageRun& run = viewModel_->run();
  const bool calculating = run.isCalculating();
  calculateButton_->setText(calculating ? QString() : QStringLiteral("Calculate Coverage"));
  progressRow_->setVisible(calculating);
  if (calculating) {
    const double progress = std::clamp(run.progress(), 0.0, 1.0);
    progressBar_->setValue(static_cast<int>(std::lround(progress * progressBar_->maximum())));
    // The integer part, toward zero: 0.427 shows 42%.
    percentage_->setText(QString::number(static_cast<int>(std::trunc(progress * 100.0))) + QStringLiteral("%"));
  }
  const bool enabled = !calculating && viewModel_->inputs().siteLocation().has_value();
  // Where the keyboard user left the run's controls, they find them: on Cancel while
  // the run goes, back on "Calculate Coverage" after it (disabling or hiding a
  // focused button would move the focus on, to "Save Profile…").
  const bool focusOnRunControls = calculateButton_->hasFocus() || cancelButton_->hasFocus();
  calculateButton_->setEnabled(enabled);
  cancelButton_->setVisible(calculating);
  if (calculating && focusOnRunControls) {
    cancelButton_->setFocus(Qt::OtherFocusReason);
  } else if (!calculating && focusOnRunControls && enabled) {
    calculateButton_->setFocus(Qt::OtherFocusReason);
  }
  downloadLine_->setText(run.downloadStatus());
  downloadLine_->setVisible(calculating && !run.downloadStatus().isEmpty());
}

void ParametersPanel::refreshErrorLine() {
  const auto& error = viewModel_->messages().errorMessage();
  errorLine_->setVisible(error.has_value());
  if (error) {
    errorLine_->setContent(QStringLiteral("xmark.octagon"), *error);
  }
}

void ParametersPanel::refreshFieldMarks() {
  // errorInput is none whenever errorMessage is.
  const std::optional<RunInput>& about = viewModel_->messages().errorInput();
  for (const RunInput input :
       {RunInput::location, RunInput::transmitPower, RunInput::antennaHeight, RunInput::frequency,
        RunInput::maxAnalysisRange, RunInput::antennaGain, RunInput::receiverHeight, RunInput::receiverAntennaGain,
        RunInput::antennaAzimuth, RunInput::antennaPattern, RunInput::longleyRiceSettings}) {
    if (QWidget* field = fieldFor(input)) {
      PanelStyle::markInvalid(field, about == input);
    }
  }
  // A receiver field at fault is shown, even while its group is folded away.
  if (about == RunInput::receiverHeight || about == RunInput::receiverAntennaGain) {
    receiverDisclosure_->setChecked(true);
  }
}

QWidget* ParametersPanel::fieldFor(RunInput input) const {
  const auto named = [this](const char* name) { return findChild<QWidget*>(QString::fromLatin1(name)); };
  switch (input) {
    case RunInput::location:
      return coordinateField_;
    case RunInput::transmitPower:
      return named("transmitPowerField");
    case RunInput::antennaHeight:
      return antennaHeightField_;
    case RunInput::frequency:
      return named("frequencyField");
    case RunInput::maxAnalysisRange:
      return radiusField_;
    case RunInput::antennaGain:
      return named("antennaGainField");
    case RunInput::receiverHeight:
      return receiverHeightField_;
    case RunInput::receiverAntennaGain:
      return named("receiverGainField");
    case RunInput::antennaAzimuth:
      return named("antennaAzimuthField");
    case RunInput::antennaPattern:
      return antennaPatternName_;
    case RunInput::longleyRiceSettings:
      return longleyRiceGroup_;
    default:
      return nullptr;
  }
}

void ParametersPanel::bringIntoView(QWidget* line) {
  // The line has only just been shown: the form learns its place once the pending
  // layout requests are done, so the scroll waits for them.
  QTimer::singleShot(0, this, [this, line = QPointer<QWidget>(line)] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (line && line->isVisible()) {
      scroll_->ensureWidgetVisible(line, 0, 10);
    }
  });
}

void ParametersPanel::refreshMissingTerrain() {
  const QStringList keys = viewModel_->run().missingTileKeys();
  std::vector<std::string> keyList;
  for (const QString& key : keys) {
    keyList.push_back(key.toStdString());
  }
  missingTerrainNote_->setVisible(!keys.isEmpty());
  if (!keys.isEmpty()) {
    missingTerrainNote_->setText(
        (keys.size() == 1 ? QStringLiteral("No elevation data exists for %1; that area was read as sea level.")
                          : QStringLiteral("No elevation data exists for %1; those areas were read as sea level."))
            .arg(QString::fromStdString(TileKeyList::joined(keyList))));
  }
  const QStringList& notes = viewModel_->run().terrainNotes();
  terrainNotes_->setVisible(!notes.isEmpty());
  terrainNotes_->setText(notes.join(QLatin1Char('\n')));
}

// --- Profile -----------------------------------------------------------------

void ParametersPanel::buildProfileSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Profile"));
  auto* layout = new QVBoxLayout(section);
  auto* row = new QHBoxLayout();
  saveButton_ = new QPushButton(QStringLiteral("Save Profile…"), section);
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  auto* loadButton = new QPushButton(QStringLiteral("Load Profile…"), section);
  loadButton->setObjectName(QStringLiteral("loadButton"));
  row->addWidget(saveButton_);
  row->addWidget(loadButton);
  row->addStretch(1);
  layout->addLayout(row);
  // On a row of its own: three buttons side by side do not fit the narrowest sidebar.
  auto* exportRow = new QHBoxLayout();
  exportButton_ = new QPushButton(QStringLiteral("Export Coverage…"), section);
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  exportRow->addWidget(exportButton_);
  exportRow->addStretch(1);
  layout->addLayout(exportRow);
  statusLine_ = new IconLabel(TextStyle::caption, Tint::secondary, section);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  layout->addWidget(statusLine_);
  layout->addWidget(makeLabel(QStringLiteral("Saves your current settings — and coverage metrics, if you've calculated "
                                             "them — to a file you can reopen later or attach to an email."),
                              TextStyle::smallCaption, Tint::secondary, section));

  connect(saveButton_, &QPushButton::clicked, this, &ParametersPanel::saveProfile);
  connect(loadButton, &QPushButton::clicked, this, &ParametersPanel::loadProfile);
  connect(exportButton_, &QPushButton::clicked, this, &ParametersPanel::exportCoverage);
  saveProfileAction_ = makeCommand(saveButton_);
  loadProfileAction_ = makeCommand(loadButton);
  exportCoverageAction_ = makeCommand(exportButton_);
  connect(&viewModel_->inputs(), &CoverageInputs::siteLocationChanged, this, &ParametersPanel::refreshProfileButtons);
  connect(&viewModel_->run(), &CoverageRun::coverageResultChanged, this, &ParametersPanel::refreshProfileButtons);
  connect(&viewModel_->run(), &CoverageRun::isCalculatingChanged, this, &ParametersPanel::refreshProfileButtons);
  connect(&viewModel_->messages(), &UserMessages::statusMessageChanged, this, [this] {
    refreshStatusLine();
    if (viewModel_->messages().statusMessage()) {
      bringIntoView(statusLine_);
    }
  });
  refreshProfileButtons();
  refreshStatusLine();
}

void ParametersPanel::refreshProfileButtons() {
  saveButton_->setEnabled(viewModel_->inputs().siteLocation().has_value());
  // Export works on a finished result only (a starting run clears it).
  exportButton_->setEnabled(viewModel_->run().coverageResult().has_value() && !viewModel_->run().isCalculating());
}

void ParametersPanel::refreshStatusLine() {
  const auto& status = viewModel_->messages().statusMessage();
  statusLine_->setVisible(status.has_value());
  if (status) {
    statusLine_->setContent(QStringLiteral("checkmark.circle"), *status);
  }
}

// --- Contact Us --------------------------------------------------------------

void ParametersPanel::buildContactSection(QVBoxLayout* form) {
  QWidget* section = addSection(form, QStringLiteral("Contact Us"));
  auto* layout = new QVBoxLayout(section);
  auto* callsignRow = new QFormLayout();
  callsignRow->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  callsignField_ = new QLineEdit(section);
  callsignField_->setObjectName(QStringLiteral("callsignField"));
  callsignField_->setPlaceholderText(QStringLiteral("e.g. W1AW"));
  callsignField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  callsignRow->addRow(QStringLiteral("Callsign"), callsignField_);
  layout->addLayout(callsignRow);
  auto* notes = new QVBoxLayout();
  notes->setSpacing(4);
  QLabel* notesLabel = makeLabel(QStringLiteral("Notes (optional)"), TextStyle::caption, Tint::secondary, section);
  notes->addWidget(notesLabel);
  notesField_ = new GrowingTextEdit(section);
  notesLabel->setBuddy(notesField_);
  notesField_->setObjectName(QStringLiteral("notesField"));
  notesField_->setPlaceholderText(QStringLiteral("What did you observe testing this repeater?"));
  notes->addWidget(notesField_);
  layout->addLayout(notes);
  emailButton_ = new QPushButton(SystemIcons::icon(QStringLiteral("envelope")),
                                 QStringLiteral("Email Results to Quillmere"), section);
  emailButton_->setObjectName(QStringLiteral("emailButton"));
  layout->addWidget(emailButton_);
  layout->addWidget(makeLabel(QStringLiteral("Opens a pre-filled draft in your Mail app addressed to ") +
                                  contactEmailAddress() +
                                  QStringLiteral(" with your callsign, current settings, and coverage results (if "
                                                 "calculated) — review it and hit Send yourself."),
                              TextStyle::smallCaption, Tint::secondary, section));

  MailDraft& mail = viewModel_->mail();
  connect(callsignField_, &QLineEdit::textEdited, &mail, &MailDraft::setCallsign);
  connect(notesField_, &QPlainTextEdit::textChanged, this,
          [this, &mail] { mail.setContactNotes(notesField_->toPlainText()); });
  connect(emailButton_, &QPushButton::clicked, this, &ParametersPanel::sendEmail);
  connect(&mail, &MailDraft::callsignChanged, this, &ParametersPanel::refreshContactSection);
  connect(&mail, &MailDraft::contactNotesChanged, this, &ParametersPanel::refreshContactSection);
  connect(&viewModel_->inputs(), &CoverageInputs::siteLocationChanged, this, &ParametersPanel::refreshContactSection);
  refreshContactSection();
}

void ParametersPanel::refreshContactSection() {
  const MailDraft& mail = viewModel_->mail();
  if (callsignField_->text() != mail.callsign()) {
    callsignField_->setText(mail.callsign());
  }
  if (notesField_->toPlainText() != mail.contactNotes()) {
    notesField_->setPlainText(mail.contactNotes());
  }
  emailButton_->setEnabled(viewModel_->inputs().siteLocation().has_value());
}

// --- Actions -----------------------------------------------------------------

std::optional<FileChoice> ParametersPanel::chooseFile(const FileRequest& request) {
  return environment_.chooseFile ? environment_.chooseFile(this, request) : std::nullopt;
}

void ParametersPanel::chooseAntennaPattern() {
  const auto chosen = chooseFile(FileRequest::toOpen(
      FileRequest::Purpose::antennaPattern, QStringLiteral("Choose Antenna Pattern"),
      {QStringLiteral("Antenna patterns (*.ant *.msi *.pln *.txt)"), QStringLiteral("All files (*)")}));
  if (chosen) {
    viewModel_->files().loadAntennaPattern(chosen->filePath);
  }
}

void ParametersPanel::saveProfile() {
  if (refuseUnreadInput()) {
    return;
  }
  // The document is taken now, as the settings are when the user asked.
  const auto document = viewModel_->files().beginSaveProfile();
  if (!document) {
    return;
  }
  const auto chosen = chooseFile(FileRequest::toSave(
      FileRequest::Purpose::saveProfile, QStringLiteral("Save Profile"), {RepeaterProfileDocument::nameFilter()},
      QStringLiteral("RepeaterProfile.") + RepeaterProfileDocument::fileNameExtension()));
  if (chosen) {
    viewModel_->files().saveProfile(*document, chosen->filePath);
  }
}

void ParametersPanel::loadProfile() {
  const auto chosen = chooseFile(FileRequest::toOpen(FileRequest::Purpose::loadProfile, QStringLiteral("Load Profile"),
                                                     {RepeaterProfileDocument::nameFilter()}));
  if (chosen) {
    viewModel_->files().handleImportResult(FileDialogOutcome::success(chosen->filePath));
  }
}

void ParametersPanel::exportCoverage() {
  // The result to write is the one the export was asked for, even if a new run
  // starts while the dialog is open.
  const auto document = viewModel_->files().beginExportCoverage();
  if (!document) {
    return;
  }
  // No extension: the dialog adds the chosen file type's, so picking KML with the
  // suggested name writes a .kml file.
  const auto chosen = chooseFile(
      FileRequest::toSave(FileRequest::Purpose::exportCoverage, QStringLiteral("Export Coverage"),
                          CoverageExportDocument::nameFilters(), CoverageExportDocument::suggestedFileName()));
  if (chosen) {
    viewModel_->files().exportCoverage(*document, chosen->filePath, chosen->nameFilter);
  }
}

void ParametersPanel::sendEmail() {
  if (refuseUnreadInput()) {
    return;
  }
  MailDraft& mail = viewModel_->mail();
  const std::optional<QUrl> url = mail.buildContactEmailURL();
  if (!url || (environment_.openURL && environment_.openURL(*url))) {
    return;
  }
  // No program took the link (none is set up for mailto:): the draft would be lost
  // without a word, so its text goes where the user can paste it into any mail.
  if (const auto summary = mail.summaryText(); summary && environment_.copyToClipboard) {
    environment_.copyToClipboard(*summary);
  }
  mail.reportNoMailProgram();
}

}  // namespace vantorel
