// The panel's look on the palettes and screens users have: dark palettes stay
// readable (computed WCAG contrast ratios of the colours the panel picks, and those
// colours found where they are drawn), the logo is drawn at the screen's device
// pixel ratio (this suite runs at 2x), and a larger font scrolls the form sideways
// instead of cutting its fields off.
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "tests/ui/widgets/PanelFixture.h"
#include "ui/widgets/panel/PanelStyle.h"
#include "ui/widgets/panel/SystemIcons.h"

using namespace vantorel;
using vantorel::testing::PanelFixture;
using PanelStyle::contrastRatio;

namespace {
QPalette paletteOf(QColor window, QColor text, QColor base, QColor button, QColor highlight, QColor highlightedText) {
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, base);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, highlightedText);
  return palette;
}

// Breeze Dark's roles (KDE's default dark scheme) and a plain dark grey one whose
// highlight is the light style's blue.
QPalette breezeDark() {
  return paletteOf({49, 54, 59}, {239, 240, 241}, {35, 38, 41}, {49, 54, 59}, {61, 174, 233}, {239, 240, 241});
}
QPalette greyDark() {
  return paletteOf({53, 53, 53}, {255, 255, 255}, {42, 42, 42}, {53, 53, 53}, {42, 130, 218}, {255, 255, 255});
}

const QStringList iconNames{"location.fill", "location.slash", "exclamationmark.triangle", "mappin.circle.fill",
                            "xmark.octagon",  "checkmark.circle", "envelope"};

bool imageHas(const QImage& image, const QRect& area, const QColor& color) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() == 255 && pixel.rgb() == color.rgb()) {
        return true;
      }
    }
  }
  return false;
}

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}
}  // namespace

Q_DECLARE_METATYPE(QPalette)

