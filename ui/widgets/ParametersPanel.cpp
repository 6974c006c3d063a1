#include "ui/widgets/ParametersPanel.h"

#include <utility>

#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/panel/AnalysisSection.h"
#include "ui/widgets/panel/ButtonCommand.h"
#include "ui/widgets/panel/CalculationSection.h"
#include "ui/widgets/panel/ContactSection.h"
#include "ui/widgets/panel/FocusedWheel.h"
#include "ui/widgets/panel/FrequencySection.h"
#include "ui/widgets/panel/PanelStyle.h"
#include "ui/widgets/panel/ProfileSection.h"
#include "ui/widgets/panel/RepeaterHardwareSection.h"
#include "ui/widgets/panel/RepeaterLocationSection.h"
#include "ui/widgets/panel/TerrainSection.h"
#include "ui/widgets/panel/UnitsSection.h"
#include "ui/widgets/panel/UnreadInputGuard.h"

namespace vantorel {

namespace {
constexpr double logoHeaderHeight = 100.0;
}  // namespace

ParametersPanel::ParametersPanel(CoverageViewModel* viewModel, QWidget* parent)
    : ParametersPanel(viewModel, Environment::desktop(), parent) {}

ParametersPanel::ParametersPanel(CoverageViewModel* viewModel, Environment environment, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      environment_(std::move(environment)),
      guard_(new UnreadInputGuard(viewModel->messages(), this)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new LogoHeaderView(logoHeaderHeight, this));
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  outer->addWidget(divider);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("formScroller"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // A larger system font may need more than the widest sidebar: the form then
  // scrolls sideways rather than cutting its fields off.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* formWidget = new QWidget(scroll_);
  auto* form = new QVBoxLayout(formWidget);
  form->setContentsMargins(10, 10, 10, 10);
  form->setSpacing(12);
  scroll_->setWidget(formWidget);
  outer->addWidget(scroll_, 1);

  // The sections in the form's order, which is also the order Tab goes through them.
  CoverageViewModel& model = *viewModel_;
  units_ = new UnitsSection(model.inputs(), formWidget);
  location_ = new RepeaterLocationSection(model.inputs(), *model.locationService(), formWidget);
  hardware_ = new RepeaterHardwareSection(model, environment_, formWidget);
  frequency_ = new FrequencySection(model.inputs(), formWidget);
  analysis_ = new AnalysisSection(model.inputs(), formWidget);
  terrain_ = new TerrainSection(model, environment_, formWidget);
  calculation_ = new CalculationSection(model, *guard_, formWidget);
  profile_ = new ProfileSection(model, environment_, *guard_, formWidget);
  contact_ = new ContactSection(model, environment_, *guard_, formWidget);
  for (QWidget* section : std::initializer_list<QWidget*>{units_, location_, hardware_, frequency_, analysis_,
                                                          terrain_, calculation_, profile_, contact_}) {
    form->addWidget(section);
  }
  form->addStretch(1);
  scrollPastUnfocusedControls(formWidget, scroll_);
  guard_->watch(formWidget);

  calculateAction_ = new ButtonCommand(calculation_->calculateButton(), this);
  cancelAction_ = new ButtonCommand(calculation_->cancelButton(), this);
  saveProfileAction_ = new ButtonCommand(profile_->saveButton(), this);
  loadProfileAction_ = new ButtonCommand(profile_->loadButton(), this);
  exportCoverageAction_ = new ButtonCommand(profile_->exportButton(), this);

  connect(&model.messages(), &UserMessages::errorMessageChanged, this, &ParametersPanel::refreshFieldMarks);
}

int ParametersPanel::preferredWidth() const {
  const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
  return scroll_->widget()->minimumSizeHint().width() + 2 * scroll_->frameWidth() + scrollBar;
}

void ParametersPanel::refreshFieldMarks() {
  // errorInput is none whenever errorMessage is.
  const std::optional<RunInput>& about = viewModel_->messages().errorInput();
  for (const RunInput input :
       {RunInput::location, RunInput::transmitPower, RunInput::antennaHeight, RunInput::frequency,
        RunInput::maxAnalysisRange, RunInput::antennaGain, RunInput::receiverHeight, RunInput::receiverAntennaGain,
        RunInput::antennaAzimuth, RunInput::antennaPattern, RunInput::longleyRiceSettings,
        RunInput::elevationFiles}) {
    if (QWidget* field = fieldFor(input)) {
      PanelStyle::markInvalid(field, about == input);
    }
  }
  if (about) {
    analysis_->reveal(*about);
  }
}

QWidget* ParametersPanel::fieldFor(RunInput input) const {
  switch (input) {
    case RunInput::location:
      return location_->coordinateField();
    case RunInput::frequency:
      return frequency_->frequencyField();
    case RunInput::elevationFiles:
      return terrain_->fileList();
    default:
      if (QWidget* field = hardware_->fieldFor(input)) {
        return field;
      }
      return analysis_->fieldFor(input);
  }
}

}  // namespace vantorel
