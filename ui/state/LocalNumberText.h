#pragma once

#include <QLocale>
#include <QString>

// A figure the window shows, in the user's number format: the digits and the rounding
// the files and the command line write (NumberText, "C" locale), with the user's
// decimal mark and signs ("-33,6" under German settings), and no group separators,
// as the panel's fields show numbers.
namespace vantorel::LocalNumberText {

// As NumberText::fixed: "%.<digits>f".
QString fixed(double value, int digitsAfterPoint, const QLocale& locale = QLocale());
// As NumberText::signedFixed: "%+.<digits>f", a sign always written.
QString signedFixed(double value, int digitsAfterPoint, const QLocale& locale = QLocale());
// As NumberText::trimmed: no trailing zeros beyond `fewestDigits` after the mark.
QString trimmed(double value, int mostDigits, int fewestDigits, const QLocale& locale = QLocale());

}  // namespace vantorel::LocalNumberText
