/*
 * Lays out the repeater's hardware inputs as a form and binds each number field to its getter,
 * setter and change signal in the coverage inputs. The antenna pattern takes a longer way: the
 * choose button opens a file dialog and passes the path to the view model's files(), the clear
 * button calls the inputs directly, and either result comes back through antennaPatternChanged.
 * refreshAntennaPattern then updates the name, tooltip, picture and buttons in one go. fieldFor
 * tells callers which widget stands for a run input.
 */
#include "ui/widgets/panel/RepeaterHardwareSection.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/units/DisplayPrecision.h"
#include "core/units/UnitSystem.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/state/LocalNumberText.h"
#include "ui/widgets/panel/AntennaPatternView.h"
#include "ui/widgets/panel/PanelEnvironment.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

using PanelForms::bindNumber;
using PanelStyle::TextStyle;
using PanelStyle::Tint;

// The view model and environment are kept as references and read by later slots, so they must
// outlive this widget.
RepeaterHardwareSection::RepeaterHardwareSection(CoverageViewModel& viewModel, const PanelEnvironment& environment,
                                                 QWidget* parent)
    : QGroupBox(QStringLiteral("Repeater Hardware"), parent), viewModel_(viewModel), environment_(environment) {
  setObjectName(title());
  auto* layout = PanelForms::makeFormLayout(this);
  CoverageInputs& inputs = viewModel_.inputs();
  // The getter, setter and signal must belong to the same input: the signal announces changes to
  // the value that the getter reads and the setter writes.
  antennaGainField_ = bindNumber("antennaGainField", QStringLiteral("dBi"), inputs, &CoverageInputs::antennaGainDbi,
                                 &CoverageInputs::setAntennaGainDbi, &CoverageInputs::antennaGainDbiChanged, this);
  layout->addRow(QStringLiteral("Antenna Gain (dBi)"), antennaGainField_);
  // Made by hand and kept, unlike the labels addRow creates from strings, because refreshUnits
  // rewrites its text when the unit system changes.
  antennaHeightLabel_ = new QLabel(this);
  antennaHeightLabel_->setObjectName(QStringLiteral("antennaHeightLabel"));
  antennaHeightField_ =
      bindNumber("antennaHeightField", QString(), inputs, &CoverageInputs::antennaHeightDisplay,
                 &CoverageInputs::setAntennaHeightDisplay, &CoverageInputs::antennaHeightDisplayChanged, this);
  antennaHeightField_->setDecimals(DisplayPrecision::lengthDecimals);  // converted between unit systems
  // addRow sets a buddy only for labels it makes itself, so this one is tied to its field here.
  antennaHeightLabel_->setBuddy(antennaHeightField_);
  layout->addRow(antennaHeightLabel_, antennaHeightField_);
  transmitPowerField_ =
      bindNumber("transmitPowerField", QStringLiteral("watts"), inputs, &CoverageInputs::transmitPowerWatts,
                 &CoverageInputs::setTransmitPowerWatts, &CoverageInputs::transmitPowerWattsChanged, this);
  layout->addRow(QStringLiteral("Transmit Power (W)"), transmitPowerField_);
  feedLineLossField_ =
      bindNumber("feedLineLossField", QStringLiteral("dB"), inputs, &CoverageInputs::feedLineLossDb,
                 &CoverageInputs::setFeedLineLossDb, &CoverageInputs::feedLineLossDbChanged, this);
  feedLineLossField_->setToolTip(
      QStringLiteral("Loss of the feed line and duplexer between the repeater's radio and its antenna, 0 to 30 dB. "
                     "The one antenna transmits and receives, so the loss costs talk-out and talk-in alike."));
  layout->addRow(QStringLiteral("Feed-Line Loss (dB)"), feedLineLossField_);

  // Optional directional antenna: no pattern is an omnidirectional one.
  // The name beside its label, the buttons on a row of their own across the form:
  // beside the name they would not fit the narrowest sidebar.
  antennaPatternName_ = PanelForms::makeLabel(QString(), TextStyle::caption, Tint::secondary, this);
  // This label also stands for the pattern in fieldFor, as the pattern has no input field of its
  // own.
  antennaPatternName_->setObjectName(QStringLiteral("antennaPatternName"));
  layout->addRow(QStringLiteral("Antenna Pattern"), antennaPatternName_);
  auto* patternButtons = new QWidget(this);
  auto* patternButtonsLayout = new QHBoxLayout(patternButtons);
  patternButtonsLayout->setContentsMargins(0, 0, 0, 0);
  chooseAntennaPatternButton_ = new QPushButton(QStringLiteral("Choose…"), patternButtons);
  chooseAntennaPatternButton_->setObjectName(QStringLiteral("chooseAntennaPatternButton"));
  clearAntennaPatternButton_ = new QPushButton(QStringLiteral("None"), patternButtons);
  clearAntennaPatternButton_->setObjectName(QStringLiteral("clearAntennaPatternButton"));
  // The stretch comes before the buttons, so the spare width pushes them to the right edge.
  patternButtonsLayout->addStretch(1);
  patternButtonsLayout->addWidget(chooseAntennaPatternButton_);
  patternButtonsLayout->addWidget(clearAntennaPatternButton_);
  // addRow with a single widget spans the label and field columns, which gives the buttons and the
  // picture below the form's full width.
  layout->addRow(patternButtons);
  antennaPatternView_ = new AntennaPatternView(this);
  layout->addRow(antennaPatternView_);
  antennaAzimuthField_ =
      bindNumber("antennaAzimuthField", QStringLiteral("degrees"), inputs, &CoverageInputs::antennaAzimuthDegrees,
                 &CoverageInputs::setAntennaAzimuthDegrees, &CoverageInputs::antennaAzimuthDegreesChanged, this);
  layout->addRow(QStringLiteral("Antenna Azimuth (°)"), antennaAzimuthField_);
  // Beside the azimuth it leans towards.
  antennaDowntiltField_ = bindNumber("antennaDowntiltField", QStringLiteral("degrees down"), inputs,
                                     &CoverageInputs::antennaDowntiltDegrees, &CoverageInputs::setAntennaDowntiltDegrees,
                                     &CoverageInputs::antennaDowntiltDegreesChanged, this);
  antennaDowntiltField_->setToolTip(
      QStringLiteral("Mechanical downtilt, -30 to 30 degrees: the beam dips as much ahead of the azimuth and rises "
                     "behind. It acts through the pattern's vertical cut."));
  layout->addRow(QStringLiteral("Antenna Downtilt (°)"), antennaDowntiltField_);

  connect(chooseAntennaPatternButton_, &QPushButton::clicked, this, &RepeaterHardwareSection::chooseAntennaPattern);
  // Nothing is refreshed here after clearing: the inputs' antennaPatternChanged signal brings the
  // new state back to refreshAntennaPattern.
  connect(clearAntennaPatternButton_, &QPushButton::clicked, &inputs, &CoverageInputs::clearAntennaPattern);
  connect(&inputs, &CoverageInputs::unitSystemChanged, this, &RepeaterHardwareSection::refreshUnits);
  connect(&inputs, &CoverageInputs::antennaPatternChanged, this, &RepeaterHardwareSection::refreshAntennaPattern);
  // The picture is drawn with the downtilt, so a tilt change has to refresh it even though the
  // pattern stays the same.
  connect(&inputs, &CoverageInputs::antennaDowntiltDegreesChanged, this,
          &RepeaterHardwareSection::refreshAntennaPattern);
  // The start and the end of a run both matter: the first locks the two pattern buttons, the
  // second releases them.
  connect(&viewModel_.run(), &CoverageRun::isCalculatingChanged, this,
          &RepeaterHardwareSection::refreshAntennaPattern);
  // The signals report only later changes, so the initial unit texts, pattern name, picture and
  // button states are set here.
  refreshUnits();
  refreshAntennaPattern();
}