class PanelAppearanceTests : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

  void contrastRatiosAreWcags() {
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
    QVERIFY(std::abs(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) < 0.01);
    // A translucent colour counts as what it looks like over its background.
    QVERIFY(std::abs(contrastRatio(QColor(0, 0, 0, 0), Qt::white) - 1.0) < 1e-9);
  }

  void everyPaletteStaysReadable_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("the style's light palette") << QApplication::style()->standardPalette();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QTest::newRow("Fusion's") << fusion->standardPalette();
    QTest::newRow("Breeze Dark") << breezeDark();
    QTest::newRow("grey dark") << greyDark();
    QTest::newRow("black") << paletteOf(Qt::black, Qt::white, Qt::black, Qt::black, Qt::white, Qt::black);
  }
  void everyPaletteStaysReadable() {
    QFETCH(QPalette, palette);
    const QColor window = palette.color(QPalette::Window);

    const SystemIcons::LogoLettering lettering = SystemIcons::logoLettering(palette);
    QVERIFY2(contrastRatio(lettering.name, window) >= 4.5, qPrintable(lettering.name.name()));
    QVERIFY2(contrastRatio(lettering.tagline, window) >= 4.5, qPrintable(lettering.tagline.name()));
    // The lettering is drawn in those colours (right of the picture, in its text).
    const QImage logo = SystemIcons::logo(100, 1.0, palette);
    QVERIFY(imageHas(logo, QRect(104, 20, 210, 45), lettering.name));
    QVERIFY(imageHas(logo, QRect(104, 66, 210, 20), lettering.tagline));

    for (const PanelStyle::Tint tint : {PanelStyle::Tint::primary, PanelStyle::Tint::secondary,
                                        PanelStyle::Tint::orange, PanelStyle::Tint::red}) {
      QVERIFY2(contrastRatio(PanelStyle::color(tint, palette), window) >= 4.5,
               qPrintable(PanelStyle::color(tint, palette).name()));
    }
    for (const QString& name : iconNames) {
      const QColor icon = SystemIcons::bundledIconColor(name, palette);
      QVERIFY2(contrastRatio(icon, window) >= 3.0 && contrastRatio(icon, palette.color(QPalette::Button)) >= 3.0,
               qPrintable(name + " " + icon.name()));
      const QImage drawn = SystemIcons::bundledIcon(name, palette).pixmap(24, 24).toImage();
      QVERIFY2(imageHas(drawn, drawn.rect(), icon), qPrintable(name));
    }
    const PanelStyle::SegmentColors segment = PanelStyle::selectedSegmentColors(palette);
    QVERIFY(contrastRatio(segment.background, palette.color(QPalette::Button)) >= 3.0);
    QVERIFY(contrastRatio(segment.text, segment.background) >= 4.5);
  }

  // Where the drawing's own colours read well (the light palette), they stay.
  void theLightPaletteKeepsTheDrawingsColours() {
    const QPalette light = QApplication::style()->standardPalette();
    QCOMPARE(SystemIcons::logoLettering(light).name, SystemIcons::drawnLogoLettering().name);
    QCOMPARE(SystemIcons::logoLettering(light).tagline, SystemIcons::drawnLogoLettering().tagline);
    QCOMPARE(SystemIcons::bundledIconColor(QStringLiteral("location.fill"), light), QColor(0x1f, 0x6f, 0xd6));
  }

  // The panel on a dark palette: the checked unit segment is filled with its
  // highlight and the logo's lettering is the lighter one.
  void thePanelDrawsWithThePalette() {
    QApplication::setPalette(breezeDark());
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QPushButton* checked = f.button("unitSegment0");
    QVERIFY(checked->isChecked());
    const QImage segment = checked->grab().toImage();
    const QColor fill = segment.pixelColor(segment.width() / 12, segment.height() / 2);
    QVERIFY2(near(fill, PanelStyle::selectedSegmentColors(breezeDark()).background), qPrintable(fill.name()));
    const QImage unchecked = f.button("unitSegment1")->grab().toImage();
    const QColor other = unchecked.pixelColor(unchecked.width() / 12, unchecked.height() / 2);
    QVERIFY2(contrastRatio(fill, other) >= 3.0, qPrintable(fill.name() + " beside " + other.name()));

    const QImage logo = f.child<QLabel>("logo")->pixmap().toImage();
    const double ratio = logo.devicePixelRatio();
    QVERIFY(imageHas(logo, QRect(QPoint(104, 20) * ratio, QSize(210, 45) * ratio),
                     SystemIcons::logoLettering(breezeDark()).name));
    // For a person to look at, in the build folder.
    f.commit("transmitPowerField", QStringLiteral("lots"));
    auto* errorLine = f.panel->findChild<QWidget*>(QStringLiteral("errorLine"));
    QTRY_VERIFY(errorLine->height() >= errorLine->heightForWidth(errorLine->width()));
    QVERIFY(f.panel->grab().save(QStringLiteral("vantorel-panel-dark.png")));
  }

  // The desktop switching to a dark scheme while the program runs: every text of
  // the panel reads on the new window colour, the tinted ones too.
  void switchingToADarkPaletteRestylesEveryText() {
    PanelFixture f;
    f.viewModel->messages().setErrorMessage(QStringLiteral("Power, frequency, and analysis range must be positive numbers."));
    f.viewModel->messages().setStatusMessage(QStringLiteral("Saved."));
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QApplication::setPalette(greyDark());
    // Qt hands the new palette to the widgets from the event loop.
    QTRY_COMPARE(f.panel->palette().color(QPalette::Window), greyDark().color(QPalette::Window));
    const QColor window = f.panel->palette().color(QPalette::Window);
    for (QLabel* label : f.panel->findChildren<QLabel*>()) {
      if (label->text().isEmpty() || !label->isVisibleTo(f.panel.get())) {
        continue;
      }
      const QColor text = label->palette().color(QPalette::WindowText);
      QVERIFY2(contrastRatio(text, window) >= 4.5, qPrintable(label->text() + ": " + text.name(QColor::HexArgb)));
    }
  }

  // The same switch for what the panel draws itself: the coordinate field's
  // background, a refused field's red frame and an unread field's frame, the
  // checked unit segment and the icons take the new palette's colours.
  void switchingToADarkPaletteRestylesTheFields() {
    PanelFixture f;
    f.viewModel->inputs().setTransmitPowerWatts(0.0);
    QTest::mouseClick(f.button("calculateButton"), Qt::LeftButton);  // refused: the power field marked
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    const auto switchTo = [&f](const QPalette& palette) {
      QApplication::setPalette(palette);
      QTRY_COMPARE(f.panel->palette().color(QPalette::Window), palette.color(QPalette::Window));
      QApplication::processEvents();
    };
    const auto framedIn = [&f](const char* name, const QPalette& palette) {
      const QImage framed = f.field(name)->grab().toImage();
      return imageHas(framed, QRect(0, framed.height() / 2 - 2, 4, 4), PanelStyle::color(PanelStyle::Tint::red, palette));
    };
    switchTo(greyDark());

    QLineEdit* coordinates = f.field("coordinateField");
    coordinates->setText(QStringLiteral("1"));  // left-aligned: the right part is bare
    const QImage field = coordinates->grab().toImage();
    const QColor inside = field.pixelColor(field.width() * 3 / 4, field.height() / 2);
    QVERIFY2(near(inside, greyDark().color(QPalette::Base)), qPrintable(inside.name()));
    QVERIFY(framedIn("transmitPowerField", greyDark()));
    const QImage segment = f.button("unitSegment0")->grab().toImage();
    QVERIFY(near(segment.pixelColor(segment.width() / 12, segment.height() / 2),
                 PanelStyle::selectedSegmentColors(greyDark()).background));

    // A field that cannot read its text, back on the light palette.
    f.commit("frequencyField", QStringLiteral("lots"));
    const QPalette light = QApplication::style()->standardPalette();
    QVERIFY(framedIn("frequencyField", greyDark()));
    switchTo(light);
    QVERIFY(framedIn("frequencyField", light));
  }

  // This suite runs at twice the pixel density: the logo is drawn at 200 device
  // pixels for its 100 logical ones.
  void theLogoIsDrawnAtTheScreensPixelRatio() {
    PanelFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QCOMPARE(f.panel->devicePixelRatioF(), 2.0);
    const auto* logo = f.child<QLabel>("logo");
    QCOMPARE(logo->pixmap().devicePixelRatio(), 2.0);
    QCOMPARE(logo->pixmap().height(), 200);
    QCOMPARE(logo->pixmap().width(), 640);
    QCOMPARE(logo->size(), QSize(320, 100));
  }

  // A larger system font: the form is as wide as its rows need and scrolls sideways
  // in the sidebar, so no field is cut off.
  void aLargerFontScrollsTheFormSideways() {
    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPointSizeF(saved.pointSizeF() * 2.0);
    QApplication::setFont(large);
    PanelFixture f;
    f.panel->resize(360, 900);
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QApplication::processEvents();
    auto* scroll = f.panel->findChild<QScrollArea*>();
    QWidget* form = scroll->widget();
    const bool widerThanTheSidebar = form->minimumSizeHint().width() > scroll->viewport()->width();
    QApplication::setFont(saved);
    QVERIFY(widerThanTheSidebar);
    QVERIFY(scroll->horizontalScrollBar()->isVisibleTo(f.panel.get()));
    QVERIFY(form->width() >= form->minimumSizeHint().width());
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), form->width() - scroll->viewport()->width());
    for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
      const QRect inForm(field->mapTo(form, QPoint(0, 0)), field->size());
      QVERIFY2(field->isHidden() || form->rect().contains(inForm), qPrintable(field->objectName()));
    }
  }
};

int main(int argc, char** argv) {
  // Before the application exists: the whole suite sees a 2x screen.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication application(argc, argv);
  PanelAppearanceTests tests;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tests, argc, argv);
}

#include "PanelAppearanceTests.moc"
