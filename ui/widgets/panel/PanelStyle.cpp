#include "ui/widgets/panel/PanelStyle.h"

#include <cmath>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace vantorel::PanelStyle {

namespace {
// The tints' own hues, used as they are wherever the background lets them be read.
const QColor orangeHue(201, 105, 0);
const QColor redHue(208, 49, 45);

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

QColor over(const QColor& foreground, const QColor& background) {
  const double a = foreground.alphaF();
  const auto mix = [a](double top, double bottom) { return static_cast<float>(top * a + bottom * (1.0 - a)); };
  return QColor::fromRgbF(mix(foreground.redF(), background.redF()), mix(foreground.greenF(), background.greenF()),
                          mix(foreground.blueF(), background.blueF()));
}

QColor mixed(const QColor& from, const QColor& to, double t) {
  const auto mix = [t](double a, double b) { return static_cast<float>(a + (b - a) * t); };
  return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                          static_cast<float>(from.alphaF()));
}
}  // namespace

QFont font(TextStyle style, bool bold) {
  QFont result = QApplication::font();
  const double factor = style == TextStyle::caption ? 0.85 : style == TextStyle::smallCaption ? 0.77 : 1.0;
  if (result.pointSizeF() > 0) {
    result.setPointSizeF(result.pointSizeF() * factor);
  }
  result.setBold(bold);
  return result;
}

QColor color(Tint tint) { return color(tint, QApplication::palette()); }

QColor color(Tint tint, const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  switch (tint) {
    case Tint::secondary: {
      QColor text = palette.color(QPalette::WindowText);
      text.setAlphaF(0.6f);
      return text;
    }
    case Tint::orange:
      return readableOn(orangeHue, window, minimumTextContrast);
    case Tint::red:
      return readableOn(redHue, window, minimumTextContrast);
    case Tint::primary:
      break;
  }
  return palette.color(QPalette::WindowText);
}

namespace {
// Styles a widget now and again whenever the application's palette or font changes
// (the desktop switched to a dark scheme, or to a larger font), one per widget. Qt
// tells a widget with a palette of its own by a PaletteChange (also for the change
// its own styling makes, which the palette's key tells apart).
class StyleKeeper final : public QObject {
 public:
  static constexpr const char* name = "vantorelStyleKeeper";

  StyleKeeper(QWidget* widget, TextStyle style, Tint tint) : QObject(widget), style_(style), tint_(tint) {
    setObjectName(QString::fromLatin1(name));
    widget->installEventFilter(this);
  }

  void set(TextStyle style, Tint tint) {
    style_ = style;
    tint_ = tint;
    restyle(static_cast<QWidget*>(parent()));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool paletteChanged = event->type() == QEvent::PaletteChange && QApplication::palette().cacheKey() != styledFor_;
    if (paletteChanged || event->type() == QEvent::ApplicationFontChange) {
      restyle(static_cast<QWidget*>(watched));
    }
    return false;
  }

 private:
  void restyle(QWidget* widget) {
    styledFor_ = QApplication::palette().cacheKey();
    widget->setFont(font(style_));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color(tint_));
    palette.setColor(QPalette::Text, color(tint_));
    widget->setPalette(palette);
  }

  TextStyle style_;
  Tint tint_;
  qint64 styledFor_ = 0;
};
}  // namespace

void apply(QWidget* widget, TextStyle style, Tint tint) {
  // Found by name: the keeper has no meta-object of its own to be found by type.
  auto* keeper = static_cast<StyleKeeper*>(
      widget->findChild<QObject*>(QString::fromLatin1(StyleKeeper::name), Qt::FindDirectChildrenOnly));
  if (!keeper) {
    keeper = new StyleKeeper(widget, style, tint);
  }
  keeper->set(style, tint);
}

double contrastRatio(const QColor& foreground, const QColor& background) {
  QColor opaqueBackground = background;
  opaqueBackground.setAlphaF(1.0f);
  const double a = relativeLuminance(over(foreground, opaqueBackground));
  const double b = relativeLuminance(opaqueBackground);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& preferred, const QColor& background, double minimum) {
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  const QColor extreme = contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
  for (int step = 0; step <= 20; ++step) {
    const QColor candidate = mixed(preferred, extreme, step / 20.0);
    if (contrastRatio(candidate, background) >= minimum) {
      return candidate;
    }
  }
  return extreme;
}

SegmentColors selectedSegmentColors(const QPalette& palette) {
  const QColor background =
      readableOn(palette.color(QPalette::Highlight), palette.color(QPalette::Button), minimumGraphicContrast);
  return {background, readableOn(palette.color(QPalette::HighlightedText), background, minimumTextContrast)};
}

