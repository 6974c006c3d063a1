// The antenna pattern rows of the parameters panel against a real view model: the
// file chooser from the panel's environment, the name, the picture of the two cuts,
// clearing, the azimuth and downtilt fields and the enabled states.
#include <algorithm>
#include <cmath>
#include <memory>

#include <QImage>
#include <QPainter>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/widgets/PanelFixture.h"
#include "ui/state/CoverageViewModel.h"
#include "ui/widgets/ParametersPanel.h"
#include "render/antenna/AntennaPatternPicture.h"
#include "ui/widgets/panel/AntennaPatternView.h"
#include "ui/widgets/panel/IconLabel.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/PanelStyle.h"

using namespace vantorel;
using Purpose = FileRequest::Purpose;

namespace {

QByteArray patternFile(const QByteArray& name) {
  QByteArray text = "NAME " + name + "\r\nGAIN 9 dBd\r\nHORIZONTAL 360\r\n";
  for (int degree = 0; degree < 360; ++degree) {
    text += QByteArray::number(degree) + ' ' + QByteArray::number(degree <= 180 ? degree / 10 : (360 - degree) / 10) +
            "\r\n";
  }
  return text;
}

// The same with a vertical cut: 2 dB a degree off the horizon ahead, either way, up
// to 30 dB.
QByteArray tiltablePatternFile(const QByteArray& name) {
  QByteArray text = patternFile(name) + "VERTICAL 360\r\n";
  for (int degree = 0; degree < 360; ++degree) {
    const int off = degree <= 180 ? std::min(degree, 180 - degree) : std::min(degree - 180, 360 - degree);
    text += QByteArray::number(degree) + ' ' + QByteArray::number(std::min(2 * off, 30)) + "\r\n";
  }
  return text;
}

// Whether the picture has the trace's colour within `radius` pixels of `at`.
bool traceNear(const QImage& image, QPointF at, const QColor& trace, int radius = 2) {
  for (int dx = -radius; dx <= radius; ++dx) {
    for (int dy = -radius; dy <= radius; ++dy) {
      const QPoint p = at.toPoint() + QPoint(dx, dy);
      if (!image.rect().contains(p)) continue;
      const QColor c = image.pixelColor(p);
      if (std::abs(c.red() - trace.red()) < 40 && std::abs(c.green() - trace.green()) < 40 &&
          std::abs(c.blue() - trace.blue()) < 40) {
        return true;
      }
    }
  }
  return false;
}

// The panel's fixture with a folder for pattern files.
struct AntennaPanelFixture : testing::PanelFixture {
  QTemporaryDir folder;

  QString patternName() const { return child<QLabel>("antennaPatternName")->text(); }

  QString write(const QString& fileName, const QByteArray& contents) {
    const QString path = QDir(folder.path()).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
      qFatal("cannot write the test file");
    }
    return path;
  }
};

}  // namespace

