#include "ui/state/LocalNumberText.h"

#include <string>

#include "core/units/NumberText.h"

namespace vantorel::LocalNumberText {

namespace {

// The "C" text with the locale's marks in place of '.', '-' and '+'; the digits stay
// as they are, so a figure rounds exactly as the files write it.
QString localized(const std::string& c, const QLocale& locale) {
  QString shown;
  for (const char character : c) {
    switch (character) {
      case '.':
        shown += locale.decimalPoint();
        break;
      case '-':
        shown += locale.negativeSign();
        break;
      case '+':
        shown += locale.positiveSign();
        break;
      default:
        shown += QChar::fromLatin1(character);
    }
  }
  return shown;
}

}  // namespace

QString fixed(double value, int digitsAfterPoint, const QLocale& locale) {
  return localized(NumberText::fixed(value, digitsAfterPoint), locale);
}

QString signedFixed(double value, int digitsAfterPoint, const QLocale& locale) {
  return localized(NumberText::signedFixed(value, digitsAfterPoint), locale);
}

QString trimmed(double value, int mostDigits, int fewestDigits, const QLocale& locale) {
  return localized(NumberText::trimmed(value, mostDigits, fewestDigits), locale);
}

}  // namespace vantorel::LocalNumberText
