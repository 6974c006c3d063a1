#include "ui/widgets/panel/UnitsSection.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/units/UnitSystem.h"
#include "ui/state/CoverageInputs.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/PanelForms.h"
#include "ui/widgets/panel/PanelStyle.h"

namespace vantorel {

UnitsSection::UnitsSection(CoverageInputs& inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Units"), parent), inputs_(inputs) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Unit system"), this));
  segments_ = new QWidget(this);
  segments_->setObjectName(QStringLiteral("unitSystemPicker"));
  segments_->setAccessibleName(QStringLiteral("Unit system"));
  auto* row = new QHBoxLayout(segments_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  int index = 0;
  for (UnitSystem system : allCases<UnitSystem>()) {
    auto* segment = new QPushButton(PanelForms::text(rawValue(system)), segments_);
    segment->setCheckable(true);
    segment->setObjectName(QStringLiteral("unitSegment%1").arg(index));
    group_->addButton(segment, index++);
    row->addWidget(segment, 1);
  }
  layout->addWidget(segments_);
  // The checked segment in the palette's highlight: the platform's own checked look
  // can hardly be told apart on some dark palettes.
  segments_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));

  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { inputs_.setUnitSystem(caseAt<UnitSystem>(id)); });
  connect(&inputs_, &CoverageInputs::unitSystemChanged, this, &UnitsSection::refresh);
  refresh();
}

void UnitsSection::refresh() {
  if (QAbstractButton* segment = group_->button(indexOf(inputs_.unitSystem()))) {
    segment->setChecked(true);
  }
}

void UnitsSection::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  // The section takes a new palette on (it has none of its own); the segments, whose
  // style sheet holds the colours, are styled for it again.
  if (event->type() == QEvent::PaletteChange && segments_) {
    segments_->setStyleSheet(PanelStyle::segmentStyleSheet(palette()));
  }
}

}  // namespace vantorel