class AntennaPatternPanelTests : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void theRowsSitUnderRepeaterHardware() {
    AntennaPanelFixture f;
    auto* hardware = f.panel->findChild<QGroupBox*>(QStringLiteral("Repeater Hardware"));
    QVERIFY(hardware);
    auto* form = qobject_cast<QFormLayout*>(hardware->layout());
    QVERIFY(form);
    QStringList labels;
    for (int row = 0; row < form->rowCount(); ++row) {
      if (auto* item = form->itemAt(row, QFormLayout::LabelRole); item && qobject_cast<QLabel*>(item->widget())) {
        labels << qobject_cast<QLabel*>(item->widget())->text();
      }
    }
    QCOMPARE(labels, (QStringList{"Antenna Gain (dBi)", "Antenna Height (ft AGL)", "Transmit Power (W)",
                                  "Feed-Line Loss (dB)", "Antenna Pattern", "Antenna Azimuth (°)",
                                  "Antenna Downtilt (°)"}));
    QVERIFY(hardware->isAncestorOf(f.button("chooseAntennaPatternButton")));
    QVERIFY(hardware->isAncestorOf(f.child<NumericField>("antennaAzimuthField")));
    QVERIFY(hardware->isAncestorOf(f.child<NumericField>("antennaDowntiltField")));
    QVERIFY(hardware->isAncestorOf(f.child<AntennaPatternView>("antennaPatternView")));
    // For a person to look at: the section with a pattern chosen, and tilted.
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("yagi.ant"), patternFile("Yagi 6el 146 MHz")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(hardware->grab().save(QStringLiteral("antenna-pattern-row.png")));
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("tilt.ant"), tiltablePatternFile("Panel 146 MHz")));
    f.viewModel->inputs().setAntennaDowntiltDegrees(6.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(hardware->grab().save(QStringLiteral("antenna-pattern-tilted.png")));
  }

  void startsOmnidirectional() {
    AntennaPanelFixture f;
    QCOMPARE(f.patternName(), QStringLiteral("None (omnidirectional)"));
    QCOMPARE(f.button("chooseAntennaPatternButton")->text(), QStringLiteral("Choose…"));
    QVERIFY(f.button("chooseAntennaPatternButton")->isEnabled());
    QCOMPARE(f.button("clearAntennaPatternButton")->text(), QStringLiteral("None"));
    QVERIFY(!f.button("clearAntennaPatternButton")->isEnabled());
    QCOMPARE(f.child<NumericField>("antennaAzimuthField")->text(), QStringLiteral("0"));
  }

  void pickingAndClearingAPattern() {
    AntennaPanelFixture f;
    f.answer(Purpose::antennaPattern, f.write(QStringLiteral("yagi.ant"), patternFile("Yagi 6el")));
    QTest::mouseClick(f.button("chooseAntennaPatternButton"), Qt::LeftButton);
    QCOMPARE(f.fileRequests.size(), 1);
    QCOMPARE(f.fileRequests.first().purpose, Purpose::antennaPattern);
    QCOMPARE(f.fileRequests.first().title, QStringLiteral("Choose Antenna Pattern"));
    QCOMPARE(f.fileRequests.first().nameFilters,
             (QStringList{"Antenna patterns (*.ant *.msi *.pln *.txt)", "All files (*)"}));
    QVERIFY(!f.fileRequests.first().saving);
    QVERIFY(f.viewModel->inputs().antennaPattern());
    QCOMPARE(f.patternName(), QStringLiteral("Yagi 6el"));
    QVERIFY(f.button("clearAntennaPatternButton")->isEnabled());
    QCOMPARE(f.viewModel->messages().statusMessage(),
             std::optional<QString>(QStringLiteral("Loaded antenna pattern \"Yagi 6el\".")));

    QTest::mouseClick(f.button("clearAntennaPatternButton"), Qt::LeftButton);
    QVERIFY(!f.viewModel->inputs().antennaPattern());
    QCOMPARE(f.patternName(), QStringLiteral("None (omnidirectional)"));
    QVERIFY(!f.button("clearAntennaPatternButton")->isEnabled());
  }

  void cancellingTheChooserChangesNothing() {
    AntennaPanelFixture f;
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("yagi.ant"), patternFile("Yagi 6el")));
    const auto before = f.viewModel->inputs().antennaPattern();
    QTest::mouseClick(f.button("chooseAntennaPatternButton"), Qt::LeftButton);  // no answer: cancelled
    QCOMPARE(f.requestsFor(Purpose::antennaPattern).size(), 1);
    QCOMPARE(f.viewModel->inputs().antennaPattern(), before);
    QCOMPARE(f.patternName(), QStringLiteral("Yagi 6el"));
  }

  void aBadFileShowsTheLineAndKeepsThePattern() {
    AntennaPanelFixture f;
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("yagi.ant"), patternFile("Yagi 6el")));
    QByteArray broken = patternFile("Broken");
    broken.replace("\r\n200 16\r\n", "\r\n200 -16\r\n");
    f.answer(Purpose::antennaPattern, f.write(QStringLiteral("broken.ant"), broken));
    QTest::mouseClick(f.button("chooseAntennaPatternButton"), Qt::LeftButton);
    const QString expected = QStringLiteral(
        "Couldn't load antenna pattern broken.ant: line 204: the loss -16 is negative (losses are dB below the peak, "
        "0 or more)");
    QCOMPARE(f.viewModel->messages().errorMessage(), std::optional<QString>(expected));
    QVERIFY(f.child<IconLabel>("errorLine")->isVisibleTo(f.panel.get()));
    QCOMPARE(f.child<IconLabel>("errorLine")->text(), expected);
    QCOMPARE(f.patternName(), QStringLiteral("Yagi 6el"));
  }

  void theAzimuthFieldIsBound() {
    AntennaPanelFixture f;
    auto* field = f.child<NumericField>("antennaAzimuthField");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("271.5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.viewModel->inputs().antennaAzimuthDegrees(), 271.5);
    f.viewModel->inputs().setAntennaAzimuthDegrees(45.0);
    QCOMPARE(field->text(), QStringLiteral("45"));
  }

  void theDowntiltFieldIsBoundAndMarkedWhenRefused() {
    AntennaPanelFixture f;
    auto* field = f.child<NumericField>("antennaDowntiltField");
    QCOMPARE(field->text(), QStringLiteral("0"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("-2.5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.viewModel->inputs().antennaDowntiltDegrees(), -2.5);
    f.viewModel->inputs().setAntennaDowntiltDegrees(6.0);
    QCOMPARE(field->text(), QStringLiteral("6"));

    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("tilt.ant"), tiltablePatternFile("Panel")));
    f.viewModel->inputs().setAntennaDowntiltDegrees(45.0);
    f.viewModel->run().runCoverageCalculation();
    QCOMPARE(f.viewModel->messages().errorMessage(),
             std::optional<QString>(QStringLiteral("Antenna downtilt must be from -30 to 30 degrees.")));
    QVERIFY(PanelStyle::isMarkedInvalid(field));
  }

  // The picture shows the chosen pattern's two cuts, the vertical one leaned by the
  // tilt, and nothing at all without a pattern.
  void thePictureShowsBothCutsLeanedByTheTilt() {
    AntennaPanelFixture f;
    auto* view = f.child<AntennaPatternView>("antennaPatternView");
    QVERIFY(!view->isVisibleTo(f.panel.get()));
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("tilt.ant"), tiltablePatternFile("Panel")));
    QVERIFY(view->isVisibleTo(f.panel.get()));
    QCOMPARE(view->pattern(), f.viewModel->inputs().antennaPattern());
    f.viewModel->inputs().setAntennaDowntiltDegrees(6.0);
    QCOMPARE(view->downtiltDegrees(), 6.0);

    // The renderer's own picture: the horizontal cut's peak straight up, the
    // vertical one's 6° below the horizon on the right; 30° further round, where the
    // cut has fallen 30 dB below the peak (not on the outer ring), no trace.
    const AntennaPattern& pattern = *view->pattern();
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const AntennaPatternPicture::Colors colors;
    {
      QPainter painter(&image);
      AntennaPatternPicture::paint(painter, QRectF(0, 0, 400, 200), pattern, 6.0, colors);
    }
    const auto layout = AntennaPatternPicture::Layout::of(QRectF(0, 0, 400, 200));
    QVERIFY(layout.horizontal.right() < layout.vertical.left());
    QVERIFY(traceNear(image, AntennaPatternPicture::horizontalPoint(layout.horizontal, 0.0, 0.0), colors.trace));
    QVERIFY(traceNear(image, AntennaPatternPicture::verticalPoint(layout.vertical, 0.0, 6.0, 0.0), colors.trace));
    QVERIFY(!traceNear(image, AntennaPatternPicture::verticalPoint(layout.vertical, 30.0, 6.0, 0.0), colors.trace));
    QVERIFY(!traceNear(image, AntennaPatternPicture::verticalPoint(layout.vertical, 0.0, 0.0, 0.0), colors.trace));

    // Without a vertical cut its diagram holds no trace.
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("yagi.ant"), patternFile("Yagi")));
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      AntennaPatternPicture::paint(painter, QRectF(0, 0, 400, 200), *view->pattern(), 6.0, colors);
    }
    QVERIFY(!traceNear(image, AntennaPatternPicture::verticalPoint(layout.vertical, 0.0, 6.0, 0.0), colors.trace));
    QVERIFY(traceNear(image, AntennaPatternPicture::horizontalPoint(layout.horizontal, 0.0, 0.0), colors.trace));

    f.viewModel->inputs().clearAntennaPattern();
    QVERIFY(!view->isVisibleTo(f.panel.get()));
  }

  void theRadiusFallsLinearlyToFortyDecibelsDown() {
    const struct {
      double lossDb, fraction;
    } cases[] = {{0.0, 1.0}, {-1.0, 1.0}, {10.0, 0.75}, {20.0, 0.5}, {39.0, 0.025}, {40.0, 0.0}, {55.0, 0.0}};
    for (const auto& c : cases) {
      QCOMPARE(AntennaPatternPicture::radiusFraction(c.lossDb), c.fraction);
    }
    QCOMPARE(AntennaPatternPicture::radiusFraction(std::nan("")), 0.0);
  }

  void thePatternCannotChangeWhileCalculating() {
    AntennaPanelFixture f;
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("yagi.ant"), patternFile("Yagi 6el")));
    f.viewModel->run().setIsCalculating(true);
    QVERIFY(!f.button("chooseAntennaPatternButton")->isEnabled());
    QVERIFY(!f.button("clearAntennaPatternButton")->isEnabled());
    f.viewModel->run().setIsCalculating(false);
    QVERIFY(f.button("chooseAntennaPatternButton")->isEnabled());
    QVERIFY(f.button("clearAntennaPatternButton")->isEnabled());
  }

  void aLoadedProfileWithoutAPatternShowsNone() {
    AntennaPanelFixture f;
    const QString profile = QDir(f.folder.path()).filePath(QStringLiteral("omni.json"));
    QVERIFY(f.viewModel->files().beginSaveProfile()->writeFile(profile).succeeded());
    f.viewModel->files().loadAntennaPattern(f.write(QStringLiteral("yagi.ant"), patternFile("Yagi 6el")));
    QCOMPARE(f.patternName(), QStringLiteral("Yagi 6el"));
    f.viewModel->files().handleImportResult(FileDialogOutcome::success(profile));
    QCOMPARE(f.patternName(), QStringLiteral("None (omnidirectional)"));
  }
};

QTEST_MAIN(AntennaPatternPanelTests)
#include "AntennaPatternPanelTests.moc"
