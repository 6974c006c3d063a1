#pragma once

#include <string>

// The range a number must lie in, as a refusal states it ("from 0 to 10000 m"), kept
// as numbers so that a front end can state it in the unit the user typed the value
// in (feet, miles) rather than the one the check is made in.
namespace vantorel {

struct NumberRange {
  enum class Kind {
    fromTo,          // lowest ≤ x ≤ highest: "from 0 to 10000 m"
    aboveAndAtMost,  // lowest < x ≤ highest: "more than 0 and at most 1000 km"
    between,         // lowest < x < highest: "more than 0 and less than 100 %"
    above,           // lowest < x: "more than 1"
    atLeastBelow,    // lowest ≤ x < highest: "at least 0 and less than 360 degrees"
  };
  Kind kind = Kind::fromTo;
  double lowest = 0.0;
  double highest = 0.0;
  std::string unit;  // empty for a plain number

  // The same range in a unit of which one is `baseUnitsPerUnit` of this one's (a foot
  // is 0.3048 m), each bound rounded inwards to two decimals, so that any number the
  // text admits is admitted by the range.
  NumberRange inUnit(std::string unitName, double baseUnitsPerUnit) const;

  friend bool operator==(const NumberRange&, const NumberRange&) = default;
};

// The range in words, its bounds without trailing zeros: "from -100 to 10000 m".
std::string describe(const NumberRange& range);

}  // namespace vantorel
