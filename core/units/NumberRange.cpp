#include "core/units/NumberRange.h"

#include <cmath>
#include <utility>

#include "core/units/NumberText.h"

namespace vantorel {

namespace {

// 1000, -100, 0.5: the bound without trailing zeros, in the "C" notation whatever
// the locale.
std::string number(double value) {
  std::string text = NumberText::fixed(value, 6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

}  // namespace

NumberRange NumberRange::inUnit(std::string unitName, double baseUnitsPerUnit) const {
  NumberRange converted = *this;
  converted.unit = std::move(unitName);
  converted.lowest = std::ceil(lowest / baseUnitsPerUnit * 100.0) / 100.0;
  converted.highest = std::floor(highest / baseUnitsPerUnit * 100.0) / 100.0;
  return converted;
}

std::string describe(const NumberRange& range) {
  const std::string unit = range.unit.empty() ? "" : " " + range.unit;
  switch (range.kind) {
    case NumberRange::Kind::fromTo:
      return "from " + number(range.lowest) + " to " + number(range.highest) + unit;
    case NumberRange::Kind::aboveAndAtMost:
      return "more than " + number(range.lowest) + " and at most " + number(range.highest) + unit;
    case NumberRange::Kind::between:
      return "more than " + number(range.lowest) + " and less than " + number(range.highest) + unit;
    case NumberRange::Kind::above:
      return "more than " + number(range.lowest) + unit;
    case NumberRange::Kind::atLeastBelow:
      return "at least " + number(range.lowest) + " and less than " + number(range.highest) + unit;
  }
  return {};
}

}  // namespace vantorel