QWidget* RepeaterHardwareSection::fieldFor(RunInput input) const {
  switch (input) {
    case RunInput::transmitPower:
      return transmitPowerField_;
    case RunInput::feedLineLoss:
      return feedLineLossField_;
    case RunInput::antennaHeight:
      return antennaHeightField_;
    case RunInput::antennaGain:
      return antennaGainField_;
    case RunInput::antennaAzimuth:
      return antennaAzimuthField_;
    case RunInput::antennaDowntilt:
      return antennaDowntiltField_;
    // Returns a label where the other cases return number fields, so callers must handle both;
    // PanelStyle::markInvalid does, with red text for a label and a red frame for a field.
    case RunInput::antennaPattern:
      return antennaPatternName_;
    default:
      return nullptr;
  }
}

// Changes only the unit texts. The number itself is announced by antennaHeightDisplayChanged,
// which the field was bound to.
void RepeaterHardwareSection::refreshUnits() {
  const QString height = PanelForms::text(heightUnitLabel(viewModel_.inputs().unitSystem()));
  antennaHeightLabel_->setText(QStringLiteral("Antenna Height (%1 AGL)").arg(height));
  antennaHeightField_->setPlaceholderText(height);
}

void RepeaterHardwareSection::refreshAntennaPattern() {
  const auto& pattern = viewModel_.inputs().antennaPattern();
  // A null pattern is a valid state, the omnidirectional antenna, and gets a name of its own
  // instead of an empty label.
  antennaPatternName_->setText(pattern ? QString::fromStdString(pattern->name)
                                       : QStringLiteral("None (omnidirectional)"));
  // The pattern is tested before its optional gain is read. A gain of 12.5 is shown with two
  // decimals, as 12.50 in a locale with a decimal point. Without a gain the empty text removes the
  // tooltip a previous pattern may have left.
  antennaPatternName_->setToolTip(pattern && pattern->gainDbi
                                      ? QStringLiteral("Pattern file gain: %1 dBi").arg(LocalNumberText::fixed(*pattern->gainDbi, 2))
                                      : QString());
  // Called for a null pattern too, so that clearing the pattern reaches the picture as well.
  antennaPatternView_->setPattern(pattern, viewModel_.inputs().antennaDowntiltDegrees());
  // A run keeps the pattern it started with; the choice waits until it is done.
  const bool calculating = viewModel_.run().isCalculating();
  chooseAntennaPatternButton_->setEnabled(!calculating);
  // Clearing also needs a pattern to clear, so with none set this button stays disabled even
  // between runs.
  clearAntennaPatternButton_->setEnabled(!calculating && pattern != nullptr);
}

void RepeaterHardwareSection::chooseAntennaPattern() {
  // The first filter lists the usual pattern extensions; the second lets the user pick a pattern
  // file named otherwise.
  const auto chosen = environment_.choose(
      this, FileRequest::toOpen(FileRequest::Purpose::antennaPattern, QStringLiteral("Choose Antenna Pattern"),
                                {QStringLiteral("Antenna patterns (*.ant *.msi *.pln *.txt)"),
                                 QStringLiteral("All files (*)")}));
  // Cancelling leaves the current pattern as it is. After a choice the display is not touched
  // here; it follows when the inputs signal a changed pattern.
  if (chosen) {
    viewModel_.files().loadAntennaPattern(chosen->filePath);
  }
}

}  // namespace vantorel
