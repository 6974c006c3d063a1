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
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/panel/PanelStyle.h"
#include "ui/widgets/panel/ProfileSection.h"
#include "ui/widgets/panel/RepeaterHardwareSection.h"
#include "ui/widgets/panel/RepeaterLocationSection.h"
#include "ui/widgets/panel/StationSection.h"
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
  station_ = new StationSection(model.inputs(), formWidget);
  analysis_ = new AnalysisSection(model.inputs(), formWidget);
  terrain_ = new TerrainSection(model, environment_, formWidget);
  calculation_ = new CalculationSection(model, *guard_, formWidget);
  profile_ = new ProfileSection(model, environment_, *guard_, formWidget);
  contact_ = new ContactSection(model, environment_, *guard_, formWidget);
  for (QWidget* section : std::initializer_list<QWidget*>{units_, location_, hardware_, frequency_, station_,
                                                          analysis_, terrain_, calculation_, profile_, contact_}) {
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

  const struct {
    QWidget* section;
    const char* name;
  } withFields[] = {{location_, "locationMessage"},
                    {hardware_, "hardwareMessage"},
                    {frequency_, "frequencyMessage"},
                    {station_, "stationMessage"},
                    {analysis_, "analysisMessage"}};
  for (const auto& [section, name] : withFields) {
    auto* line = new IconLabel(PanelStyle::TextStyle::caption, PanelStyle::Tint::red, section);
    line->setObjectName(QString::fromLatin1(name));
    line->hide();
    section->layout()->addWidget(line);
    sectionMessages_.append({section, line});
  }
  connect(&model.messages(), &UserMessages::errorMessageChanged, this, &ParametersPanel::showFailure);
}

int ParametersPanel::preferredWidth() const {
  const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
  return scroll_->widget()->minimumSizeHint().width() + 2 * scroll_->frameWidth() + scrollBar;
}

void ParametersPanel::setShownLayer(CoverageLayer layer) { profile_->setShownLayer(layer); }

void ParametersPanel::showFailure() {
  // errorInput is none whenever errorMessage is.
  const UserMessages& messages = viewModel_->messages();
  const std::optional<RunInput>& about = messages.errorInput();
  QWidget* marked = nullptr;
  for (const RunInput input :
       {RunInput::location, RunInput::transmitPower, RunInput::antennaHeight, RunInput::frequency,
        RunInput::maxAnalysisRange, RunInput::antennaGain, RunInput::receiverHeight, RunInput::receiverAntennaGain,
        RunInput::feedLineLoss, RunInput::stationTransmitPower, RunInput::antennaAzimuth, RunInput::antennaDowntilt,
        RunInput::antennaPattern, RunInput::elevationFiles, RunInput::landCover, RunInput::calibrationOffset}) {
    if (QWidget* field = fieldFor(input)) {
      PanelStyle::markInvalid(field, about == input);
      marked = about == input ? field : marked;
    }
  }
  if (QWidget* field = analysis_->markModelSettings(about == RunInput::longleyRiceSettings)) {
    marked = field;
  }
  if (!marked && messages.errorMessage()) {
    // A number field that cannot read its text marks itself; its message goes under
    // it too, not only under Calculate, out of sight of the field being typed in.
    for (NumericField* field : findChildren<NumericField*>()) {
      if (field->hasUnreadText() && field->problem() == *messages.errorMessage()) {
        marked = field;
      }
    }
  }
  IconLabel* shownUnder = nullptr;
  for (const auto& [section, line] : sectionMessages_) {
    const bool here = marked && section->isAncestorOf(marked);
    line->setVisible(here);
    if (here) {
      line->setContent(QStringLiteral("xmark.octagon"), messages.errorMessage().value_or(QString()));
      shownUnder = line;
    }
  }
  if (shownUnder) {
    PanelForms::bringIntoView(shownUnder, marked);
  } else if (messages.errorMessage()) {
    PanelForms::bringIntoView(calculation_->errorLine());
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
    case RunInput::landCover:
      return terrain_->landCoverName();
    default:
      if (QWidget* field = hardware_->fieldFor(input)) {
        return field;
      }
      if (QWidget* field = station_->fieldFor(input)) {
        return field;
      }
      return analysis_->fieldFor(input);
  }
}

}  // namespace vantorel
