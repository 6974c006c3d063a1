/*
 * Lets the user set the repeater's site in two ways: by asking the device location service, or by
 * typing coordinates and applying them. Both end in the coverage inputs, whose siteLocationChanged
 * signal updates the site line, so the widgets never set that line from their own text. The
 * service's state alone drives the location button, the cancel button, the spinner and the status
 * message. Typed text goes to the inputs on each edit and comes back through
 * refreshCoordinateField, which takes care not to disturb the typing.
 */
#include "ui/widgets/panel/RepeaterLocationSection.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/state/CoverageInputs.h"
#include "ui/state/DeviceLocationService.h"
#include "ui/state/LocalCoordinateText.h"
#include "ui/widgets/panel/ActivitySpinner.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/panel/SystemIcons.h"

namespace vantorel {

using PanelStyle::TextStyle;
using PanelStyle::Tint;

namespace {
// The site the hints show, in the user's number format.
const GeoCoordinate example(36.578581, -118.291995);
}  // namespace

// The inputs and the location service are kept as references and used by later slots, so both must
// outlive this widget.
RepeaterLocationSection::RepeaterLocationSection(CoverageInputs& inputs, DeviceLocationService& location,
                                                 QWidget* parent)
    : QGroupBox(QStringLiteral("Repeater Location"), parent), inputs_(inputs), location_(location) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  auto* buttonRow = new QHBoxLayout();
  // Created without text or icon; refreshLocationRow at the end of the constructor supplies both.
  locationButton_ = new QPushButton(this);
  locationButton_->setObjectName(QStringLiteral("locationButton"));
  // Not added to the layout: its frames are shown as the location button's icon.
  spinner_ = new ActivitySpinner(this);
  // Shown while a request waits: the system may take long, or never answer.
  cancelLocationButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelLocationButton_->setObjectName(QStringLiteral("cancelLocationButton"));
  cancelLocationButton_->setAccessibleName(QStringLiteral("Cancel location request"));
  buttonRow->addWidget(locationButton_);
  buttonRow->addWidget(cancelLocationButton_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);

  locationStatus_ = new IconLabel(TextStyle::caption, Tint::orange, this);
  locationStatus_->setObjectName(QStringLiteral("locationStatus"));
  layout->addWidget(locationStatus_);

  auto* coordinates = new QVBoxLayout();
  coordinates->setSpacing(6);
  QLabel* coordinatesLabel =
      PanelForms::makeLabel(QStringLiteral("Coordinates (lat, lon)"), TextStyle::caption, Tint::secondary, this);
  coordinates->addWidget(coordinatesLabel);
  coordinateField_ = new QLineEdit(this);
  coordinatesLabel->setBuddy(coordinateField_);
  coordinateField_->setObjectName(QStringLiteral("coordinateField"));
  coordinateField_->setPlaceholderText(QStringLiteral("e.g. ") + LocalCoordinateText::format(example));
  // The system's fixed-width family is combined with the application font's size, so the field's
  // text matches its surroundings in size.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(QApplication::font().pointSizeF());
  coordinateField_->setFont(mono);
  // The border is a mid grey at 40 % opacity (102 of 255), which shows on light and dark
  // backgrounds alike.
  coordinateField_->setStyleSheet(
      QStringLiteral("QLineEdit { background: palette(base); border: 1px solid rgba(128, 128, 128, 102);"
                     " border-radius: 8px; padding: 10px; }"));
  // Needed for palette(base) above: without it the field would keep its old background after a
  // switch between light and dark.
  PanelStyle::keepStyleSheetCurrent(coordinateField_);
  coordinates->addWidget(coordinateField_);
  applyButton_ = new QPushButton(QStringLiteral("Apply"), this);
  applyButton_->setObjectName(QStringLiteral("applyButton"));
  auto* applyRow = new QHBoxLayout();
  applyRow->addWidget(applyButton_);
  applyRow->addStretch(1);
  coordinates->addLayout(applyRow);
  layout->addLayout(coordinates);

  siteLine_ = new IconLabel(TextStyle::caption, Tint::secondary, this);
  siteLine_->setObjectName(QStringLiteral("siteLine"));
  layout->addWidget(siteLine_);