QString segmentStyleSheet(const QPalette& palette) {
  const SegmentColors colors = selectedSegmentColors(palette);
  const QString focus = palette.color(QPalette::WindowText).name();
  // One box in every state: a button keeps the size it was first measured at (Qt
  // does not measure it again when it is checked), so a checked or focused box
  // larger than the unchecked one cut its text ("Best server" to "3est serve").
  return QStringLiteral("QPushButton { padding: 5px 8px; }"
                        " QPushButton:checked { background-color: %1; color: %2; border: 2px solid %1;"
                        " border-radius: 3px; }"
                        " QPushButton:checked:focus { border-color: %3; }")
      .arg(colors.background.name(), colors.text.name(), focus);
}

namespace {
constexpr const char* invalidProperty = "vantorelInvalid";
constexpr const char* markProperty = "vantorelInvalidMark";
constexpr const char* followsProperty = "vantorelMarkFollowsPalette";
}  // namespace

namespace {
// Runs the restyles of living widgets once the application's palette has changed.
// Qt tells the application object (an ApplicationPaletteChange) and the widgets
// that take the new palette on, but not a widget whose style sheet gave it a
// palette of its own: so the application object is watched, by one filter.
class PaletteWatch final : public QObject {
 public:
  static PaletteWatch& instance() {
    static auto* watch = new PaletteWatch();  // lives as long as the program
    return *watch;
  }
  void add(QWidget* widget, std::function<void()> restyle) {
    restyles_.push_back({QPointer<QWidget>(widget), std::move(restyle)});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
      // Once the widgets have the new palette: Qt hands it to them after this event.
      QMetaObject::invokeMethod(this, [this] { restyleAll(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  PaletteWatch() { QCoreApplication::instance()->installEventFilter(this); }

  void restyleAll() {
    std::erase_if(restyles_, [](const Entry& entry) { return entry.widget.isNull(); });
    const std::vector<Entry> now = restyles_;  // a restyle may add followers
    for (const Entry& entry : now) {
      if (!entry.widget.isNull()) {
        entry.restyle();
      }
    }
  }

  struct Entry {
    QPointer<QWidget> widget;
    std::function<void()> restyle;
  };
  std::vector<Entry> restyles_;
};

QString invalidMark(const QWidget* widget, bool hasOwnSheet) {
  const QString red = color(Tint::red).name();
  const QString corners = hasOwnSheet ? QString() : QStringLiteral(" border-radius: 4px;");
  return qobject_cast<const QLineEdit*>(widget) ? QStringLiteral(" QLineEdit { border: 2px solid %1;%2 }").arg(red, corners)
                                                : QStringLiteral(" * { color: %1; }").arg(red);
}
}  // namespace

void followPalette(QWidget* widget, std::function<void()> restyle) {
  PaletteWatch::instance().add(widget, std::move(restyle));
}

void keepStyleSheetCurrent(QWidget* widget) {
  followPalette(widget, [widget] {
    // Set again as it is, the sheet would be polished with the palette the last
    // polish left on the widget: it is taken off first.
    const QString sheet = widget->styleSheet();
    widget->setStyleSheet(QString());

    widget->setStyleSheet(sheet);
  });
}

void markInvalid(QWidget* widget, bool invalid) {
  if (isMarkedInvalid(widget) == invalid) {
    return;
  }
  // A rule after the widget's own, of the same selector, wins: the frame turns red,
  // the field's own padding and corners stay. Taken off again by its exact text, so
  // whatever the widget set meanwhile (a field's own unread-text frame) is kept.
  QString sheet = widget->styleSheet();
  if (const QString mark = widget->property(markProperty).toString(); !mark.isEmpty() && sheet.endsWith(mark)) {
    sheet.chop(mark.size());
  }
  const QString mark = invalid ? invalidMark(widget, !sheet.isEmpty()) : QString();
  widget->setProperty(markProperty, mark);
  widget->setStyleSheet(sheet + mark);
  widget->setProperty(invalidProperty, invalid);
  if (!widget->property(followsProperty).toBool()) {
    widget->setProperty(followsProperty, true);
    // The red of the new palette: the mark is set again.
    followPalette(widget, [widget] {
      if (isMarkedInvalid(widget)) {
        markInvalid(widget, false);
        markInvalid(widget, true);
      }
    });
  }
}

bool isMarkedInvalid(const QWidget* widget) { return widget->property(invalidProperty).toBool(); }

}  // namespace vantorel::PanelStyle
