// The colour legend: row order, swatch opacity, and the box it draws.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "core/engine/PropagationModelType.h"
#include "ui/widgets/ColorLegendView.h"
#include "render/legend/ColorLegend.h"

using vantorel::CoverageBand;
namespace ColorLegend = vantorel::ColorLegend;

Q_DECLARE_METATYPE(std::vector<vantorel::CoverageBand>)
Q_DECLARE_METATYPE(vantorel::PropagationModelType)

namespace {
CoverageBand band(const char* id, std::int64_t strength, double alpha = 0.4) {
  return CoverageBand{id, QStringLiteral("Band %1").arg(id).toStdString(), strength, 0.0, {0.2, 0.6, 0.9, alpha}};
}

QStringList idsOf(const std::vector<vantorel::ColorLegendRow>& rows) {
  QStringList ids;
  for (const auto& row : rows) {
    ids << row.bandId;
  }
  return ids;
}
}  // namespace

class ColorLegendTests : public QObject {
  Q_OBJECT

 private slots:
  void rowsListStrongestFirstStably_data() {
    QTest::addColumn<std::vector<CoverageBand>>("bands");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << std::vector<CoverageBand>{} << QStringList{};
    QTest::newRow("ascending, as the calculator gives them")
        << std::vector{band("a", 1), band("b", 2), band("c", 3)} << QStringList{"c", "b", "a"};
    QTest::newRow("mixed") << std::vector{band("a", 3), band("b", 1), band("c", 2)} << QStringList{"a", "c", "b"};
    QTest::newRow("equal strengths keep their order")
        << std::vector{band("x", 2), band("y", 5), band("z", 2), band("w", 2)} << QStringList{"y", "x", "z", "w"};
    QTest::newRow("negative strengths compare as signed")
        << std::vector{band("low", -4), band("zero", 0), band("high", 1)} << QStringList{"high", "zero", "low"};
  }
  void rowsListStrongestFirstStably() {
    QFETCH(std::vector<CoverageBand>, bands);
    QFETCH(QStringList, expected);
    QCOMPARE(idsOf(ColorLegend::rows(bands)), expected);
  }

  void catalogueBandsInOrder_data() {
    QTest::addColumn<vantorel::PropagationModelType>("model");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("line of sight") << vantorel::PropagationModelType::simpleLineOfSight
                                   << QStringList{"Full Fresnel clearance", "Partial Fresnel clearance"};
    QTest::newRow("diffraction") << vantorel::PropagationModelType::terrainDiffraction
                                 << QStringList{"Excellent (>= -80 dBm)", "Good (-95 to -80 dBm)",
                                                "Marginal (-110 to -95 dBm)"};
  }
  void catalogueBandsInOrder() {
    QFETCH(vantorel::PropagationModelType, model);
    QFETCH(QStringList, labels);
    QStringList shown;
    for (const auto& row : ColorLegend::rows(vantorel::bands(model))) {
      shown << row.label;
    }
    QCOMPARE(shown, labels);
  }

  void swatchOpacityAddsFourTenthsCappedAtOne_data() {
    QTest::addColumn<double>("alpha");
    QTest::addColumn<double>("opacity");
    QTest::newRow("0.35") << 0.35 << 0.75;
    QTest::newRow("0.45") << 0.45 << 0.85;
    QTest::newRow("0.6 reaches 1") << 0.6 << 1.0;
    QTest::newRow("0.9 capped") << 0.9 << 1.0;
    QTest::newRow("0") << 0.0 << 0.4;
  }
  void swatchOpacityAddsFourTenthsCappedAtOne() {
    QFETCH(double, alpha);
    QFETCH(double, opacity);
    const auto rows = ColorLegend::rows({band("a", 1, alpha)});
    QVERIFY(std::abs(rows.front().swatch.alphaF() - opacity) < 1e-4);
    QVERIFY(std::abs(rows.front().swatch.redF() - 0.2) < 1e-6);
    QVERIFY(std::abs(rows.front().swatch.greenF() - 0.6) < 1e-6);
  }

  void emptyLegendIsTheTitleAlone() {
    const QFont font = ColorLegend::captionFont();
    QFont bold = font;
    bold.setBold(true);
    const QSizeF size = ColorLegend::size({}, font);
    QCOMPARE(size.height(), std::ceil(QFontMetricsF(bold).height() + 20.0));
    QCOMPARE(size.width(), std::ceil(QFontMetricsF(bold).horizontalAdvance(QStringLiteral("Coverage Legend")) + 20.0));
  }