  connect(spinner_, &ActivitySpinner::frameChanged, this, [this] { locationButton_->setIcon(spinner_->frame()); });
  // The click only starts the request. The outcome arrives through stateChanged, and a position
  // through lastCoordinateChanged.
  connect(locationButton_, &QPushButton::clicked, &location_, &DeviceLocationService::requestCurrentLocation);
  connect(cancelLocationButton_, &QPushButton::clicked, &location_, &DeviceLocationService::cancelRequest);
  connect(&location_, &DeviceLocationService::stateChanged, this, &RepeaterLocationSection::refreshLocationRow);
  // The service says when its position changed; each new one moves the site.
  connect(&location_, &DeviceLocationService::lastCoordinateChanged, this, [this] {
    // The coordinate is optional; a change to no position leaves the site where it was.
    if (const auto coordinate = location_.lastCoordinate()) {
      inputs_.applyDeviceLocation(*coordinate);
    }
  });
  // textEdited fires for the user's edits but not for setText, so text written by
  // refreshCoordinateField is not sent back to the inputs.
  connect(coordinateField_, &QLineEdit::textEdited, &inputs_, &CoverageInputs::setPasteCoordinateText);
  connect(coordinateField_, &QLineEdit::returnPressed, &inputs_, &CoverageInputs::applyPastedCoordinate);
  connect(applyButton_, &QPushButton::clicked, &inputs_, &CoverageInputs::applyPastedCoordinate);
  connect(&inputs_, &CoverageInputs::pasteCoordinateTextChanged, this,
          &RepeaterLocationSection::refreshCoordinateField);
  connect(&inputs_, &CoverageInputs::siteLocationChanged, this, &RepeaterLocationSection::refreshSiteLine);
  // The signals report only later changes, so each part is filled once here, after the widgets it
  // uses exist.
  refreshLocationRow();
  refreshCoordinateField();
  refreshSiteLine();
}

QWidget* RepeaterLocationSection::coordinateField() const { return coordinateField_; }

void RepeaterLocationSection::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  // siteLine_ is the last widget the constructor makes. Testing it keeps a palette change that
  // arrives during construction from reaching widgets not made yet.
  if (event->type() == QEvent::PaletteChange && siteLine_) {
    refreshLocationRow();  // its icon is drawn in the palette's colours
  }
}

void RepeaterLocationSection::refreshLocationRow() {
  const DeviceLocationService::State& state = location_.state();
  const bool requesting = state.kind() == DeviceLocationService::State::Kind::requesting;
  if (requesting) {
    locationButton_->setText(QStringLiteral("Locating…"));
    // A refresh can come in the middle of a request, for instance on a palette change; the running
    // animation is then left alone instead of being started again.
    if (!spinner_->isSpinning()) {
      spinner_->start();
    }
  } else {
    // Stopped before the icon is set, so that no later frame replaces the location symbol.
    spinner_->stop();
    locationButton_->setText(QStringLiteral("Use Current Location"));
    locationButton_->setIcon(SystemIcons::icon(QStringLiteral("location.fill")));
  }
  // Where the keyboard user pressed the button, they find Cancel, and the button
  // again once the request is over (disabling a focused button moves the focus on).
  const bool focusOnRequest = locationButton_->hasFocus() || cancelLocationButton_->hasFocus();
  // The focus was read above because this line and the next can move it: a disabled or hidden
  // widget cannot keep the focus.
  locationButton_->setEnabled(!requesting);
  cancelLocationButton_->setVisible(requesting);
  // The focus moves only if it was on one of these two buttons, so a refresh does not pull it out
  // of the coordinate field while the user types.
  if (focusOnRequest) {
    (requesting ? cancelLocationButton_ : locationButton_)->setFocus(Qt::OtherFocusReason);
  }

  // Each kind is listed and there is no default, so compilers that warn about unhandled enum
  // values point here when a kind is added.
  switch (state.kind()) {
    case DeviceLocationService::State::Kind::denied:
      locationStatus_->setContent(QStringLiteral("location.slash"),
                                  QStringLiteral("Location access denied. Allow it in your desktop's privacy "
                                                 "settings (GNOME: Settings › Privacy › Location Services), or enter "
                                                 "coordinates manually below."));
      // One line serves both problems, so each case sets its own tint; otherwise a denial after a
      // failure would stay red.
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
      // Hiding the line also takes away the previous attempt's message as soon as a new request
      // starts.
      locationStatus_->setVisible(false);
      break;
  }
}

void RepeaterLocationSection::refreshCoordinateField() {
  const QString& paste = inputs_.pasteCoordinateText();
  // setText moves the cursor to the end. When a 5 is typed into the middle of "36.8" to make
  // "36.58", the inputs signal that same text back; the comparison finds it equal and the cursor
  // stays after the 5.
  if (coordinateField_->text() != paste) {
    coordinateField_->setText(paste);
  }
  // Looks only for some text, not for a valid coordinate; judging it is left to
  // applyPastedCoordinate.
  applyButton_->setEnabled(!paste.isEmpty());
}

void RepeaterLocationSection::refreshSiteLine() {
  // Without a site the same line turns into an orange hint on what to enter. Both branches set
  // content and tint, so nothing of the other state lingers.
  if (const auto site = inputs_.siteLocation()) {
    siteLine_->setContent(QStringLiteral("mappin.circle.fill"),
                          QStringLiteral("Site: ") + LocalCoordinateText::format(*site));
    siteLine_->setTint(Tint::secondary);
  } else {
    siteLine_->setContent(QStringLiteral("exclamationmark.triangle"),
                          QStringLiteral("Enter coordinates above as decimal degrees, e.g. %1.")
                              .arg(LocalCoordinateText::format(example)));
    siteLine_->setTint(Tint::orange);
  }
}

}  // namespace vantorel
