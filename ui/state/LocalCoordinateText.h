#pragma once

#include <optional>

#include <QLocale>
#include <QString>

#include "core/geodesy/GeoCoordinate.h"

// A coordinate pair as the window shows and reads it, in the user's number format.
// Where the decimal mark is a point: "36.578581, -118.291995", as CoordinateParsing
// writes it. Where it is a comma (German settings): "36,578581; -118,291995", the
// pair apart by a semicolon, since a comma between the two would read as a decimal
// mark.
namespace vantorel::LocalCoordinateText {

// The pair with six decimals in `locale`'s notation.
QString format(const GeoCoordinate& coordinate, const QLocale& locale = QLocale());

// A typed or pasted pair in either notation, whatever the locale: first as
// CoordinateParsing reads it ("36.578581, -118.291995"), else with decimal commas and
// the two numbers apart by a semicolon, or by spaces with or without a comma right
// before them ("36,578581; -118,291995", "36,578581 -118,291995", "36,578581,
// -118,291995"). Each number then has at most one decimal mark (a comma or a point)
// and otherwise follows CoordinateParsing's rules (no '+', no group separators), with
// its bounds.
std::optional<GeoCoordinate> parse(const QString& text);

}  // namespace vantorel::LocalCoordinateText
