#include "ui/state/LocalCoordinateText.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/units/CoordinateParsing.h"

namespace vantorel::LocalCoordinateText {

namespace {
bool decimalComma(const QLocale& locale) { return locale.decimalPoint() == QStringLiteral(","); }
}  // namespace

QString format(const GeoCoordinate& coordinate, const QLocale& locale) {
  const QString c = QString::fromStdString(CoordinateParsing::format(coordinate));
  if (!decimalComma(locale)) {
    return c;
  }
  // The "C" text with the marks swapped: the same digits, rounded the same way.
  QString local = c;
  local.replace(QStringLiteral(", "), QStringLiteral("; "));
  local.replace(QLatin1Char('.'), QLatin1Char(','));
  return local;
}

std::optional<GeoCoordinate> parse(const QString& text) {
  if (const auto coordinate = CoordinateParsing::parse(text.toStdString())) {
    return coordinate;
  }
  const QString trimmed = text.trimmed();
  QStringList parts;
  if (trimmed.contains(QLatin1Char(';'))) {
    parts = trimmed.split(QLatin1Char(';'));
  } else {
    static const QRegularExpression apart(QStringLiteral(",?[ ]+"));
    parts = trimmed.split(apart);
  }
  if (parts.size() != 2) {
    return std::nullopt;
  }
  QStringList numbers;
  for (const QString& part : parts) {
    QString number = part.trimmed();
    // One decimal mark at most, of either kind.
    if (number.count(QLatin1Char(',')) + number.count(QLatin1Char('.')) > 1 || number.contains(QLatin1Char(' '))) {
      return std::nullopt;
    }
    numbers << number.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  // Now in the "C" notation, read with its rules and bounds.
  return CoordinateParsing::parse((numbers[0] + QStringLiteral(", ") + numbers[1]).toStdString());
}

}  // namespace vantorel::LocalCoordinateText
