#include "ui/widgets/panel/PanelForms.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace vantorel::PanelForms {

QLabel* makeLabel(const QString& content, PanelStyle::TextStyle style, PanelStyle::Tint tint, QWidget* parent) {
  auto* label = new QLabel(content, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  PanelStyle::apply(label, style, tint);
  return label;
}

QFormLayout* makeFormLayout(QWidget* section) {
  auto* layout = new QFormLayout(section);
  layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
  layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return layout;
}

void bringIntoView(QWidget* line, QWidget* also) {
  // The line has only just been shown: the form learns its place once the pending
  // layout requests are done, so the scroll waits for them.
  // (The line is the timer's context: a line deleted meanwhile cancels it.)
  QTimer::singleShot(0, line, [line, also = QPointer<QWidget>(also)] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!line->isVisible()) {
      return;
    }
    for (QWidget* above = line->parentWidget(); above; above = above->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
        scroll->ensureWidgetVisible(line, 0, 10);
        if (also && also->isVisible()) {
          scroll->ensureWidgetVisible(also, 0, 10);
        }
        return;
      }
    }
  });
}

}  // namespace vantorel::PanelForms