  void rowsAddSpacingAndSwatchHeight() {
    const QFont font = ColorLegend::captionFont();
    const auto rows = ColorLegend::rows({band("a", 1), band("b", 2)});
    const double rowHeight = std::max(16.0, QFontMetricsF(font).height());
    QCOMPARE(ColorLegend::size(rows, font).height() - ColorLegend::size({}, font).height(),
             std::round(2 * (6.0 + rowHeight)));
  }

  void paintsEachSwatchAtItsOpacity() {
    // A 16 × 16 swatch of an opaque red band and one of a blue band at alpha 0.35,
    // painted over white: the centre pixels show red at full strength and blue at 0.75.
    const auto rows = ColorLegend::rows({CoverageBand{"red", "Red", 2, 0.0, {1.0, 0.0, 0.0, 0.8}},
                                         CoverageBand{"blue", "Blue", 1, 0.0, {0.0, 0.0, 1.0, 0.35}}});
    const QFont font = ColorLegend::captionFont();
    QImage image(ColorLegend::size(rows, font).toSize() + QSize(20, 20), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      ColorLegend::paint(painter, QPointF(10, 10), rows, font);
    }
    QFont bold = font;
    bold.setBold(true);
    const double rowHeight = std::max(16.0, QFontMetricsF(font).height());
    const int x = 10 + 10 + 8;
    const int firstRowCentre = static_cast<int>(10 + 10 + QFontMetricsF(bold).height() + 6 + rowHeight / 2);
    const QColor red = image.pixelColor(x, firstRowCentre);
    QCOMPARE(red, QColor(255, 0, 0));
    const QColor blue = image.pixelColor(x, static_cast<int>(firstRowCentre + 6 + rowHeight));
    QVERIFY(std::abs(blue.blue() - 255) <= 1);
    QVERIFY(std::abs(blue.red() - 64) <= 2);  // 255 × (1 − 0.75)
  }

  // A result whose levels carry a calibration offset says so on a line of its own
  // under the rows or the ramp; none otherwise.
  void aCalibratedResultAddsItsNoteLine() {
    vantorel::CoverageResult result;
    result.siteParameters.propagationModel = vantorel::PropagationModelType::terrainDiffraction;
    result.bands = vantorel::bands(vantorel::PropagationModelType::terrainDiffraction);
    QCOMPARE(ColorLegend::calibrationNote(result), QString());
    result.modelSettings.calibrationOffsetDb = 6.0;
    const QString note = ColorLegend::calibrationNote(result);
    QCOMPARE(note, QStringLiteral("Calibration offset: +6.0 dB"));
    result.siteParameters.propagationModel = vantorel::PropagationModelType::simpleLineOfSight;
    QCOMPARE(ColorLegend::calibrationNote(result), QString());

    const QFont font = ColorLegend::captionFont();
    const auto rows = ColorLegend::rows(result.bands);
    const double line = 6.0 + QFontMetricsF(font).height();
    QCOMPARE(ColorLegend::size(rows, font, {}, note).height() - ColorLegend::size(rows, font).height(), std::ceil(line));
    vantorel::SignalLegend ramp = ColorLegend::signalLegend(result.bands, vantorel::SignalUnit::dBm, vantorel::LinkDirection::talkOut);
    const double plainRamp = ColorLegend::signalSize(ramp, font).height();
    ramp.note = note;
    QVERIFY(ColorLegend::signalSize(ramp, font).height() - plainRamp >= std::floor(line));

    vantorel::ColorLegendView view(result.bands);
    view.setBands(result.bands, QString(), note);
    QCOMPARE(view.note(), note);
    QCOMPARE(view.sizeHint(), ColorLegend::size(view.rows(), font, {}, note).toSize());
    QVERIFY(view.accessibleDescription().endsWith(note));
  }

  void viewTakesItsRowsAndIgnoresTheMouse() {
    vantorel::ColorLegendView view(vantorel::bands(vantorel::PropagationModelType::terrainDiffraction));
    QCOMPARE(idsOf(view.rows()), (QStringList{"diff.excellent", "diff.good", "diff.marginal"}));
    QVERIFY(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(view.sizeHint(), ColorLegend::size(view.rows(), ColorLegend::captionFont()).toSize());
  }
};

QTEST_MAIN(ColorLegendTests)
#include "ColorLegendTests.moc"
